#pragma once

// What the state-restore benchmarks share: state bytes made to cost a reader of the
// framework's value-tree stream the most (per byte, when it trusts the data; in all,
// when it reads within budgets), and the resident memory a call adds.

#include "processor/StateTreeReader.h"

#include <juce_core/juce_core.h>

#include <malloc.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>

namespace RestoreBenchSupport
{
enum class WorstState
{
    voidArray,           // one array claiming 2^31 - 1 elements, each a single zero byte
    binaryThenVoidArray, // a binary value over nearly all the bytes, then that array, cut off
    emptyNames,          // a property count of 2^31 - 1, then zero bytes: names without values
    strayByteText,       // one text value of bytes that are not UTF-8
    everyBudget          // text of stray bytes, then distinct names holding arrays of empty
                         // arrays, filling each of the bounded reader's budgets
};

struct NamedWorstState
{
    WorstState kind;
    const char* name;
};

inline constexpr std::array<NamedWorstState, 5> worstStates { {
    { WorstState::voidArray, "void-array" },
    { WorstState::binaryThenVoidArray, "binary-then-void-array" },
    { WorstState::emptyNames, "empty-names" },
    { WorstState::strayByteText, "stray-byte-text" },
    { WorstState::everyBudget, "every-budget" },
} };

/** numBytes of state bytes of the kind, rooted in a tree of type "Morvane": a head, then
    one byte repeated, then a tail. */
inline juce::MemoryBlock makeWorstState (WorstState kind, size_t numBytes)
{
    juce::MemoryOutputStream head, tail;
    const auto text = [] (juce::MemoryOutputStream& out, const juce::String& s) { out.write (s.toRawUTF8(), s.getNumBytesAsUTF8() + 1); };
    // Always four bytes, so that a length can be written before its value is known.
    const auto length = [] (juce::MemoryOutputStream& out, size_t n) { out.writeByte (0x04); out.writeInt ((int) n); };
    const auto largestCount = [] (juce::MemoryOutputStream& out) { out.writeCompressedInt (0x7fffffff); };
    const auto voidArray = [&] (juce::MemoryOutputStream& out)
    {
        text (out, "a");
        largestCount (out);
        out.writeByte (7); // array
        largestCount (out);
    };

    text (head, "Morvane");
    juce::uint8 filler = 0;

    switch (kind)
    {
        case WorstState::voidArray:
            head.writeCompressedInt (1);
            voidArray (head);
            break;

        case WorstState::binaryThenVoidArray:
            head.writeCompressedInt (2);
            text (head, "b");
            voidArray (tail);
            break;

        case WorstState::emptyNames:
            largestCount (head);
            break;

        case WorstState::strayByteText:
            head.writeCompressedInt (1);
            text (head, "t");
            largestCount (head);
            head.writeByte (5); // text
            filler = 0xff;
            break;

        case WorstState::everyBudget:
        {
            constexpr int numNames = StateTreeReader::maxNames - 2;
            constexpr int elementsPerName = StateTreeReader::maxValues / numNames - 1;
            constexpr size_t textSize = StateTreeReader::maxBytes - ((size_t) numNames + 1) * 6;

            largestCount (head);
            text (head, "t");
            length (head, textSize + 1);
            head.writeByte (5);
            head.writeRepeatedByte (0xff, textSize);

            for (int i = 0; i < numNames; ++i)
            {
                text (head, "p" + juce::String (i).paddedLeft ('0', 4));
                largestCount (head);
                head.writeByte (7);
                head.writeCompressedInt (elementsPerName);

                for (int e = 0; e < elementsPerName; ++e)
                    head.write ("\x01\x01\x07\x00", 4); // an empty array
            }

            break;
        }
    }

    const auto fillerSize = numBytes - head.getDataSize() - tail.getDataSize();

    // The binary value spans the filler.
    if (kind == WorstState::binaryThenVoidArray)
    {
        length (head, fillerSize - 5);
        head.writeByte (8);
    }

    juce::MemoryBlock blob (head.getData(), head.getDataSize());
    blob.setSize (numBytes - tail.getDataSize(), false);
    std::memset (static_cast<char*> (blob.getData()) + head.getDataSize(), filler, blob.getSize() - head.getDataSize());
    blob.append (tail.getData(), tail.getDataSize());
    return blob;
}

namespace detail
{
inline double statusMiB (const std::string& field)
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind (field, 0) == 0)
            return std::stod (line.substr (field.size())) / 1024.0;

    return 0.0;
}
} // namespace detail

/** The resident memory, in MiB, that the call adds at its peak over what the process
    held before it (Linux: the peak is reset first, and the allocator gives back what it
    holds free, so earlier work neither hides nor inflates it). */
template <typename Call>
double peakResidentMiBDuring (Call&& call)
{
    malloc_trim (0);
    std::ofstream ("/proc/self/clear_refs") << "5";
    const auto before = detail::statusMiB ("VmRSS:");
    call();
    return detail::statusMiB ("VmHWM:") - before;
}
} // namespace RestoreBenchSupport
