#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Text from stored bytes, made safe for juce::String.

    JUCE decodes UTF-8 by trusting each lead byte's promise of continuation bytes, so an
    invalid sequence can step over the terminating null and leave a String that reads
    past its own buffer. Text that JUCE wrote is always valid and passes unchanged.
*/
namespace Utf8Text
{
/** Whether the bytes are UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates,
    nothing above U+10FFFF. A null byte counts as a character. */
bool isStrict (const char* bytes, size_t numBytes);

/** The text up to the first null byte (or the end), with each byte that does not begin
    a valid sequence replaced by U+FFFD. */
juce::String decode (const char* bytes, size_t numBytes);
} // namespace Utf8Text
