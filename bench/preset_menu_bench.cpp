// Rebuilding the preset menu over a large presets folder (it happens when the window
// opens and after every save or delete), next to a bare listing of the same folder, and
// over a diamond of folder links, whose paths double with every level.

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

/** A presets folder holding a link to the first of `levels` folders, each of which holds
    one preset and two links to the next. Removed when the benchmark ends. */
class PresetDiamond : public PresetTree
{
public:
    explicit PresetDiamond (int levels) : PresetTree (0)
    {
        const juce::MemoryBlock bytes (359, true);
        const auto level = [this] (int index) { return root.getChildFile ("Levels/" + juce::String (index)); };

        for (int i = 0; i < levels; ++i)
        {
            level (i).createDirectory();
            level (i).getChildFile ("Level " + juce::String (i) + ".rcp").replaceWithData (bytes.getData(), bytes.getSize());

            if (i > 0)
                for (auto link : { "a", "b" })
                    level (i).createSymbolicLink (level (i - 1).getChildFile (link), true);
        }

        presets = root.getChildFile ("Presets");
        presets.createDirectory();
        level (0).createSymbolicLink (presets.getChildFile ("Diamond"), true);
    }

    juce::File presets;
};

void rebuildMenu (benchmark::State& state, const juce::File& presetsFolder)
{
    GuipluginAudioProcessor processor (presetsFolder);
    PresetBox box (*processor.presetManager);

    for (auto _ : state)
        box.refreshMenu();

    state.counters["items"] = box.getNumItems();
    state.SetItemsProcessed (state.iterations() * box.getNumItems());
}

void BM_PresetMenuRebuild (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const PresetTree tree ((int) state.range (0));
    rebuildMenu (state, tree.root);
}

void BM_PresetMenuRebuildDiamond (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const PresetDiamond diamond ((int) state.range (0));
    rebuildMenu (state, diamond.presets);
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

BENCHMARK (BM_PresetMenuRebuild)->Arg (500)->Arg (5000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetMenuRebuildDiamond)->Arg (16)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ListingOnly)->Arg (500)->Arg (5000)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
