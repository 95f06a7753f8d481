#include "processor/ClientPrivateState.h"

#include "processor/StateTreeReader.h"

namespace
{
/** juce::var's bool of a text: a non-zero leading integer, "true" or "yes". JUCE reads
    the integer into an int and negates it, which overflows for "-2147483648"; whether it
    is zero does not depend on the sign, so the digits are summed without one. */
bool textToBool (const juce::String& text)
{
    auto digits = text.getCharPointer().findEndOfWhitespace();

    if (*digits == '-')
        ++digits;

    juce::uint32 magnitude = 0;

    for (auto c = digits.getAndAdvance(); c >= '0' && c <= '9'; c = digits.getAndAdvance())
        magnitude = magnitude * 10 + (juce::uint32) (c - '0');

    const auto trimmed = text.trim();
    return magnitude != 0 || trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
}
} // namespace

bool ClientPrivateState::readBypass (const void* data, size_t numBytes)
{
    const auto tree = StateTreeReader::read (data, numBytes);
    const auto& value = tree.getProperty ("Bypass");

    if (value.isString())
        return textToBool (value.toString());

    return static_cast<bool> (value);
}
