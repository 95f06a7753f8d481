// The window's cost on the message thread: opening it (the pictures come from the image
// cache after the first window) and painting all of it, next to drawing the background
// picture alone, the floor of every full repaint.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <EmbeddedResources.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <system_error>

namespace
{
/** A processor whose presets live in a temporary folder, removed afterwards. */
struct BenchProcessor
{
    BenchProcessor()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("morvane-editor-bench-", "", false)),
          processor (folder)
    {
    }

    ~BenchProcessor()
    {
        std::error_code error;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), error);
    }

    juce::File folder;
    GuipluginAudioProcessor processor;
};

void BM_OpenWindow (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchProcessor bench;

    // The first window decodes the pictures into the cache; this measures every later one.
    GuipluginAudioProcessorEditor (bench.processor);

    for (auto _ : state)
    {
        GuipluginAudioProcessorEditor editor (bench.processor);
        benchmark::DoNotOptimize (editor.getWidth());
    }
}

// Every window is the first: the cache is emptied, so all pictures are decoded again.
void BM_OpenWindowUncached (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchProcessor bench;

    for (auto _ : state)
    {
        juce::ImageCache::releaseUnusedImages();
        GuipluginAudioProcessorEditor editor (bench.processor);
        benchmark::DoNotOptimize (editor.getWidth());
    }
}

void BM_PaintWholeWindow (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchProcessor bench;
    GuipluginAudioProcessorEditor editor (bench.processor);
    juce::Image canvas (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        editor.paintEntireComponent (g, true);
    }
}

// The floor: the window's fill and the scaled background picture, nothing else.
void BM_PaintBackgroundOnly (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto background = juce::ImageCache::getFromMemory (EmbeddedResources::backgroundImage,
                                                             EmbeddedResources::backgroundImageSize);
    juce::Image canvas (juce::Image::ARGB, 491, 549, true);

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.fillAll (juce::Colour (0xff323e44));
        g.drawImage (background, 0, 0, 491, 549, 0, 0, 600, 670);
    }
}
} // namespace

BENCHMARK (BM_OpenWindow)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenWindowUncached)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintWholeWindow)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintBackgroundOnly)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
