#pragma once

#include "processor/PluginProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

/** Reaches the processor's private stages for tests. */
struct GuipluginAudioProcessorTestAccess
{
    static IRInterpProcessor& lowBand (GuipluginAudioProcessor& p) { return p.lowBandIR; }
    static IRInterpProcessor& highBand (GuipluginAudioProcessor& p) { return p.highBandIR; }
    static RT_LSTM& lstmLeft (GuipluginAudioProcessor& p) { return p.lstmLeft; }
    static RT_LSTM& lstmRight (GuipluginAudioProcessor& p) { return p.lstmRight; }
    static const juce::StringArray& oversamplingChoices (GuipluginAudioProcessor& p) { return p.oversamplingChoices; }

    /** Leaves each band with the unit impulse alone, so both pass the signal through
        (up to convolution rounding) from the first block on. Call before prepareToPlay. */
    static void makeBandsNeutral (GuipluginAudioProcessor& p);
};

namespace morvane::test
{
/** Records, by name, the property changes that reach one listener of a tree. */
struct ChangeCounter : juce::ValueTree::Listener
{
    explicit ChangeCounter (juce::ValueTree treeToWatch) : tree (std::move (treeToWatch)) { tree.addListener (this); }
    ~ChangeCounter() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        changes.add (property.toString());
    }

    juce::ValueTree tree;
    juce::StringArray changes;
};

/** Sets a parameter, in its own units, as a host would (snapped to its range and step). */
void setParameter (juce::AudioProcessor& processor, const char* id, float value);
float getParameter (GuipluginAudioProcessor& processor, const char* id);
juce::RangedAudioParameter& parameter (GuipluginAudioProcessor& processor, const char* id);

juce::MemoryBlock saveState (juce::AudioProcessor& processor);

/** Gives the processor mono or stereo buses on both sides and prepares it. */
void prepare (juce::AudioProcessor& processor, double sampleRate, int blockSize, int channels);

/** Runs a long signal through the processor in blocks; channels[c] is processed in place. */
void processInBlocks (juce::AudioProcessor& processor, std::vector<std::vector<float>>& channels, int blockSize);

/** A processor whose presets folder is a temporary folder, so no test touches the user's. */
class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<GuipluginAudioProcessor> makeProcessor();

    TemporaryFolder temporary;
    juce::File presetsFolder;
    std::unique_ptr<GuipluginAudioProcessor> processor;
};
} // namespace morvane::test
