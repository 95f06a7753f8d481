// The whole processor per block at 48 kHz stereo, next to the bare cost of what it is made
// of, in the same run: the two drive models and one framework convolution per response
// that the bands convolve. Chain/<case>/<block> and Parts/<case>/<block> time each alone;
// Paired/<case>/<block> runs both in turn and gives their ratio. What the ratio holds
// beyond 1 is the sets' bookkeeping and the gain stages, measured alone under Overhead/.
//
// rt_fraction is CPU time per second of audio: 0.05 means a block costs 5 % of its own
// duration. convolutions is the number of convolutions run per block (both bands). The
// chain's are read back from its sets, and the parts are the very responses the settled
// chain convolves, so the two cannot drift apart when the tables or knob mapping change.
//
// Linked against a JUCE copy that uses FFTW, the same cases run under the prefix FFTW/.

#include "processor/PluginProcessor.h"
#include "dsp/ImpulseResponseRate.h"

#include "FftwCheck.h"
#include "ProcessorBenchSupport.h"
#include "RestoreBenchSupport.h"

#include <EmbeddedResources.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>


// Reads the private stages back, as the processor tests do.
struct GuipluginAudioProcessorTestAccess
{
    /** Indices of the elements each band convolved in the last block: high band, low band. */
    static std::array<std::vector<int>, 2> convolvedLastBlock (GuipluginAudioProcessor& p)
    {
        std::array<std::vector<int>, 2> indices;
        const IRInterpProcessor* sets[] = { &p.highBandIR, &p.lowBandIR };

        for (size_t band = 0; band < 2; ++band)
            for (size_t i = 0; i < sets[band]->convolutions.size(); ++i)
                if (sets[band]->convolutions[i].wasActive)
                    indices[band].push_back ((int) i);

        return indices;
    }

    static int numConvolvedLastBlock (GuipluginAudioProcessor& p)
    {
        int count = 0;

        for (auto* set : { &p.highBandIR, &p.lowBandIR })
            for (auto& element : set->convolutions)
                count += element.wasActive ? 1 : 0;

        return count;
    }
};

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;
constexpr float driveType = 0.5f;

#if MORVANE_BENCH_FFTW
const std::string prefix = "FFTW/";
#else
const std::string prefix;
#endif

//==============================================================================
using Response = EmbeddedResources::BandResponse;

// Index k holds the response at band value k / 10, as the processor adds them.
const std::array<Response, 11>& highResponses() { return EmbeddedResources::highBandResponses(); }
const std::array<Response, 11>& lowResponses() { return EmbeddedResources::lowBandResponses(); }

//==============================================================================
/** Where the band knobs stand. Two positions alternate block by block, so every block
    restarts the crossfades; equal positions hold still. A sweep turns both knobs across
    their whole range and back, the way a hand does. Knob values pass through the
    parameters' 0.001 steps, so only the ends hit a response exactly. */
struct Case
{
    const char* name;
    float high[2];
    float low[2];
    bool sweep = false;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        // 0.65 and 0.35: two responses per band.
        { "between", { 4.5f, 4.5f }, { -4.5f, -4.5f } },
        // 0.0 and 1.0: one response per band.
        { "exact", { -15.0f, -15.0f }, { 15.0f, 15.0f } },
        // Both knobs at 0, as in a fresh instance: a hair above 0.5, so each band
        // convolves its one-second unit impulse and, at a weight of 6e-7, the response at 0.6.
        { "centre", { 0.0f, 0.0f }, { 0.0f, 0.0f } },
        // 0.62 <-> 0.68 and 0.38 <-> 0.32: the pairs of "between", their weights ramping
        // in every block.
        { "crossfade", { 3.6f, 5.4f }, { -3.6f, -5.4f } },
        { "sweep", { 0.0f, 0.0f }, { 0.0f, 0.0f }, true },
    };
    return all;
}

// A sweep goes from one end to the other in one second and comes back in the next.
float sweepKnob (int64_t sample, bool rising)
{
    const auto period = 2.0 * sampleRate;
    const auto phase = std::fmod ((double) sample, period) / period;
    const auto triangle = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
    return (float) ((rising ? triangle : 1.0 - triangle) * 30.0 - 15.0);
}

