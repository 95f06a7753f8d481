#pragma once

#include <juce_core/juce_core.h>

/** Stored text read as a number, with the results of JUCE 7.0.5's juce::String::getDoubleValue
    (CharacterFunctions::readDoubleValue) but without its undefined behaviour.

    JUCE accumulates a decimal exponent in an int, so an exponent of ten or more digits
    overflows it; a damaged state or preset file can carry such text. Here the exponent
    saturates, so any exponent too large for a double gives what JUCE gives for one just
    past the limit: an infinity, or zero for a negative exponent (e.g. "1e400" and
    "1e4000000000" are both +inf, "-0e99999999999" is -inf, "5e-99999999999" is 0).

    Everything else follows JUCE's rules: leading whitespace is skipped, then an optional
    sign; "nan" and "inf" (any case, trailing text ignored) give NaN and ±infinity; then
    digits with at most one '.', of which the first 18 significant ones count; then an
    optional exponent; the first character that fits none of these ends the number. Text
    with no digit gives 0.

    One departure: an integer part of more than 1,017 digits without an exponent, which
    JUCE reads as a number near 1e17, gives ±infinity, its true magnitude.

    Any thread; allocates only on its first call.
*/
namespace NumberText
{
double toDouble (const juce::String& text) noexcept;
} // namespace NumberText
