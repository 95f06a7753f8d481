/*
 * Walks the bytes one UTF-8 sequence at a time through validSequenceLength, which both isStrict
 * and decode call with only the bytes still left, so neither reads past numBytes.
 */
#include "processor/Utf8Text.h"

#include <string>

namespace
{
/** The length of the valid sequence that starts at bytes, or 0 when none does. */
size_t validSequenceLength (const unsigned char* bytes, size_t numBytes)
{
    const auto lead = bytes[0];

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    // Lead bytes E0, ED, F0 and F4 narrow this range: E0 80 would start an overlong form below
    // U+0800, so E0 needs A0 to BF.
    unsigned char low = 0x80, high = 0xbf; // the range of the first continuation byte

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;  // overlong
        high = lead == 0xed ? 0x9f : 0xbf; // surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;  // overlong
        high = lead == 0xf4 ? 0x8f : 0xbf; // above U+10FFFF
    }
    else
        return 0;

    // The order of these tests matters: bytes[1] is read only once length fits, so a sequence cut
    // off at the end gives 0.
    if (length > numBytes || bytes[1] < low || bytes[1] > high)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xbf)
            return 0;

    return length;
}
} // namespace

namespace Utf8Text
{
bool isStrict (const char* bytes, size_t numBytes)
{
    const auto* data = reinterpret_cast<const unsigned char*> (bytes);

    for (size_t i = 0; i < numBytes;)
    {
        const auto length = validSequenceLength (data + i, numBytes - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String decode (const char* bytes, size_t numBytes)
{
    const auto* data = reinterpret_cast<const unsigned char*> (bytes);
    std::string text;

    for (size_t i = 0; i < numBytes && data[i] != 0;)
    {
        if (const auto length = validSequenceLength (data + i, numBytes - i); length > 0)
        {
            text.append (bytes + i, length);
            i += length;
        }
        else
        {
            // One bad byte becomes one U+FFFD and decoding resumes at the next byte, so C3 41
            // gives U+FFFD then A.
            text += "\xef\xbf\xbd";
            ++i;
        }
    }

    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace Utf8Text
