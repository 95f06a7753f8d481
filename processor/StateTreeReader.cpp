#include "processor/StateTreeReader.h"

#include "processor/Utf8Text.h"

#include <algorithm>
#include <cstring>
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

/** Adds up what reading a tree's saved form spends, until it is over the limits. */
class SpendingWalk
{
public:
    explicit SpendingWalk (double fraction)
        : maxNames (fraction * StateTreeReader::maxNames),
          maxValues (fraction * StateTreeReader::maxValues),
          maxBytes (fraction * (double) StateTreeReader::maxBytes)
    {
    }

    bool fits (const juce::ValueTree& tree)
    {
        names += 1 + tree.getNumProperties();
        values += tree.getNumProperties();
        bytes += (double) tree.getType().toString().getNumBytesAsUTF8();

        for (int i = 0; i < tree.getNumProperties() && withinLimits(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            bytes += (double) name.toString().getNumBytesAsUTF8();
            add (tree.getProperty (name));
        }

        for (int i = 0; i < tree.getNumChildren() && withinLimits(); ++i)
            fits (tree.getChild (i));

        return withinLimits();
    }

private:
    void add (const juce::var& value)
    {
        if (value.isString())
        {
            // The payload holds the terminating zero too.
            bytes += (double) value.toString().getNumBytesAsUTF8() + 1;
        }
        else if (const auto* block = value.getBinaryData())
        {
            bytes += (double) block->getSize();
        }
        else if (const auto* elements = value.getArray())
        {
            values += elements->size();

            for (int i = 0; i < elements->size() && withinLimits(); ++i)
                add (elements->getReference (i));
        }
    }

    bool withinLimits() const noexcept
    {
        return names <= maxNames && values <= maxValues && bytes <= maxBytes;
    }

    const double maxNames, maxValues, maxBytes;
    double names = 0, values = 0, bytes = 0;
};
} // namespace

bool StateTreeReader::savedFormFitsWithin (const juce::ValueTree& tree, double fraction)
{
    return ! tree.isValid() || SpendingWalk (fraction).fits (tree);
}

juce::ValueTree StateTreeReader::read (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    juce::MemoryInputStream input (data, numBytes, false);
    return StateTreeReader (input).readTree (0);
}

int StateTreeReader::readCompressedInt (juce::InputStream& input)
{
    const auto sizeByte = (juce::uint8) input.readByte();
    const auto numBytes = sizeByte & 0x7f;

    if (sizeByte == 0 || numBytes > 4)
        return 0;

    char bytes[4] = {};

    if (input.read (bytes, numBytes) != numBytes)
        return 0;

    // Negated as unsigned: -2^31 comes out as INT_MIN, every other magnitude as in JUCE.
    const auto magnitude = juce::ByteOrder::littleEndianInt (bytes);
    return (int) ((sizeByte & 0x80) != 0 ? 0u - magnitude : magnitude);
}

StateTreeReader::StateTreeReader (juce::MemoryInputStream& stream)
    : input (stream),
      voidsLeft (stream.getTotalLength()),
      namesLeft (maxNames),
      valuesLeft (maxValues),
      bytesLeft (maxBytes)
{
}

juce::ValueTree StateTreeReader::readTree (int depth)
{
    auto type = readText();

    // Out of names, the tree reads as invalid, which ends its parent's list of children.
    if (type.isEmpty() || ! spendName())
        return {};

    juce::ValueTree tree (type);

    const auto numProperties = readCompressedInt (input);

    if (numProperties < 0)
        return tree;

    // Gathered first: for a repeated name JUCE compares the old value with the new one,
    // which for empty binary values (alone or inside arrays) hands memcmp null pointers.
    // As in JUCE, a repeated name keeps its first place and takes its last value.
    std::vector<std::pair<juce::Identifier, juce::var>> properties;
    std::unordered_map<juce::String, size_t> indexOfName;

    for (int i = 0; i < numProperties && ! input.isExhausted() && spend (1, 0); ++i)
    {
        auto name = readText();

        // An empty name carries no value: the bytes after it are the next property.
        if (name.isEmpty())
            continue;

        auto value = readVar (depth);

        if (outOfBudget)
            break;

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

    const auto numChildren = readCompressedInt (input);

    for (int i = 0; i < numChildren && ! input.isExhausted() && depth < maxDepth && ! outOfBudget; ++i)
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
    const auto numBytes = readCompressedInt (input);

    if (numBytes <= 0)
        return {};

    switch (const auto marker = input.readByte())
    {
        case varMarkerInt:       return input.readInt();
        case varMarkerInt64:     return input.readInt64();
        case varMarkerBoolTrue:  return true;
        case varMarkerBoolFalse: return false;
        case varMarkerDouble:    return input.readDouble();

        case varMarkerString:
        case varMarkerBinary:
        {
            // Whatever the data still holds of the payload, read in place.
            const auto size = (size_t) juce::jmin ((juce::int64) numBytes - 1, input.getNumBytesRemaining());

            if (! spend (0, size))
                return {};

            const auto* payload = static_cast<const char*> (input.getData()) + input.getPosition();
            input.skipNextBytes ((juce::int64) size);

            if (marker == varMarkerString)
                return Utf8Text::decode (payload, size);

            return juce::MemoryBlock (payload, size);
        }

        case varMarkerArray:
        {
            juce::Array<juce::var> elements;
            const auto count = readCompressedInt (input);

            for (int i = 0; i < count && depth < maxDepth; ++i)
            {
                if (input.isExhausted())
                {
                    // Every element past the end reads as void.
                    const auto voids = (int) juce::jmin ((juce::int64) (count - i), voidsLeft);

                    if (spend (voids, 0))
                    {
                        voidsLeft -= voids;
                        elements.resize (elements.size() + voids);
                    }

                    break;
                }

                if (! spend (1, 0))
                    break;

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
    const auto* text = static_cast<const char*> (input.getData()) + input.getPosition();
    const auto remaining = (size_t) input.getNumBytesRemaining();

    // Looked for no further than the budget could pay for: a longer text ends the read.
    const auto searched = std::min (remaining, bytesLeft + 1);
    const auto* terminator = static_cast<const char*> (std::memchr (text, 0, searched));
    const auto length = terminator != nullptr ? (size_t) (terminator - text) : searched;

    if (! spend (0, length))
        return {};

    input.skipNextBytes ((juce::int64) length + (terminator != nullptr ? 1 : 0));
    return Utf8Text::decode (text, length);
}

bool StateTreeReader::spendName()
{
    if (namesLeft == 0)
        return false;

    --namesLeft;
    return true;
}

bool StateTreeReader::spend (int values, size_t bytes)
{
    if (outOfBudget || values > valuesLeft || bytes > bytesLeft)
    {
        outOfBudget = true;
        return false;
    }

    valuesLeft -= values;
    bytesLeft -= bytes;
    return true;
}
