#include "processor/NumberText.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <locale.h>
#include <stdlib.h>

namespace
{
// The first 17 digits of a double and one more for rounding, as JUCE keeps.
constexpr int maxSignificantDigits = 18;

// Beyond any exponent that matters and far from int64's limit, so saturating here
// changes no result.
constexpr std::int64_t exponentLimit = 1'000'000'000'000'000;

/** Three digits, hundreds first; only ever given 0 to 999. */
char* writeExponentDigits (std::int64_t exponent, char* destination)
{
    destination[0] = (char) ('0' + exponent / 100);
    destination[1] = (char) ('0' + exponent / 10 % 10);
    destination[2] = (char) ('0' + exponent % 10);
    return destination + 3;
}
} // namespace

double NumberText::toDouble (const juce::String& text) noexcept
{
    constexpr auto inf = std::numeric_limits<double>::infinity();

    // '-', 18 digits, '.', 'e', '-', three exponent digits and the null.
    char buffer[32] = {};
    char* writePtr = buffer;
    auto isNegative = false;

    auto p = text.getCharPointer().findEndOfWhitespace();
    auto c = *p;

    if (c == '-' || c == '+')
    {
        if (c == '-')
        {
            isNegative = true;
            *writePtr++ = '-';
        }

        c = *++p;
    }

    // The second test runs only when the first character matched, so neither reads
    // past the end.
    if (c == 'n' || c == 'N')
        return (p[1] == 'a' || p[1] == 'A') && (p[2] == 'n' || p[2] == 'N') ? std::numeric_limits<double>::quiet_NaN() : 0.0;

    if (c == 'i' || c == 'I')
    {
        if ((p[1] == 'n' || p[1] == 'N') && (p[2] == 'f' || p[2] == 'F'))
            return isNegative ? -inf : inf;

        return 0.0;
    }

    int numSigFigs = 0;
    std::int64_t extraExponent = 0;
    auto decimalPointFound = false;
    auto leadingZeros = false;

    for (;;)
    {
        if (p.isDigit())
        {
            const auto digit = (char) (p.getAndAdvance() - '0');

            if (numSigFigs >= maxSignificantDigits)
            {
                // Digits past the precision still scale an integer part.
                if (! decimalPointFound)
                    ++extraExponent;

                continue;
            }

            // Zeros after the point count as significant, as in JUCE.
            if (! decimalPointFound && numSigFigs == 0 && digit == 0)
            {
                leadingZeros = true;
                continue;
            }

            *writePtr++ = (char) ('0' + digit);
            ++numSigFigs;
        }
        else if (! decimalPointFound && *p == '.')
        {
            ++p;
            *writePtr++ = '.';
            decimalPointFound = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && numSigFigs == 0)
        return 0.0;

    c = *p;

    if (c == 'e' || c == 'E')
    {
        *writePtr++ = 'e';
        auto exponentIsPositive = true;

        c = *++p;

        if (c == '-' || c == '+')
        {
            exponentIsPositive = (c == '+');
            ++p;
        }

        std::int64_t exponent = 0;

        while (p.isDigit())
            exponent = std::min (exponent * 10 + (p.getAndAdvance() - '0'), exponentLimit);

        // Out of a double's range the result is known without the digits, whatever
        // they are (a zero mantissa included, as in JUCE).
        exponent = extraExponent + (exponentIsPositive ? exponent : -exponent);

        if (exponent < 0)
        {
            if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
                return isNegative ? -0.0 : 0.0;

            *writePtr++ = '-';
            exponent = -exponent;
        }
        else if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
        {
            return isNegative ? -inf : inf;
        }

        writePtr = writeExponentDigits (exponent, writePtr);
    }
    else if (extraExponent > 0)
    {
        // 18 digits scaled past a double's range: JUCE writes exponents above 999 as
        // junk and gets a wrong finite number; the true value is infinite.
        if (extraExponent > std::numeric_limits<double>::max_exponent10 + 1)
            return isNegative ? -inf : inf;

        *writePtr++ = 'e';
        writePtr = writeExponentDigits (extraExponent, writePtr);
    }

    // The buffer holds only sign, digits, '.' and 'e': read it in the "C" locale, whose
    // decimal point is '.', whatever the host has set.
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    return strtod_l (buffer, nullptr, cLocale);
}
