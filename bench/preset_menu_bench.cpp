// Rebuilding the preset menu over a large presets folder (it happens when the window
// opens and after every save or delete), next to a bare listing of the same folder.

#include "editor/PresetBox.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace
{
/** A presets folder of `count` presets: most at the top, a tenth spread over ten
    sub-folders, as a user's collection grows. Removed when the benchmark ends. */
class PresetTree
{
public:
    explicit PresetTree (int count)
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("morvane-menu-bench-", "", false))
    {
        root.createDirectory();
        const juce::MemoryBlock bytes (359, true);

        for (int i = 0; i < count; ++i)
        {
            const auto folder = i % 10 == 0 ? root.getChildFile ("Bank " + juce::String (i % 100 / 10)) : root;
            folder.createDirectory();
            folder.getChildFile ("Preset " + juce::String (i) + ".rcp").replaceWithData (bytes.getData(), bytes.getSize());
        }
    }

    ~PresetTree()
    {
        std::error_code error;
        std::filesystem::remove_all (root.getFullPathName().toStdString(), error);
    }

    const juce::File root;
};

void BM_PresetMenuRebuild (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const PresetTree tree ((int) state.range (0));
    GuipluginAudioProcessor processor (tree.root);
    PresetBox box (*processor.presetManager);

    for (auto _ : state)
        box.refreshMenu();

    state.counters["items"] = box.getNumItems();
    state.SetItemsProcessed (state.iterations() * box.getNumItems());
}

// The floor: listing the same folders, with no menu, sorting or list kept.
void BM_ListingOnly (benchmark::State& state)
{
    const PresetTree tree ((int) state.range (0));

    for (auto _ : state)
    {
        int entries = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (tree.root, true, "*", juce::File::findFilesAndDirectories))
            entries += entry.isDirectory() ? 0 : 1;

        benchmark::DoNotOptimize (entries);
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}
} // namespace

BENCHMARK (BM_PresetMenuRebuild)->Arg (500)->Arg (5000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ListingOnly)->Arg (500)->Arg (5000)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
