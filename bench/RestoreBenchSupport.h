#pragma once

// What the state-restore benchmarks share: state bytes made to cost a reader of the
// framework's value-tree stream the most per byte, and the resident memory a call adds.

#include <juce_core/juce_core.h>

#include <malloc.h>

#include <array>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>

namespace RestoreBenchSupport
{
enum class WorstState
{
    voidArray,           // one array claiming 2^31 - 1 elements, each a single zero byte
    binaryThenVoidArray, // a binary value over nearly all the bytes, then that array, cut off
    emptyNames,          // a property count of 2^31 - 1, then zero bytes: names without values
    strayByteText        // one text value of bytes that are not UTF-8
};

struct NamedWorstState
{
    WorstState kind;
    const char* name;
};

inline constexpr std::array<NamedWorstState, 4> worstStates { {
    { WorstState::voidArray, "void-array" },
    { WorstState::binaryThenVoidArray, "binary-then-void-array" },
    { WorstState::emptyNames, "empty-names" },
    { WorstState::strayByteText, "stray-byte-text" },
} };

/** numBytes of state bytes of the kind, rooted in a tree of type "Morvane": a head, then
    one byte repeated, then a tail. */
inline juce::MemoryBlock makeWorstState (WorstState kind, size_t numBytes)
{
    using Bytes = std::initializer_list<juce::uint8>;
    const Bytes root { 'M', 'o', 'r', 'v', 'a', 'n', 'e', 0 };
    const Bytes largestCount { 0x04, 0xff, 0xff, 0xff, 0x7f };
    const Bytes voidArray { 'a', 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 7, 0x04, 0xff, 0xff, 0xff, 0x7f };

    juce::MemoryBlock head, tail;
    const auto append = [] (juce::MemoryBlock& block, Bytes bytes) { block.append (bytes.begin(), bytes.size()); };
    append (head, root);
    juce::uint8 filler = 0;

    switch (kind)
    {
        case WorstState::voidArray:
            append (head, { 0x01, 0x01 });
            append (head, voidArray);
            break;

        case WorstState::binaryThenVoidArray:
        {
            // The binary value's length is written once the filler's size is known.
            append (head, { 0x01, 0x02, 'b', 0, 0x04, 0, 0, 0, 0, 8 });
            append (tail, voidArray);
            break;
        }

        case WorstState::emptyNames:
            append (head, largestCount);
            break;

        case WorstState::strayByteText:
            append (head, { 0x01, 0x01, 't', 0 });
            append (head, largestCount);
            append (head, { 5 });
            filler = 0xff;
            break;
    }

    const auto fillerSize = numBytes - head.getSize() - tail.getSize();

    if (kind == WorstState::binaryThenVoidArray)
    {
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) fillerSize + 1);
        head.copyFrom (&length, (int) head.getSize() - 5, sizeof (length));
    }

    juce::MemoryBlock blob (head);
    blob.setSize (head.getSize() + fillerSize, false);
    std::memset (static_cast<char*> (blob.getData()) + head.getSize(), filler, fillerSize);
    blob.append (tail.getData(), tail.getSize());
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
