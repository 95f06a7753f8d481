// The whole processor per block at the sample rates hosts use, and what preparing it
// costs at each.
//
// Rates/<case>/<rate>/<block>: one stereo block through processBlock, drive on, past the
// warm-up; rt_fraction is CPU time per second of audio at that rate. "default" is a fresh
// instance with every parameter at its default (both band knobs at the centre); "between"
// puts both bands between two shaped responses (0.65 and 0.35).
//
// Prepare/<rate>: the first prepareToPlay of a new instance at that rate, which turns all
// 22 responses into engines (the instance is made outside the timing); also at the ends
// of the range of rates hosts use and at rates no audio runs at. Reprepare/<from>/<to>:
// a prepareToPlay at <to> of an instance last prepared at <from> (that preparation is
// outside the timing). Rebuild/<rate>: building the 22 responses for that rate from their
// files alone, without the engines.

#include "processor/PluginProcessor.h"

#include "dsp/ImpulseResponseRate.h"

#include "ProcessorBenchSupport.h"

#include <EmbeddedResources.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int numChannels = 2;
const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
const double rangeEnds[] = { 8000.0, 768000.0 };
const double notRatesOfAudio[] = { 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                   1.0e-6, 1.0, 1.0e7 };

struct Case
{
    const char* name;
    float high, low;
};

const Case cases[] = { { "default", 0.0f, 0.0f }, { "between", 4.5f, -4.5f } };

juce::File benchPresetsFolder()
{
    return ProcessorBenchSupport::presetsFolder ("morvane-rate-bench-presets");
}

using ProcessorBenchSupport::setParameter;

void processAtRate (benchmark::State& state, const Case& c, double sampleRate)
{
    const auto blockSize = (int) state.range (0);
    GuipluginAudioProcessor processor (benchPresetsFolder());

    // "default" leaves every parameter as a fresh instance has it.
    if (c.high != 0.0f || c.low != 0.0f)
    {
        setParameter (processor, ParameterIDs::highBand, c.high);
        setParameter (processor, ParameterIDs::lowBand, c.low);
    }

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    ProcessorBenchSupport::SignalBlocks signal (sampleRate, numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float>* block = nullptr;

    const auto next = [&]
    {
        block = &signal.next();
        processor.processBlock (*block, midi);
    };

    // Past the gain ramps, the bands' first crossfade and the framework's engine crossfade.
    for (int done = 0; done < (int) (0.5 * sampleRate); done += blockSize)
        next();

    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (block->getReadPointer (0));
    }

    ProcessorBenchSupport::reportRealTime (state, blockSize, sampleRate);
}

void prepareAtRate (benchmark::State& state, double sampleRate)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<GuipluginAudioProcessor> (benchPresetsFolder());
        processor->setRateAndBufferSizeDetails (sampleRate, 512);
        state.ResumeTiming();

        processor->prepareToPlay (sampleRate, 512);

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

void prepareDetailed (GuipluginAudioProcessor& processor, double sampleRate)
{
    processor.setRateAndBufferSizeDetails (sampleRate, 512);
    processor.prepareToPlay (sampleRate, 512);
}

void reprepareAtRate (benchmark::State& state, double fromRate, double toRate)
{
    GuipluginAudioProcessor processor (benchPresetsFolder());

    for (auto _ : state)
    {
        state.PauseTiming();
        prepareDetailed (processor, fromRate);
        state.ResumeTiming();

        prepareDetailed (processor, toRate);
    }
}

void rebuildAtRate (benchmark::State& state, double sampleRate)
{
    int64_t samples = 0;

    for (auto _ : state)
    {
        samples = 0;

        for (const auto* band : { &EmbeddedResources::lowBandResponses(), &EmbeddedResources::highBandResponses() })
            for (const auto& file : *band)
            {
                const auto response = ImpulseResponseRate::forSampleRate (file.data, (size_t) file.size, sampleRate);
                samples += response.getNumSamples();
                benchmark::DoNotOptimize (response.getReadPointer (0));
            }
    }

    state.counters["samples"] = (double) samples;
}

std::string rateName (double sampleRate)
{
    if (sampleRate >= 1000.0 && sampleRate < 1.0e6)
        return juce::String (sampleRate / 1000.0, sampleRate == 44100.0 ? 1 : 0).toStdString() + "k";

    std::ostringstream name;
    name << sampleRate;
    return name.str() + (std::isfinite (sampleRate) ? "Hz" : "");
}

void registerAll()
{
    for (const auto& c : cases)
        for (const auto rate : rates)
            benchmark::RegisterBenchmark (("Rates/" + std::string (c.name) + "/" + rateName (rate)).c_str(),
                                          [&c, rate] (benchmark::State& s) { processAtRate (s, c, rate); })
                ->Arg (64)
                ->Arg (512)
                ->Unit (benchmark::kMicrosecond);

    std::vector<double> preparationRates (std::begin (rates), std::end (rates));
    preparationRates.insert (preparationRates.begin(), rangeEnds[0]);
    preparationRates.push_back (rangeEnds[1]);

    for (const auto rate : preparationRates)
    {
        benchmark::RegisterBenchmark (("Prepare/" + rateName (rate)).c_str(),
                                      [rate] (benchmark::State& s) { prepareAtRate (s, rate); })
            ->Unit (benchmark::kMillisecond);

        benchmark::RegisterBenchmark (("Rebuild/" + rateName (rate)).c_str(),
                                      [rate] (benchmark::State& s) { rebuildAtRate (s, rate); })
            ->Unit (benchmark::kMillisecond);
    }

    for (const auto rate : notRatesOfAudio)
        benchmark::RegisterBenchmark (("Prepare/" + rateName (rate)).c_str(),
                                      [rate] (benchmark::State& s) { prepareAtRate (s, rate); })
            ->Unit (benchmark::kMillisecond);

    // The same rate again (a host that deactivates and activates), each end of the range
    // from the other, and every rate from 44.1 kHz.
    std::vector<std::pair<double, double>> changes { { 8000.0, 768000.0 }, { 768000.0, 8000.0 } };

    for (const auto rate : { rangeEnds[0], 44100.0, rangeEnds[1] })
        changes.emplace_back (rate, rate);

    for (const auto rate : rangeEnds)
        changes.emplace_back (44100.0, rate);

    for (const auto rate : notRatesOfAudio)
        changes.emplace_back (44100.0, rate);

    // The preparation before each timed one is not counted against the minimum time, so
    // a fixed count keeps the slow ones short.
    for (const auto& [from, to] : changes)
        benchmark::RegisterBenchmark (("Reprepare/" + rateName (from) + "/" + rateName (to)).c_str(),
                                      [from = from, to = to] (benchmark::State& s) { reprepareAtRate (s, from, to); })
            ->Iterations (4)
            ->Unit (benchmark::kMillisecond);
}
} // namespace

int main (int argc, char** argv)
{
    return ProcessorBenchSupport::runBenchmarks (argc, argv, registerAll, benchPresetsFolder());
}
