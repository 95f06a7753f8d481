#pragma once

// What the benchmarks that run the whole processor share: a presets folder of their own,
// host-like parameter changes, a test signal fed block by block, and the real-time figure.

#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace ProcessorBenchSupport
{
/** A presets folder in the temporary folder, so a benchmark never touches the user's. */
inline juce::File presetsFolder (const char* name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

/** As the VST3 client applies a host's automation: only on change, notifying listeners. */
inline void setParameter (GuipluginAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts->getParameter (id);
    const auto normalised = p->convertTo0to1 (value);

    if (p->getValue() != normalised)
        p->setValueNotifyingHost (normalised);
}

/** One second of a test signal, handed out block by block, so that making the signal
    costs nothing inside the measured loop. */
class SignalBlocks
{
public:
    SignalBlocks (double sampleRate, int numChannels, int blockSizeToUse)
        : source (numChannels, (int) sampleRate), block (numChannels, blockSizeToUse), blockSize (blockSizeToUse)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < source.getNumSamples(); ++i)
            {
                const auto t = (double) i / sampleRate;
                source.setSample (c, i, (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 55.0 * c) * t)
                                                 + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 1234.0 * t)));
            }
    }

    juce::AudioBuffer<float>& next()
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;

        for (int c = 0; c < block.getNumChannels(); ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);

        position += blockSize;
        return block;
    }

private:
    juce::AudioBuffer<float> source, block;
    int blockSize, position = 0;
};

/** CPU time per second of audio: below 1 keeps up with real time. */
inline void reportRealTime (benchmark::State& state, int blockSize, double sampleRate)
{
    const auto frames = (int64_t) state.iterations() * blockSize;
    state.SetItemsProcessed (frames);
    state.counters["rt_fraction"] = benchmark::Counter ((double) frames / sampleRate,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
/** The main() of a program of processor benchmarks: the message manager that the
    parameter-state object's timer needs, the benchmarks registerAll() adds, and the
    presets folder removed when they have run. */
inline int runBenchmarks (int argc, char** argv, void (*registerAll)(), const juce::File& presets)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    presets.deleteRecursively();
    return 0;
}
} // namespace ProcessorBenchSupport
