#pragma once

/** The longest block a host may announce, and what an announcement that is no block
    length is taken as.

    Hosts announce a maximum block length when they prepare; JUCE treats it as a strong
    hint, and some hosts send longer blocks, so nothing may rely on it: every block of any
    length is processed in slices no longer than what was prepared. The announced value
    itself is hostile too: 0 or below makes JUCE's convolution divide by zero and the
    VST3 client's buffers throw, and a huge one asks for memory no block needs. So:
    - 1 to highest is used as it is;
    - a larger maximum is taken as highest (longer blocks are sliced);
    - 0 or below tells nothing, and is taken as fallback, the length JUCE's VST3 client
      assumes before a host has set up processing at all.
*/
namespace BlockLengthRange
{
constexpr int fallback = 1024;
constexpr int highest = 32768;

/** The maximum block length to prepare for when a host announces announcedMaximum. */
constexpr int usable (int announcedMaximum) noexcept
{
    return announcedMaximum <= 0 ? fallback : (announcedMaximum > highest ? highest : announcedMaximum);
}
} // namespace BlockLengthRange
