// The whole processor per block at 48 kHz, stereo, against its parts alone: the two drive
// models and the two band stages. items_per_second is samples per second per channel,
// so the fraction of real time is 48000 / items_per_second (also the rt_fraction counter).

#include "processor/PluginProcessor.h"

#include <EmbeddedResources.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

juce::File benchPresetsFolder()
{
    static const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getChildFile ("morvane-bench-presets");
    return folder;
}

void fillSignal (juce::AudioBuffer<float>& buffer, int offset)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) (offset + i) / sampleRate;
            buffer.setSample (c, i, (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 55.0 * c) * t)
                                             + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 1234.0 * t)));
        }
}

void setParameter (GuipluginAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts->getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void reportRealTime (benchmark::State& state, int blockSize)
{
    const auto frames = (int64_t) state.iterations() * blockSize;
    state.SetItemsProcessed (frames);
    state.counters["rt_fraction"] = benchmark::Counter ((double) frames / sampleRate,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Runs the block loop; the signal is refilled each block, as a host would deliver it. */
template <typename Process>
void runBlocks (benchmark::State& state, int blockSize, Process&& process)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    int offset = 0;

    // Past the gain ramps and the bands' crossfades.
    for (int i = 0; i < (int) sampleRate / 2; i += blockSize, offset += blockSize)
    {
        fillSignal (buffer, offset);
        process (buffer);
    }

    for (auto _ : state)
    {
        fillSignal (buffer, offset);
        offset += blockSize;
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTime (state, blockSize);
}

void processorBench (benchmark::State& state, bool power)
{
    const auto blockSize = (int) state.range (0);
    GuipluginAudioProcessor processor (benchPresetsFolder());

    // Both bands between two responses, the drive model on its middle type.
    setParameter (processor, ParameterIDs::highBand, 4.5f);
    setParameter (processor, ParameterIDs::lowBand, -4.5f);
    setParameter (processor, ParameterIDs::preDrive, -3.0f);
    setParameter (processor, ParameterIDs::postGain, -6.0f);
    setParameter (processor, ParameterIDs::driveType, 0.5f);
    setParameter (processor, ParameterIDs::power, power ? 1.0f : 0.0f);

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;

    runBlocks (state, blockSize, [&] (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); });
}

void BM_Processor (benchmark::State& state) { processorBench (state, false); }
void BM_ProcessorPowerOn (benchmark::State& state) { processorBench (state, true); }

void BM_DriveModelsAlone (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    RT_LSTM left, right;

    juce::MemoryInputStream text (EmbeddedResources::driveModelJson, (size_t) EmbeddedResources::driveModelJsonSize, false);
    const auto weights = nlohmann::json::parse (text.readEntireStreamAsString().toStdString());

    for (auto* model : { &left, &right })
    {
        model->model.reset();
        model->load_json3 (weights);
    }

    runBlocks (state, blockSize, [&] (juce::AudioBuffer<float>& buffer)
    {
        left.process (buffer.getReadPointer (0), 0.5f, buffer.getWritePointer (0), buffer.getNumSamples());
        right.process (buffer.getReadPointer (1), 0.5f, buffer.getWritePointer (1), buffer.getNumSamples());
    });
}

void BM_BandStagesAlone (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    IRInterpProcessor low, high;
    using namespace EmbeddedResources;

    const std::pair<const char* const*, int> lowFiles[] = {
        { &lowBandImpulse00, lowBandImpulse00Size }, { &lowBandImpulse01, lowBandImpulse01Size },
        { &lowBandImpulse02, lowBandImpulse02Size }, { &lowBandImpulse03, lowBandImpulse03Size },
        { &lowBandImpulse04, lowBandImpulse04Size }, { &neutralImpulse, neutralImpulseSize },
        { &lowBandImpulse06, lowBandImpulse06Size }, { &lowBandImpulse07, lowBandImpulse07Size },
        { &lowBandImpulse08, lowBandImpulse08Size }, { &lowBandImpulse09, lowBandImpulse09Size },
        { &lowBandImpulse10, lowBandImpulse10Size },
    };
    const std::pair<const char* const*, int> highFiles[] = {
        { &highBandImpulse00, highBandImpulse00Size }, { &highBandImpulse01, highBandImpulse01Size },
        { &highBandImpulse02, highBandImpulse02Size }, { &highBandImpulse03, highBandImpulse03Size },
        { &highBandImpulse04, highBandImpulse04Size }, { &neutralImpulse, neutralImpulseSize },
        { &highBandImpulse06, highBandImpulse06Size }, { &highBandImpulse07, highBandImpulse07Size },
        { &highBandImpulse08, highBandImpulse08Size }, { &highBandImpulse09, highBandImpulse09Size },
        { &highBandImpulse10, highBandImpulse10Size },
    };

    for (int k = 0; k <= 10; ++k)
    {
        low.setIRForValue (*lowFiles[k].first, lowFiles[k].second, (float) k / 10.0f, 0.0f);
        high.setIRForValue (*highFiles[k].first, highFiles[k].second, (float) k / 10.0f, k == 5 ? 0.0f : 14.0f);
    }

    low.prepare (sampleRate, blockSize, numChannels);
    high.prepare (sampleRate, blockSize, numChannels);

    runBlocks (state, blockSize, [&] (juce::AudioBuffer<float>& buffer)
    {
        // The same band values as the processor benchmarks: two responses each.
        high.setParamValue (GuipluginAudioProcessor::bandValueForKnob (4.5f));
        low.setParamValue (GuipluginAudioProcessor::bandValueForKnob (-4.5f));
        high.process (buffer);
        low.process (buffer);
    });
}
/** Restoring state: the plug-in's own bytes, and damaged bytes whose property count
    claims 2^31 - 1 entries (JUCE's reader alone would loop for every one of them). */
void restoreBench (benchmark::State& state, bool damaged)
{
    GuipluginAudioProcessor processor (benchPresetsFolder());
    juce::MemoryBlock bytes;

    if (damaged)
    {
        const juce::uint8 head[] = { 'M', 'o', 'r', 'v', 'a', 'n', 'e', 0, 0x04, 0xFF, 0xFF, 0xFF, 0x7F };
        bytes.append (head, sizeof (head));
        bytes.setSize (4096, true);
    }
    else
    {
        processor.getStateInformation (bytes);
    }

    for (auto _ : state)
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
}

void BM_RestoreState (benchmark::State& state) { restoreBench (state, false); }
void BM_RestoreDamagedState (benchmark::State& state) { restoreBench (state, true); }
} // namespace

BENCHMARK (BM_RestoreState)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RestoreDamagedState)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Processor)->Arg (64)->Arg (128)->Arg (512)->Arg (1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessorPowerOn)->Arg (64)->Arg (128)->Arg (512)->Arg (1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DriveModelsAlone)->Arg (64)->Arg (128)->Arg (512)->Arg (1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BandStagesAlone)->Arg (64)->Arg (128)->Arg (512)->Arg (1024)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // The parameter-state object starts a timer, which needs the message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchPresetsFolder().deleteRecursively();
    return 0;
}
