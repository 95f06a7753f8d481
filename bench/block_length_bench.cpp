// What a block costs when the host announces one maximum and sends another length:
// stereo at 48 kHz with every parameter at its default (a fresh instance), past the
// warm-up. rt_fraction is the processing thread's CPU time per second of audio.
//
// Blocks/<announced>/<sent>: the processor itself, prepared with the announced maximum
// and fed blocks of the sent length (longer ones included).
//
// Bundle/<announced>/<sent>: the built Morvane.vst3 hosted through JUCE's VST3 hosting,
// as a host runs it. When MORVANE_BENCH_BEFORE_BUNDLE names another build of the bundle
// (an older commit, say), both run block by block in turn on the same signal, each timed
// on this thread's CPU clock so that load on a shared machine weighs on both alike:
// before_rt and after_rt are their fractions of real time, and ratio is after / before.

#include "processor/PluginProcessor.h"

#include "ProcessorBenchSupport.h"

#include <HostedPlugin.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

// Past the gains' fade-in (0.02 s).
constexpr int warmUpSamples = (int) (0.1 * sampleRate);

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

juce::File benchPresetsFolder()
{
    return ProcessorBenchSupport::presetsFolder ("morvane-block-length-bench-presets");
}

void processor (benchmark::State& state)
{
    const auto announced = (int) state.range (0);
    const auto sent = (int) state.range (1);

    GuipluginAudioProcessor p (benchPresetsFolder());
    p.setRateAndBufferSizeDetails (sampleRate, announced);
    p.prepareToPlay (sampleRate, announced);

    ProcessorBenchSupport::SignalBlocks signal (sampleRate, numChannels, sent);
    juce::MidiBuffer midi;

    for (int done = 0; done < warmUpSamples; done += sent)
        p.processBlock (signal.next(), midi);

    double seconds = 0.0;

    for (auto _ : state)
    {
        auto& block = signal.next();
        const auto t0 = threadSeconds();
        p.processBlock (block, midi);
        seconds += threadSeconds() - t0;
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.counters["rt_fraction"] = seconds / ((double) state.iterations() * sent / sampleRate);
}

std::unique_ptr<morvane::host::HostedPlugin> loadBundle (const juce::String& path)
{
    juce::String error;
    auto plugin = morvane::host::HostedPlugin::load (juce::File (path), error);

    if (plugin == nullptr)
        std::fprintf (stderr, "%s\n", error.toRawUTF8());

    return plugin;
}

juce::String beforeBundle()
{
    const auto* path = std::getenv ("MORVANE_BENCH_BEFORE_BUNDLE");
    return path != nullptr ? juce::String (path) : juce::String();
}

void bundle (benchmark::State& state)
{
    const auto announced = (int) state.range (0);
    const auto sent = (int) state.range (1);

    auto after = loadBundle (MORVANE_VST3_BUNDLE);
    auto before = beforeBundle().isNotEmpty() ? loadBundle (beforeBundle()) : nullptr;

    if (after == nullptr || (before == nullptr && beforeBundle().isNotEmpty()))
    {
        state.SkipWithError ("a bundle could not be loaded");
        return;
    }

    morvane::host::HostedPlugin* plugins[] = { after.get(), before.get() };
    ProcessorBenchSupport::SignalBlocks signal (sampleRate, numChannels, sent);
    juce::AudioBuffer<float> block (numChannels, sent);
    double seconds[2] {};

    for (auto* plugin : plugins)
        if (plugin != nullptr && ! plugin->prepare (sampleRate, announced, numChannels))
        {
            state.SkipWithError ("a bundle refused stereo");
            return;
        }

    const auto processBoth = [&] (bool afterFirst, bool timed)
    {
        const auto& input = signal.next();

        for (int i = 0; i < 2; ++i)
        {
            const auto which = afterFirst ? i : 1 - i;

            if (plugins[which] == nullptr)
                continue;

            block.makeCopyOf (input, true);
            const auto t0 = threadSeconds();
            plugins[which]->processBlock (block);

            if (timed)
                seconds[which] += threadSeconds() - t0;
        }
    };

    for (int done = 0; done < warmUpSamples; done += sent)
        processBoth (true, false);

    // The order swaps every block, so neither always finds the cache the other left.
    bool afterFirst = true;

    for (auto _ : state)
    {
        processBoth (afterFirst, true);
        afterFirst = ! afterFirst;
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * sent / sampleRate;
    state.counters["after_rt"] = seconds[0] / audioSeconds;

    if (before != nullptr)
    {
        state.counters["before_rt"] = seconds[1] / audioSeconds;
        state.counters["ratio"] = seconds[0] / seconds[1];
    }
}

void registerAll()
{
    auto* blocks = benchmark::RegisterBenchmark ("Blocks", processor);

    for (int announced = 32; announced <= 8192; announced *= 2)
        for (int sent = 32; sent <= 8192; sent *= 2)
            blocks->Args ({ announced, sent });

    // A short announcement (the validators make them) followed by ordinary blocks, and
    // blocks that really are that short.
    for (const auto announced : { 1, 2, 4, 16 })
        blocks->Args ({ announced, 512 });

    for (const auto announced : { 1, 2, 4, 16, 32, 64, 512 })
        blocks->Args ({ announced, 1 });

    blocks->ArgNames ({ "announced", "sent" })->Unit (benchmark::kMicrosecond);

    // What a host's announced maximum cost before: short blocks after a long maximum.
    auto* hosted = benchmark::RegisterBenchmark ("Bundle", bundle);

    for (const auto& [announced, sent] : { std::pair { 64, 64 }, { 512, 64 }, { 8192, 64 }, { 8192, 128 }, { 1024, 256 },
                                           { 8192, 512 }, { 128, 128 }, { 256, 256 }, { 512, 512 }, { 1024, 1024 },
                                           { 2048, 2048 }, { 4096, 4096 }, { 8192, 8192 } })
        hosted->Args ({ announced, sent });

    for (const auto announced : { 1, 2, 4, 16, 32, 64 })
        for (const auto sent : { 512, 1 })
            hosted->Args ({ announced, sent });

    hosted->ArgNames ({ "announced", "sent" })->Unit (benchmark::kMicrosecond);
}
} // namespace

int main (int argc, char** argv)
{
    return ProcessorBenchSupport::runBenchmarks (argc, argv, registerAll, benchPresetsFolder());
}
