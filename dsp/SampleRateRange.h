#pragma once

#include <limits>

/** The sample rates the signal core runs at, and the one it runs at for any rate a host
    asks for.

    Hosts and interfaces run from 8 kHz (telephony) to 768 kHz; within that range a rate
    is used as it is. Other numbers break JUCE's convolution: at a rate of 0 its resampler
    never returns, at a tiny one it asks for more memory than there is, a NaN turns the
    output into NaNs, and 1 Hz takes seconds to prepare. So:
    - a rate below or above the range is treated as the nearest end of it: the responses
      and ramps are the closest the plug-in has to what the host wants;
    - a value that is no rate at all (zero, negative, infinite or NaN) tells nothing about
      the audio, and is treated as 44.1 kHz, the commonest rate and the embedded
      responses' own.
*/
namespace SampleRateRange
{
constexpr double lowest = 8000.0;
constexpr double highest = 768000.0;
constexpr double fallback = 44100.0;

/** The rate to prepare with when a host asks for hostRate. */
constexpr double usable (double hostRate) noexcept
{
    // Written so that a NaN fails the first test.
    if (! (hostRate > 0.0 && hostRate <= std::numeric_limits<double>::max()))
        return fallback;

    return hostRate < lowest ? lowest : (hostRate > highest ? highest : hostRate);
}
} // namespace SampleRateRange
