#pragma once

/** The block lengths a host's announced maximum is taken as, for the processor and the
    VST3 client alike.

    Hosts announce a maximum block length when they prepare; JUCE treats it as a strong
    hint, and some hosts send longer blocks, so nothing may rely on it: every block of any
    length is processed in slices no longer than what was prepared. The announced value
    itself is hostile too: 0 or below makes JUCE's convolution divide by zero and the
    VST3 client's buffers throw, a huge one asks for memory no block needs, and a tiny one
    (validators announce 1 to 4, then send ordinary blocks) has every block run in slices
    that short, each paying the convolutions' whole transform pair, with memory that
    grows as the length shrinks. So:
    - shortest to highest is used as it is;
    - 1 to shortest is taken as shortest: blocks that really are that short are processed
      as they come, at what a zero-latency convolution costs them;
    - a larger maximum is taken as highest (longer blocks are sliced);
    - 0 or below tells nothing, and is taken as fallback, the length JUCE's VST3 client
      assumes before a host has set up processing at all.

    Measured at 48 kHz in stereo (docs/benchmarks.md), blocks of 512 prepared for 16 or 32
    cost up to 1.5 and 1.7 times what they cost prepared for 64, depending on the run; 64
    is the lowest length that costs them what an announced 64 does every time. Blocks of
    one sample then take 2.3 to 3 times real time (0.5 to 0.8 prepared for 4 or 16).
*/
namespace BlockLengthRange
{
constexpr int fallback = 1024;
constexpr int shortest = 64;
constexpr int highest = 32768;

/** The maximum block length to prepare for when a host announces announcedMaximum. */
constexpr int usable (int announcedMaximum) noexcept
{
    if (announcedMaximum <= 0)
        return fallback;

    if (announcedMaximum < shortest)
        return shortest;

    return announcedMaximum > highest ? highest : announcedMaximum;
}
} // namespace BlockLengthRange