class Signal : public ProcessorBenchSupport::SignalBlocks
{
public:
    explicit Signal (int blockSizeToUse) : SignalBlocks (sampleRate, numChannels, blockSizeToUse) {}
};

void reportRealTime (benchmark::State& state, int blockSize)
{
    ProcessorBenchSupport::reportRealTime (state, blockSize, sampleRate);
}

// Past the gain ramps, the bands' first crossfade from value 0.0 and the resets after it.
constexpr double warmUpSeconds = 0.5;

juce::File benchPresetsFolder()
{
    return ProcessorBenchSupport::presetsFolder ("morvane-bench-presets");
}

using ProcessorBenchSupport::setParameter;

std::unique_ptr<RT_LSTM> makeDriveModel()
{
    static const nlohmann::json weights = []
    {
        juce::MemoryInputStream text (EmbeddedResources::driveModelJson, (size_t) EmbeddedResources::driveModelJsonSize, false);
        return nlohmann::json::parse (text.readEntireStreamAsString().toStdString());
    }();

    auto model = std::make_unique<RT_LSTM>();
    model->model.reset();
    model->load_json3 (weights);
    return model;
}

//==============================================================================
/** The processor in a case, past its warm-up; next() moves the knobs (through the
    parameters, as host automation would) and processes one block. */
class RunningChain
{
public:
    RunningChain (const Case& caseToRun, bool drive, int blockSizeToUse)
        : c (caseToRun), blockSize (blockSizeToUse), processor (benchPresetsFolder()), signal (blockSize)
    {
        setParameter (processor, ParameterIDs::preDrive, -3.0f);
        setParameter (processor, ParameterIDs::postGain, -6.0f);
        setParameter (processor, ParameterIDs::driveType, driveType);
        setParameter (processor, ParameterIDs::power, drive ? 0.0f : 1.0f);

        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        while (sample < (int64_t) (warmUpSeconds * sampleRate))
            next();
    }

    const float* next()
    {
        const auto odd = (sample / blockSize) % 2;
        setParameter (processor, ParameterIDs::highBand, c.sweep ? sweepKnob (sample, true) : c.high[odd]);
        setParameter (processor, ParameterIDs::lowBand, c.sweep ? sweepKnob (sample, false) : c.low[odd]);

        auto& block = signal.next();
        processor.processBlock (block, midi);
        sample += blockSize;
        return block.getReadPointer (0);
    }

    const Case& c;
    const int blockSize;
    GuipluginAudioProcessor processor;
    juce::MidiBuffer midi;
    Signal signal;
    int64_t sample = 0;
};

void chain (benchmark::State& state, const Case& c, bool drive)
{
    RunningChain running (c, drive, (int) state.range (0));
    int64_t convolutions = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (running.next());
        convolutions += GuipluginAudioProcessorTestAccess::numConvolvedLastBlock (running.processor);
    }

    reportRealTime (state, running.blockSize);
    state.counters["convolutions"] = benchmark::Counter ((double) convolutions, benchmark::Counter::kAvgIterations);
}

/** What the chain cannot do without: both drive models (when the drive is on) and one
    framework convolution per response the bands convolve once the case has settled
    (read back from the chain itself), each run in place once per block. */
class RunningParts
{
public:
    RunningParts (const Case& c, bool driveOn, int blockSizeToUse)
        : blockSize (blockSizeToUse), drive (driveOn), signal (blockSize)
    {
        const auto active = [&]
        {
            RunningChain running (c, drive, blockSize);
            return GuipluginAudioProcessorTestAccess::convolvedLastBlock (running.processor);
        }();

        add (highResponses(), active[0]);
        add (lowResponses(), active[1]);

        if (drive)
        {
            left = makeDriveModel();
            right = makeDriveModel();
        }

        for (int done = 0; done < (int) (warmUpSeconds * sampleRate); done += blockSize)
            next();
    }

