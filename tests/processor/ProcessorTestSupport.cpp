/*
 * Implements the helpers the processor tests share: reaching the private band stages, setting and
 * reading parameters through the processor's parameter state, saving state, preparing buses, and
 * feeding long per-channel signals through processBlock in fixed-size chunks. ProcessorTest gives
 * each test a processor whose presets live in a temporary folder. TearDown destroys that processor
 * and clears the preset manager's static save-dialog override, so an override set by one test does
 * not reach the next.
 */
#include "ProcessorTestSupport.h"

#include <EmbeddedResources.h>

void GuipluginAudioProcessorTestAccess::makeBandsNeutral (GuipluginAudioProcessor& p)
{
    for (auto* set : { &p.lowBandIR, &p.highBandIR })
    {
        // Emptying both lists first means each set holds only the neutral impulse that the next
        // call adds.
        set->convolutions.clear();
        set->sortedIndices.clear();
        set->setIRForValue (EmbeddedResources::neutralImpulse, EmbeddedResources::neutralImpulseSize, 0.5f, 0.0f);
    }
}

namespace morvane::test
{
juce::RangedAudioParameter& parameter (GuipluginAudioProcessor& processor, const char* id)
{
    auto* p = processor.apvts->getParameter (id);
    // The id must name an existing parameter, and jassert checks this only in debug builds.
    jassert (p != nullptr);
    return *p;
}

void setParameter (juce::AudioProcessor& processor, const char* id, float value)
{
    // The dynamic_cast to a reference throws std::bad_cast when the processor is not a
    // GuipluginAudioProcessor.
    auto& p = parameter (dynamic_cast<GuipluginAudioProcessor&> (processor), id);
    // setValueNotifyingHost also informs the parameter's listeners, as a host automation change
    // would.
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

float getParameter (GuipluginAudioProcessor& processor, const char* id)
{
    // Reads the atomic raw value in the parameter's own units, which follows a change at once
    // rather than waiting for the tree to be updated.
    return processor.apvts->getRawParameterValue (id)->load();
}

juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void prepare (juce::AudioProcessor& processor, double sampleRate, int blockSize, int channels)
{
    // Any channel count other than 1 gets stereo buses.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    // Sets the rate and block size that the processor reports before prepareToPlay, in the order a
    // host uses.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void processInBlocks (juce::AudioProcessor& processor, std::vector<std::vector<float>>& channels, int blockSize)
{
    const auto numChannels = (int) channels.size();
    // front() needs at least one channel, and every channel must be at least as long as the first.
    const auto total = (int) channels.front().size();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, total - start);
        // Only the last chunk can be shorter. For example, 1000 samples in 512-sample blocks give
        // 512 and then 488, and avoidReallocating keeps the buffer's memory.
        buffer.setSize (numChannels, n, false, false, true);

        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, channels[(size_t) c].data() + start, n);

        processor.processBlock (buffer, midi);

        for (int c = 0; c < numChannels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, channels[(size_t) c].data() + start);
    }
}

void ProcessorTest::SetUp()
{
    presetsFolder = temporary.get().getChildFile ("Hollowmere/Presets/Morvane");
    processor = makeProcessor();
}

void ProcessorTest::TearDown()
{
    processor.reset();
    ProcessorPresetManager::saveDialogOverride = nullptr;
}

std::unique_ptr<GuipluginAudioProcessor> ProcessorTest::makeProcessor()
{
    return std::make_unique<GuipluginAudioProcessor> (presetsFolder);
}
} // namespace morvane::test
