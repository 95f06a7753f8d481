#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvane::host
{
/** A short guitar-like phrase made with Karplus-Strong plucked strings: an arpeggio of
    six notes, then the same notes strummed as a chord and left to ring. Each string sits
    at its own place in the stereo field. Deterministic; the peak is normalised to
    peakGain. */
class PluckedPhrase
{
public:
    static juce::AudioBuffer<float> render (double sampleRate, double seconds, float peakGain = 0.5f);
};
} // namespace morvane::host
