#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvane::test
{
/** The Morvane.vst3 bundle that this build produced. */
juce::File getBuiltBundle();

/** A presets folder for processors made in the test process, inside the temporary home
    that the hosted-bundle tests run with. */
juce::File getTestPresetsFolder();

/** A stereo or mono test signal: plucked tones, slightly different per channel. */
juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double sampleRate);

/** Checks that output is finite and audible and equals expected, sample by sample, within
    the convolutions' rounding (1e-5 of its peak). */
void expectAudibleAndEqualWithinRounding (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected);
} // namespace morvane::test