    const float* next()
    {
        const juce::ScopedNoDenormals noDenormals;
        auto& buffer = signal.next();

        if (drive)
        {
            left->process (buffer.getReadPointer (0), driveType, buffer.getWritePointer (0), blockSize);
            right->process (buffer.getReadPointer (1), driveType, buffer.getWritePointer (1), blockSize);
        }

        juce::dsp::AudioBlock<float> block (buffer);
        const juce::dsp::ProcessContextReplacing<float> context (block);

        for (auto& convolution : convolutions)
            convolution->process (context);

        return buffer.getReadPointer (0);
    }

    const int blockSize;
    const bool drive;
    juce::SharedResourcePointer<juce::dsp::ConvolutionMessageQueue> queue;
    std::vector<std::unique_ptr<juce::dsp::Convolution>> convolutions;
    std::unique_ptr<RT_LSTM> left, right;
    Signal signal;

private:
    void add (const std::array<Response, 11>& table, const std::vector<int>& indices)
    {
        for (auto index : indices)
        {
            const auto& response = table[(size_t) index];
            auto convolution = std::make_unique<juce::dsp::Convolution> (*queue);

            // The response as the chain's sets load it for the rate.
            convolution->loadImpulseResponse (ImpulseResponseRate::forSampleRate (response.data, (size_t) response.size, sampleRate),
                                              sampleRate, juce::dsp::Convolution::Stereo::no,
                                              juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
            convolution->prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
            convolutions.push_back (std::move (convolution));
        }
    }
};

void parts (benchmark::State& state, const Case& c, bool drive)
{
    RunningParts running (c, drive, (int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (running.next());

    reportRealTime (state, running.blockSize);
    state.counters["convolutions"] = (double) running.convolutions.size();
}

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** The chain and its parts block by block in turn, each timed on this thread's CPU
    clock, so load on a shared machine weighs on both alike; the order swaps every block
    so neither always finds the cache the other left. ratio is chain / parts. */
void paired (benchmark::State& state, const Case& c, bool drive)
{
    const auto blockSize = (int) state.range (0);
    RunningChain chainRun (c, drive, blockSize);
    RunningParts partsRun (c, drive, blockSize);
    double chainSeconds = 0.0, partsSeconds = 0.0;
    bool chainFirst = true;

    for (auto _ : state)
    {
        const auto t0 = threadSeconds();
        benchmark::DoNotOptimize (chainFirst ? chainRun.next() : partsRun.next());
        const auto t1 = threadSeconds();
        benchmark::DoNotOptimize (chainFirst ? partsRun.next() : chainRun.next());
        const auto t2 = threadSeconds();

        chainSeconds += chainFirst ? t1 - t0 : t2 - t1;
        partsSeconds += chainFirst ? t2 - t1 : t1 - t0;
        chainFirst = ! chainFirst;
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["ratio"] = chainSeconds / partsSeconds;
    state.counters["chain_rt"] = chainSeconds / audioSeconds;
    state.counters["parts_rt"] = partsSeconds / audioSeconds;
}

#if ! MORVANE_BENCH_FFTW
//==============================================================================
/** The chain's work besides its parts, rebuilt from the same framework calls: the two
    gain stages, and for both sets each element's per-block copy of the input, a clear of
    every silent element, the weights of the active ones and the sum of all eleven.
    activeOnly copies, weights and sums only the active elements instead. */
void overhead (benchmark::State& state, int activePerBand, bool activeOnly)
{
    constexpr int elementsPerBand = 11;
    const auto blockSize = (int) state.range (0);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };

    juce::dsp::Gain<float> pre, post;

    for (auto* gain : { &pre, &post })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (0.02);
        gain->setGainDecibels (-3.0f);
    }

    struct Element
    {
        juce::AudioBuffer<float> work;
        juce::dsp::Gain<float> weight;
        bool active = false;
    };

    std::vector<Element> elements ((size_t) (2 * elementsPerBand));

    for (size_t i = 0; i < elements.size(); ++i)
    {
        auto& e = elements[i];
        e.work.setSize (numChannels, blockSize);
        e.weight.prepare (spec);
        e.weight.setRampDurationSeconds (0.05);
        e.active = (int) (i % elementsPerBand) < activePerBand;
        e.weight.setGainLinear (e.active ? 0.5f : 0.0f);
    }

    Signal signal (blockSize);

    for (auto _ : state)
    {
        auto& buffer = signal.next();
        juce::dsp::AudioBlock<float> block (buffer);
        pre.process (juce::dsp::ProcessContextReplacing<float> (block));
        post.process (juce::dsp::ProcessContextReplacing<float> (block));

        for (int band = 0; band < 2; ++band)
        {
            const auto first = elements.begin() + band * elementsPerBand;

            for (auto e = first; e != first + elementsPerBand; ++e)
            {
                if (activeOnly && ! e->active)
                    continue;

                e->work.makeCopyOf (buffer);

                if (e->active)
                {
                    juce::dsp::AudioBlock<float> workBlock (e->work);
                    e->weight.process (juce::dsp::ProcessContextReplacing<float> (workBlock));
                }
                else
                {
                    e->work.clear();
                }
            }

            buffer.clear();

            for (auto e = first; e != first + elementsPerBand; ++e)
                if (e->active || ! activeOnly)
                    for (int ch = 0; ch < numChannels; ++ch)
                        buffer.addFrom (ch, 0, e->work, ch, 0, blockSize);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealTime (state, blockSize);
}

/** The per-block steps before any audio: six parameter reads by ID, the two gain
    targets, and both sets choosing weights for a value between two responses. */
void blockSetup (benchmark::State& state)
{
    GuipluginAudioProcessor processor (benchPresetsFolder());
    IRInterpProcessor sets[2];

    for (int k = 0; k <= 10; ++k)
    {
        sets[0].setIRForValue (highResponses()[(size_t) k].data, highResponses()[(size_t) k].size, (float) k / 10.0f, 0.0f);
        sets[1].setIRForValue (lowResponses()[(size_t) k].data, lowResponses()[(size_t) k].size, (float) k / 10.0f, 0.0f);
    }

    juce::dsp::Gain<float> pre, post;
    auto& apvts = *processor.apvts;
    const char* const ids[] = { ParameterIDs::power, ParameterIDs::highBand, ParameterIDs::lowBand,
                                ParameterIDs::preDrive, ParameterIDs::postGain, ParameterIDs::driveType };

    for (auto _ : state)
    {
        float values[6];

        for (size_t i = 0; i < 6; ++i)
            values[i] = apvts.getRawParameterValue (ids[i])->load();

        pre.setGainDecibels (values[3]);
        post.setGainDecibels (values[4] - values[3]);
        sets[0].setParamValue (GuipluginAudioProcessor::bandValueForKnob (4.5f));
        sets[1].setParamValue (GuipluginAudioProcessor::bandValueForKnob (-4.5f));
        benchmark::DoNotOptimize (values);
    }
}

//==============================================================================
/** Restoring state: the plug-in's own bytes, and damaged bytes whose property count
    claims 2^31 - 1 entries (JUCE's reader alone would loop for every one of them). */
void restore (benchmark::State& state, bool damaged)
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

/** Restoring the worst state bytes of a kind, state.range (0) MiB of them, each time over
    a fresh state (put back untimed). peak_MiB is the memory the first restore adds at its
    peak, beside the bytes themselves. */
void restoreWorst (benchmark::State& state, RestoreBenchSupport::WorstState kind)
{
    GuipluginAudioProcessor processor (benchPresetsFolder());
    juce::MemoryBlock fresh;
    processor.getStateInformation (fresh);
    const auto bytes = RestoreBenchSupport::makeWorstState (kind, (size_t) state.range (0) << 20);
    const auto load = [&processor] (const juce::MemoryBlock& b) { processor.setStateInformation (b.getData(), (int) b.getSize()); };

    state.counters["peak_MiB"] = RestoreBenchSupport::peakResidentMiBDuring ([&] { load (bytes); });

    for (auto _ : state)
    {
        state.PauseTiming();
        load (fresh);
        state.ResumeTiming();

        load (bytes);
    }

    // Nothing of it stays for the next benchmark.
    load (fresh);
}

/** Saving right after restoring 4 MiB of the worst state bytes of a kind (enough for each
    to reach the reader's budgets): what the host's next save of the project writes.
    saved_KiB is the size of that save. */
void saveAfterWorst (benchmark::State& state, RestoreBenchSupport::WorstState kind)
{
    GuipluginAudioProcessor processor (benchPresetsFolder());
    juce::MemoryBlock fresh, saved;
    processor.getStateInformation (fresh);

    const auto bytes = RestoreBenchSupport::makeWorstState (kind, (size_t) 4 << 20);
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

    for (auto _ : state)
        processor.getStateInformation (saved);

    state.counters["saved_KiB"] = (double) saved.getSize() / 1024.0;
    processor.setStateInformation (fresh.getData(), (int) fresh.getSize());
}
#endif

void registerAll()
{
    const auto addBlocks = [] (benchmark::internal::Benchmark* b)
    {
        b->Arg (64)->Arg (128)->Arg (512)->Arg (1024)->Unit (benchmark::kMicrosecond);
    };

    for (const auto& c : cases())
    {
        addBlocks (benchmark::RegisterBenchmark ((prefix + "Chain/" + c.name).c_str(),
                                                 [&c] (benchmark::State& s) { chain (s, c, true); }));

        if (! c.sweep)
        {
            addBlocks (benchmark::RegisterBenchmark ((prefix + "Parts/" + c.name).c_str(),
                                                     [&c] (benchmark::State& s) { parts (s, c, true); }));
            addBlocks (benchmark::RegisterBenchmark ((prefix + "Paired/" + c.name).c_str(),
                                                     [&c] (benchmark::State& s) { paired (s, c, true); }));
        }
    }

    // With the power switch on, the drive models leave the chain and the parts.
    const auto& between = cases().front();
    addBlocks (benchmark::RegisterBenchmark ((prefix + "Chain/between-power-on").c_str(),
                                             [&between] (benchmark::State& s) { chain (s, between, false); }));
    addBlocks (benchmark::RegisterBenchmark ((prefix + "Parts/between-power-on").c_str(),
                                             [&between] (benchmark::State& s) { parts (s, between, false); }));
    addBlocks (benchmark::RegisterBenchmark ((prefix + "Paired/between-power-on").c_str(),
                                             [&between] (benchmark::State& s) { paired (s, between, false); }));

#if ! MORVANE_BENCH_FFTW
    // Two active elements per band, as in "between".
    addBlocks (benchmark::RegisterBenchmark ("Overhead/all-elements", [] (benchmark::State& s) { overhead (s, 2, false); }));
    addBlocks (benchmark::RegisterBenchmark ("Overhead/active-only", [] (benchmark::State& s) { overhead (s, 2, true); }));
    benchmark::RegisterBenchmark ("Overhead/block-setup", blockSetup)->Unit (benchmark::kMicrosecond);

    benchmark::RegisterBenchmark ("RestoreState", [] (benchmark::State& s) { restore (s, false); })->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("RestoreDamagedState", [] (benchmark::State& s) { restore (s, true); })->Unit (benchmark::kMicrosecond);

    for (const auto& worst : RestoreBenchSupport::worstStates)
        benchmark::RegisterBenchmark ((std::string ("RestoreWorstState/") + worst.name).c_str(),
                                      [kind = worst.kind] (benchmark::State& s) { restoreWorst (s, kind); })
            ->Arg (50)->Arg (100)->Unit (benchmark::kMillisecond);

    for (const auto& worst : RestoreBenchSupport::worstStates)
        benchmark::RegisterBenchmark ((std::string ("SaveAfterWorstState/") + worst.name).c_str(),
                                      [kind = worst.kind] (benchmark::State& s) { saveAfterWorst (s, kind); })
            ->Unit (benchmark::kMicrosecond);
#endif
}
} // namespace

int main (int argc, char** argv)
{
    // The parameter-state object starts a timer, which needs the message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    if (! fftwInUseWhereExpected())
        return 1;

    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchPresetsFolder().deleteRecursively();
    return 0;
}
