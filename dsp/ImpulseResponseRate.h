#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

/** Turns an impulse-response file into the response to convolve at a processing rate.

    The band responses are minimum phase, so a response for another rate is rebuilt from
    the file's magnitude alone: same magnitude in hertz, minimum phase again (onsets stay
    at the start and crossfaded neighbours do not comb), no latency. This replaces the
    framework's resampling, whose linear interpolation halves the weight of a response's
    first sample, where these responses keep most of their energy.

    Everything here allocates and runs FFTs: call it when preparing, never on the audio
    thread.
*/
namespace ImpulseResponseRate
{
/** The file's first channel as the framework's WAV reader gives it, with the file's rate;
    a buffer without channels when the bytes are not a readable WAV file. */
juce::AudioBuffer<float> decodeFirstChannel (const void* data, size_t numBytes, double& fileRate);

/** The length once trailing samples that are exactly zero are left out; at least one
    sample remains (silence stays silence). */
int lengthWithoutTrailingZeros (const float* samples, int numSamples) noexcept;

/** The minimum-phase response at toRate whose magnitude follows that of samples (at
    fromRate) up to the lower of the two Nyquist frequencies, held at its old-Nyquist
    value above it. Leading silence is kept, converted to the new rate; the response ends
    where its tail stays below -120 dB of its peak. A lone first sample stays as it is at
    every rate. */
juce::AudioBuffer<float> rebuildMinimumPhase (const float* samples, int numSamples, double fromRate, double toRate);

/** The response of a WAV file in memory for the processing rate: at the file's own rate
    the decoded samples without their trailing zeros, otherwise rebuilt. One channel, at
    the stored level; no channels when the file cannot be read or a rate is not a
    positive finite number. */
juce::AudioBuffer<float> forSampleRate (const void* data, size_t numBytes, double sampleRate);
} // namespace ImpulseResponseRate
