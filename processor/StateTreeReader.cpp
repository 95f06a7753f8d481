#include "processor/StateTreeReader.h"

#include "processor/Utf8Text.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// The marker bytes of juce::var's stream form.
enum VarMarker
{
    varMarkerInt = 1,
    varMarkerBoolTrue = 2,
    varMarkerBoolFalse = 3,
    varMarkerDouble = 4,
    varMarkerString = 5,
    varMarkerInt64 = 6,
    varMarkerArray = 7,
    varMarkerBinary = 8
};
} // namespace

juce::ValueTree StateTreeReader::read (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    juce::MemoryInputStream input (data, numBytes, false);
    return StateTreeReader (input).readTree (0);
}

StateTreeReader::StateTreeReader (juce::MemoryInputStream& stream)
    : input (stream),
      voidsLeft (stream.getTotalLength()),
      namesLeft (maxNames)
{
}

juce::ValueTree StateTreeReader::readTree (int depth)
{
    auto type = readText();

    // Out of names, the tree reads as invalid, which ends its parent's list of children.
    if (type.isEmpty() || ! spendName())
        return {};

    juce::ValueTree tree (type);

    const auto numProperties = input.readCompressedInt();

    if (numProperties < 0)
        return tree;

    // Gathered first: for a repeated name JUCE compares the old value with the new one,
    // which for empty binary values (alone or inside arrays) hands memcmp null pointers.
    // As in JUCE, a repeated name keeps its first place and takes its last value.
    std::vector<std::pair<juce::Identifier, juce::var>> properties;
    std::unordered_map<juce::String, size_t> indexOfName;

    for (int i = 0; i < numProperties && ! input.isExhausted(); ++i)
    {
        auto name = readText();

        // An empty name carries no value: the bytes after it are the next property.
        if (name.isEmpty())
            continue;

        auto value = readVar (depth);

        if (const auto known = indexOfName.find (name); known != indexOfName.end())
            properties[known->second].second = std::move (value);
        else if (spendName())
        {
            indexOfName.emplace (name, properties.size());
            properties.emplace_back (juce::Identifier (name), std::move (value));
        }
    }

    for (auto& [id, value] : properties)
        tree.setProperty (id, std::move (value), nullptr);

    const auto numChildren = input.readCompressedInt();

    for (int i = 0; i < numChildren && ! input.isExhausted() && depth < maxDepth; ++i)
    {
        auto child = readTree (depth + 1);

        if (! child.isValid())
            break;

        tree.appendChild (child, nullptr);
    }

    return tree;
}

juce::var StateTreeReader::readVar (int depth)
{
    const auto numBytes = input.readCompressedInt();

    if (numBytes <= 0)
        return {};

    const auto remaining = [this] { return juce::jmax ((juce::int64) 0, input.getNumBytesRemaining()); };

    switch (input.readByte())
    {
        case varMarkerInt:       return input.readInt();
        case varMarkerInt64:     return input.readInt64();
        case varMarkerBoolTrue:  return true;
        case varMarkerBoolFalse: return false;
        case varMarkerDouble:    return input.readDouble();

        case varMarkerString:
        {
            juce::MemoryOutputStream text;
            text.writeFromInputStream (input, numBytes - 1);
            return Utf8Text::decode (static_cast<const char*> (text.getData()), text.getDataSize());
        }

        case varMarkerBinary:
        {
            const auto size = (size_t) juce::jmin ((juce::int64) numBytes - 1, remaining());
            juce::MemoryBlock block (size);

            if (size > 0)
                block.setSize ((size_t) input.read (block.getData(), (int) size));

            return block;
        }

        case varMarkerArray:
        {
            juce::Array<juce::var> elements;
            const auto count = input.readCompressedInt();

            for (int i = 0; i < count && depth < maxDepth; ++i)
            {
                if (input.isExhausted())
                {
                    // Every element past the end reads as void.
                    const auto voids = juce::jmin ((juce::int64) (count - i), voidsLeft);
                    voidsLeft -= voids;
                    elements.resize (elements.size() + (int) voids);
                    break;
                }

                elements.add (readVar (depth + 1));
            }

            return elements;
        }

        default:
            input.skipNextBytes (numBytes - 1);
            break;
    }

    return {};
}

juce::String StateTreeReader::readText()
{
    juce::MemoryOutputStream bytes;

    while (! input.isExhausted())
    {
        const auto byte = input.readByte();

        if (byte == 0)
            break;

        bytes.writeByte (byte);
    }

    return Utf8Text::decode (static_cast<const char*> (bytes.getData()), bytes.getDataSize());
}

bool StateTreeReader::spendName()
{
    if (namesLeft == 0)
        return false;

    --namesLeft;
    return true;
}
