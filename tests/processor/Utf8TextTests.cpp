/*
 * Checks Utf8Text against a table of byte strings. isStrict reports whether bytes are well-formed
 * UTF-8, and decode builds a juce::String in which each rejected byte becomes one replacement
 * character. Every case also feeds decode's output back through isStrict. A second test shows that
 * a null byte passes isStrict but ends the decoded text.
 */
#include "processor/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Utf8Case
{
    const char* name;
    std::string bytes;
    bool strict;
    std::string decoded; // what decode gives, as UTF-8
};

const std::string replacement = "\xef\xbf\xbd";

// In the rejected cases, each bad byte gives one replacement, so "overlong three bytes" gives
// three. Valid bytes around them are kept, and the last case stops at its null.
const Utf8Case cases[] = {
    { "ascii", "Default", true, "Default" },
    { "two, three and four bytes", "\xc3\xbc \xe2\x82\xac \xf0\x9f\x8e\xb8", true, "\xc3\xbc \xe2\x82\xac \xf0\x9f\x8e\xb8" },
    { "highest code point", "\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf" },
    { "overlong two bytes", "a\xc0\xaf", false, "a" + replacement + replacement },
    { "overlong three bytes", "\xe0\x80\xaf", false, replacement + replacement + replacement },
    { "overlong four bytes", "\xf0\x80\x80\xaf", false, replacement + replacement + replacement + replacement },
    { "surrogate", "\xed\xa0\x80", false, replacement + replacement + replacement },
    { "above U+10FFFF", "\xf4\x90\x80\x80", false, replacement + replacement + replacement + replacement },
    { "lone continuation", "\x80x", false, replacement + "x" },
    { "truncated at the end", "x\xe2\x82", false, "x" + replacement + replacement },
    { "five-byte lead", "\n\xfb\x05p", false, "\n" + replacement + "\x05p" },
    { "lead before the null", std::string ("ab\xf0\0cd", 6), false, "ab" + replacement },
};
} // namespace

TEST (Utf8Text, TellsStrictUtf8AndReplacesStrayBytes)
{
    for (const auto& c : cases)
    {
        const auto decoded = Utf8Text::decode (c.bytes.data(), c.bytes.size());

        EXPECT_EQ (Utf8Text::isStrict (c.bytes.data(), c.bytes.size()), c.strict) << c.name;
        EXPECT_EQ (std::string (decoded.toRawUTF8()), c.decoded) << c.name;
        // Whatever the input, the decoded text must itself pass the strict check.
        EXPECT_TRUE (Utf8Text::isStrict (decoded.toRawUTF8(), decoded.getNumBytesAsUTF8())) << c.name;
    }
}

TEST (Utf8Text, NullBytesAreCharactersButEndTheText)
{
    const std::string bytes ("a\0b", 3);

    EXPECT_TRUE (Utf8Text::isStrict (bytes.data(), bytes.size()));
    // Decoding "a", null, "b" yields just "a", though isStrict accepted all three bytes.
    EXPECT_EQ (Utf8Text::decode (bytes.data(), bytes.size()), "a");
    EXPECT_EQ (Utf8Text::decode (nullptr, 0), juce::String());
}
