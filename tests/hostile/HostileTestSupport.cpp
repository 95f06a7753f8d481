/*
 * Shared helpers for the hostile tests: they build processors with their own presets folder, set
 * their buses, make a repeatable test signal, push it through in host-sized blocks and measure the
 * output. A test calls makeProcessor, then prepare, then render with a signal from makeSignal. It
 * then judges the output with allFinite, maxDifference or rms.
 */
#include "HostileTestSupport.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace morvane::hostile
{
std::unique_ptr<GuipluginAudioProcessor> makeProcessor (const juce::File& presetsFolder)
{
    return std::make_unique<GuipluginAudioProcessor> (presetsFolder);
}

void prepare (juce::AudioProcessor& processor, double sampleRate, int maximumBlockSize, int channels)
{
    // Any channel count other than 1 gives stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // A refused layout throws, so the test stops instead of running on a layout it did not ask
    // for.
    if (! processor.setBusesLayout (layout))
        throw std::runtime_error ("the processor refused the layout");

    // The processor's stored rate and block size are set first, then prepareToPlay gets the same
    // values.
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor.prepareToPlay (sampleRate, maximumBlockSize);
}

void setParameter (GuipluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts->getParameter (id);

    if (parameter == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);

    // The value is in the parameter's own units and is converted to the 0..1 range the host side
    // uses.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::AudioBuffer<float> makeSignal (int channels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    // The fixed seed gives identical noise on every call, which tests that compare two renders of
    // one signal rely on.
    juce::Random random (42);

    for (int c = 0; c < channels; ++c)
    {
        // Channel 1 runs 1% higher: 222.2 Hz against 220 Hz.
        const auto frequency = 220.0 * (1.0 + 0.01 * c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            // The peak is 0.5, and exp(-1.5 t) leaves about 0.22 of it after one second.
            const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t) * std::exp (-1.5 * t);
            buffer.setSample (c, i, (float) (0.5 * tone) + 0.01f * (random.nextFloat() - 0.5f));
        }
    }

    return buffer;
}

juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                 const std::vector<int>& blockLengths)
{
    const auto channels = input.getNumChannels();
    const auto total = input.getNumSamples();
    juce::AudioBuffer<float> output (channels, total);
    juce::MidiBuffer midi;
    size_t next = 0;

    for (int start = 0; start < total;)
    {
        const auto wanted = blockLengths[next++ % blockLengths.size()];
        const auto n = juce::jmin (wanted, total - start);
        // Each block is a buffer of exactly n samples, so the processor sees that length as the
        // buffer size.
        juce::AudioBuffer<float> block (channels, n);

        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input, c, start, n);

        processor.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, n);

        start += n;
    }

    return output;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
{
    float result = 0.0f;

    // b must have at least a's channels and end samples.
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            result = juce::jmax (result, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return result;
}

float rms (const juce::AudioBuffer<float>& buffer, int start, int end)
{
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

    const auto count = (double) buffer.getNumChannels() * (end - start);
    // No channels or an empty range gives 0 instead of a division by zero.
    return count > 0 ? (float) std::sqrt (sum / count) : 0.0f;
}
} // namespace morvane::hostile
