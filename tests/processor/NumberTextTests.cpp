#include "processor/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace
{
constexpr auto inf = std::numeric_limits<double>::infinity();

/** Bit for bit, so -0.0 and 0.0 differ and every NaN equals every NaN. */
bool same (double a, double b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b);

    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

juce::String utf8 (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

/** Whether JUCE's reader stays defined on the text: its exponent, leading zeros
    aside, has at most nine digits. Only such text may be handed to it. */
bool juceReadsSafely (const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != 'e' && text[i] != 'E')
            continue;

        auto j = i + 1;

        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;

        while (j < text.size() && text[j] == '0')
            ++j;

        auto digits = 0;

        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
        {
            ++j;
            ++digits;
        }

        if (digits > 9)
            return false;
    }

    return true;
}

const std::string ordinaryAndOddTexts[] = {
    // Plain numbers as JUCE writes them and as people type them.
    "0", "1", "-1", "+1.5", "0.5", "-0.25", "3.", ".5", "-.5", "12.0", "0.1", "0.30000000000000004",
    "-23.9999981", "9.5367431640625e-07", "-123.456e+7", "1e3", "1E3", "1e+3", "1e-3", "2.5E-10",
    // Signs, zeros and empty text.
    "", " ", "-", "+", "+-1", "--1", ".", "-.", "0.", "-0.", "-0", "+0", "-0.0", "0.0", "000", "-000.000",
    "0e0", "-0e5", "0e-5",
    // Whitespace before, junk after.
    "  \t\n 2.5", "\r\v\f7", "2.5e-3junk", "12abc", "1.2.3", "1e", "1e+", "1e-", "1ex", "1e+-3", "5 6", "0x10",
    "1,5", "abc", "e5", "-e5", ".e5", "1.e2",
    // Non-ASCII around the number.
    "\xc2\xa0" "1", "\xe2\x80\x83" "1.5", "1.5\xe2\x80\x83", "\xd9\xa3", "\xc3\xa9" "1", "1\xc3\xa9",
    // "nan" and "inf", any case, with text after them, and near misses.
    "nan", "NaN", "-nan", "+NAN", "nanx", "na", "n", "nope", "inf", "-inf", "+Inf", "Infinity", "-INFINITY", "in",
    "i", "info", "  -inf",
    // Precision: only 18 significant digits count, zeros after the point among them.
    "12345678901234567890123", "1234567890.1234567890123", "123456789012345678901234567890e-10",
    "000000000000000000000000001", "0.0000000000000000000001", "0.00000000000000001234", "9999999999999999999",
    "99999999999999999.5", "-0.000000000000000000000000123e30",
    // Near the ends of a double's range.
    "1e308", "1.7976931348623157e308", "1.8e308", "1e309", "1e310", "1e-307", "2.2250738585072014e-308",
    "4.9e-324", "1e-320", "2e-324", "1e-400", "-1e-400", "0e400", "-0e400", "0e-400",
    "1234567890123456789e300", "0.0000001e-305",
    // Long exponents that JUCE still reads: leading zeros, nine digits.
    "1e0000000000000000000005", "1e999999999", "-1e999999999", "1e-999999999", "3e+000000000000000000000",
    // An integer part far past the precision.
    "1" + std::string (400, '0'), "-" + std::string (500, '7'), "1" + std::string (1017 - 1, '0') + ".5",
};
} // namespace

TEST (NumberText, ReadsOrdinaryAndOddTextAsJuceDoes)
{
    for (const auto& text : ordinaryAndOddTexts)
    {
        ASSERT_TRUE (juceReadsSafely (text)) << text;
        const auto juceValue = utf8 (text).getDoubleValue();
        const auto value = NumberText::toDouble (utf8 (text));
        EXPECT_TRUE (same (value, juceValue)) << "\"" << text << "\": " << value << ", JUCE " << juceValue;
    }
}

// Random text of the characters numbers are made of, long enough for every rule to meet
// every other; each must read exactly as JUCE reads it.
TEST (NumberText, ReadsRandomNumberLikeTextAsJuceDoes)
{
    static const char alphabet[] = "0123456789000...--++eeEE  nNaAiIfFx\t";
    std::mt19937 random (20261214);
    std::uniform_int_distribution<size_t> pick (0, sizeof (alphabet) - 2);
    std::uniform_int_distribution<int> length (0, 40);
    auto compared = 0;

    for (int i = 0; i < 50000; ++i)
    {
        std::string text;

        for (auto n = length (random); --n >= 0;)
            text += alphabet[pick (random)];

        if (! juceReadsSafely (text))
            continue;

        ++compared;
        const auto juceValue = utf8 (text).getDoubleValue();
        const auto value = NumberText::toDouble (utf8 (text));
        ASSERT_TRUE (same (value, juceValue)) << "\"" << text << "\": " << value << ", JUCE " << juceValue;
    }

    EXPECT_GT (compared, 40000);
}

// Exponents of ten or more digits overflow JUCE's int; here they saturate, so each text
// reads as JUCE reads it with an exponent just past a double's range.
TEST (NumberText, ReadsHugeExponentsAsJuceReadsOnesPastTheRange)
{
    const struct
    {
        std::string text;
        double expected;
        std::string sameAsJuce; // the same number with a short exponent, read by JUCE
    } cases[] = {
        { "-0000000e1831159581354.3", -inf, "-0000000e400.3" },
        { "1e1831159581354", inf, "1e400" },
        { "1e-1831159581354", 0.0, "1e-400" },
        { "-2.5e-99999999999999999999999999", -0.0, "-2.5e-400" },
        { "0e12345678901", inf, "0e400" },
        { "5e+4294967296", inf, "5e+400" },
        { "7e2147483648", inf, "7e400" },
        { "-7e-2147483649", -0.0, "-7e-400" },
        { "1" + std::string (400, '0') + "e-99999999999", 0.0, "1" + std::string (400, '0') + "e-999" },
        { "0.5e" + std::string (5000, '9'), inf, "0.5e999" },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (same (NumberText::toDouble (utf8 (c.text)), c.expected)) << c.text;
        EXPECT_TRUE (same (utf8 (c.sameAsJuce).getDoubleValue(), c.expected)) << c.sameAsJuce;
    }
}

// JUCE writes a scale of 1,000 or more as junk and reads more than 1,017 integer digits
// as a number near 1e17; their true value is out of range.
TEST (NumberText, ReadsAnOverlongIntegerAsInfinite)
{
    EXPECT_TRUE (same (NumberText::toDouble (utf8 ("1" + std::string (1017, '0'))), inf));
    EXPECT_TRUE (same (NumberText::toDouble (utf8 ("-" + std::string (3000, '4') + ".25")), -inf));
}
