// Rebuilding the preset menu over a large presets folder (it happens when the window
// opens and after every save or delete), next to a bare listing of the same folder; over
// a diamond of folder links, whose paths double with every level; and over trees no
// preset collection looks like (a long chain of folders, a link to a huge folder), whose
// rebuild must stay bounded.

#include "editor/PresetBox.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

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

/** Plain folders made once per run, however often the benchmarks using them repeat, and
    removed at exit: the big ones take seconds to make. */
class FolderTreeCache
{
public:
    ~FolderTreeCache()
    {
        std::error_code error;

        for (const auto& root : roots)
            std::filesystem::remove_all (root, error);
    }

    /** A presets folder holding a chain of `levels` folders with 30 sub-folders at each
        level (29 empty and the one the chain goes on in). One-character names keep the
        deepest paths of the longest chain within PATH_MAX. */
    const juce::File& deepTree (int levels)
    {
        return make ("deep-" + std::to_string (levels), [levels] (const std::filesystem::path& presets)
        {
            auto level = presets;

            for (int i = 0; i < levels; ++i)
            {
                for (const auto c : std::string ("abcdefghijklmnopqrstuvwxyzABC"))
                    std::filesystem::create_directory (level / std::string (1, c));

                level /= "0";
                std::filesystem::create_directory (level);
            }
        });
    }

    /** A presets folder holding a link to a folder of `count` sub-folders, each holding
        the given files: a link to a large part of the file system. */
    const juce::File& wideTree (int count, std::vector<std::string> files)
    {
        return make ("wide-" + std::to_string (count) + "-" + files.front(), [count, files] (const std::filesystem::path& presets)
        {
            const auto elsewhere = presets.parent_path() / "elsewhere";
            std::filesystem::create_directory (elsewhere);

            for (int i = 0; i < count; ++i)
            {
                const auto folder = elsewhere / std::to_string (i);
                std::filesystem::create_directory (folder);

                for (const auto& name : files)
                    std::ofstream (folder / name).put ('x');
            }

            std::filesystem::create_directory_symlink (elsewhere, presets / "Link");
        });
    }

private:
    template <typename Make>
    const juce::File& make (const std::string& key, Make&& makeTree)
    {
        auto& presets = trees[key];

        if (presets == juce::File())
        {
            const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("morvane-menu-bench-", "", false);
            roots.push_back (root.getFullPathName().toStdString());
            presets = root.getChildFile ("P");
            presets.createDirectory();
            makeTree (std::filesystem::path (presets.getFullPathName().toStdString()));
        }

        return presets;
    }

    std::map<std::string, juce::File> trees;
    std::vector<std::string> roots;
};

FolderTreeCache& folderTrees()
{
    static FolderTreeCache cache;
    return cache;
}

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

void BM_PresetMenuRebuildDeep (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    rebuildMenu (state, folderTrees().deepTree ((int) state.range (0)));
}

// Four files per folder that are no presets.
void BM_PresetMenuRebuildWide (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    rebuildMenu (state, folderTrees().wideTree ((int) state.range (0), { "a.txt", "b.wav", "c.json", "d" }));
}

// Ten presets per folder: the walk runs into its limit on names with every one a preset,
// the most a rebuild can cost.
void BM_PresetMenuRebuildAtTheLimits (benchmark::State& state)
{
    std::vector<std::string> presets;

    for (int i = 0; i < 10; ++i)
        presets.push_back ("Preset " + std::to_string (i) + ".rcp");

    juce::ScopedJuceInitialiser_GUI juce;
    rebuildMenu (state, folderTrees().wideTree ((int) state.range (0), presets));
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
BENCHMARK (BM_PresetMenuRebuildDeep)->Arg (300)->Arg (1966)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetMenuRebuildWide)->Arg (30000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetMenuRebuildAtTheLimits)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ListingOnly)->Arg (500)->Arg (5000)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
