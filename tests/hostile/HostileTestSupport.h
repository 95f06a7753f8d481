#pragma once

#include "processor/PluginProcessor.h"
#include "support/TestSupport.h"

#include <memory>
#include <vector>

namespace morvane::hostile
{
using morvane::test::TemporaryFolder;

/** A processor whose presets live in a folder of its own, so no test touches the user's. */
std::unique_ptr<GuipluginAudioProcessor> makeProcessor (const juce::File& presetsFolder);

/** Gives the processor mono (1) or stereo (2) buses on both sides and prepares it, as the
    framework's client does when a host activates it. */
void prepare (juce::AudioProcessor& processor, double sampleRate, int maximumBlockSize, int channels);

/** Sets a parameter in its own units, as a host's automation would. */
void setParameter (GuipluginAudioProcessor& processor, const char* id, float value);

/** A decaying tone with a little noise, channel c slightly detuned from channel 0. */
juce::AudioBuffer<float> makeSignal (int channels, int numSamples, double sampleRate);

/** Runs the whole signal through the processor in blocks of the given lengths (repeated
    when the list runs out; a 0 is passed to the processor as an empty block) and returns
    the output. */
juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                 const std::vector<int>& blockLengths);

/** True when every sample of every channel is finite. */
bool allFinite (const juce::AudioBuffer<float>& buffer);

/** The largest absolute difference over samples [start, end) of all channels. */
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end);

/** The root-mean-square level over samples [start, end) of all channels. */
float rms (const juce::AudioBuffer<float>& buffer, int start, int end);
} // namespace morvane::hostile
