// Preset folders as users and other tools leave them: missing, replaced by a file, huge,
// deep, with non-ASCII names, empty or garbage preset files, link loops, names that are
// not UTF-8, FIFOs, devices and diamonds of links. The menu must build, loading must never
// take in anything broken or hang, and no file may be lost.

#include "HostileTestSupport.h"
#include "editor/PluginEditor.h"
#include "editor/PresetBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace morvane::hostile
{
namespace
{
juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Paths as bytes, for names that JUCE cannot hold. */
std::string rawPath (const juce::File& folder, const std::string& name)
{
    return folder.getFullPathName().toStdString() + "/" + name;
}

class HostilePresetFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A missing file would otherwise open a modal dialog and hang the run.
        PresetBox::openDialogOverride = [this] (const juce::File&)
        {
            ++dialogsOpened;
            return std::optional<juce::File>();
        };
    }

    void TearDown() override
    {
        box.reset();
        processor.reset();
        PresetBox::openDialogOverride = nullptr;
    }

    void open (const juce::File& presetsFolder)
    {
        processor = makeProcessor (presetsFolder);
        box = std::make_unique<PresetBox> (*processor->presetManager);
    }

    /** The state bytes of this processor with "predrive" at the given value. */
    juce::MemoryBlock stateWithPreDrive (float value)
    {
        auto scratch = makeProcessor (scratchFolder.get());
        setParameter (*scratch, "predrive", value);
        scratch->apvts->copyState(); // copies the parameter values into the state tree now
        return saveState (*scratch);
    }

    float preDrive() const { return processor->apvts->getRawParameterValue ("predrive")->load(); }

    /** Chooses a menu item as a user does: the selection, then the box's change handler. */
    static void choose (PresetBox& menu, int index)
    {
        menu.setSelectedItemIndex (index, juce::dontSendNotification);
        menu.loadSelectedPreset();
    }

    void choose (int index) { choose (*box, index); }

    int indexOf (const juce::File& file) const { return processor->presetManager->presetFiles.indexOf (file); }

    /** The menu and the store's list agree, and every listed file is a real entry. */
    void expectMenuMatchesFiles (const PresetBox& menu) const
    {
        const auto& files = processor->presetManager->presetFiles;
        ASSERT_EQ (menu.getNumItems(), files.size());

        for (int i = 0; i < files.size(); ++i)
        {
            EXPECT_EQ (menu.getItemId (i), i + 1);
            EXPECT_EQ (menu.getItemText (i), files[i].getFileNameWithoutExtension());
        }
    }

    void expectMenuMatchesFiles() const { expectMenuMatchesFiles (*box); }

    void expectParametersInRange() const
    {
        for (auto* parameter : processor->getParameters())
        {
            const auto value = parameter->getValue();
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->getName (64);
        }
    }

    TemporaryFolder temporary;
    TemporaryFolder scratchFolder;
    std::unique_ptr<GuipluginAudioProcessor> processor;
    std::unique_ptr<PresetBox> box;
    int dialogsOpened = 0;
};
} // namespace

TEST_F (HostilePresetFolders, AFolderDeletedBehindTheMenuGivesAnEmptyMenu)
{
    const auto folder = temporary.get().getChildFile ("Presets");
    open (folder);
    ASSERT_TRUE (folder.getChildFile ("Default.rcp").existsAsFile());

    ASSERT_TRUE (folder.deleteRecursively());
    box->refreshMenu();

    EXPECT_EQ (box->getNumItems(), 0);
    EXPECT_TRUE (processor->presetManager->presetFiles.isEmpty());

    // Saving into the vanished folder fails silently.
    processor->presetManager->savePresetInternal (nullptr, folder.getChildFile ("Mine.rcp"));
    EXPECT_FALSE (folder.getChildFile ("Mine.rcp").exists());
}

TEST_F (HostilePresetFolders, AFileWhereTheFolderShouldBeIsLeftAlone)
{
    for (const auto* path : { "Presets", "Blocked/Presets" })
    {
        SCOPED_TRACE (path);
        const auto blocker = temporary.get().getChildFile (juce::String (path).upToFirstOccurrenceOf ("/", false, false));
        ASSERT_TRUE (blocker.replaceWithText ("someone's notes"));

        open (temporary.get().getChildFile (path));

        EXPECT_EQ (box->getNumItems(), 0);
        EXPECT_TRUE (blocker.existsAsFile());
        EXPECT_EQ (blocker.loadFileAsString(), "someone's notes");

        box.reset();
        processor.reset();
        ASSERT_TRUE (blocker.deleteFile());
    }
}

TEST_F (HostilePresetFolders, ThousandsOfPresetsAndADeepTreeAreAllListedAndNoneIsLost)
{
    constexpr int flatCount = 5000;
    constexpr int depth = 100;
    const auto folder = temporary.get().getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());

    const auto common = stateWithPreDrive (-1.0f);

    for (int i = 0; i < flatCount; ++i)
        ASSERT_TRUE (folder.getChildFile ("Preset " + juce::String (i) + ".rcp").replaceWithData (common.getData(), common.getSize()));

    auto level = folder;

    for (int d = 0; d < depth; ++d)
    {
        level = level.getChildFile ("Level " + juce::String (d));
        ASSERT_TRUE (level.createDirectory());
        ASSERT_TRUE (level.getChildFile ("Deep " + juce::String (d) + ".rcp").replaceWithData (common.getData(), common.getSize()));
    }

    const auto deepest = level.getChildFile ("Deep " + juce::String (depth - 1) + ".rcp");
    const auto special = stateWithPreDrive (-7.5f);
    ASSERT_TRUE (deepest.replaceWithData (special.getData(), special.getSize()));
    ASSERT_TRUE (level.getChildFile ("notes.txt").replaceWithText ("not a preset"));

    open (folder);

    // Every preset, plus the "Default" the store wrote.
    EXPECT_EQ (box->getNumItems(), flatCount + depth + 1);
    expectMenuMatchesFiles();

    const auto index = indexOf (deepest);
    ASSERT_GE (index, 0);
    choose (index);
    EXPECT_FLOAT_EQ (preDrive(), -7.5f);

    // Saving one more preset and rebuilding loses nothing.
    processor->presetManager->savePresetInternal (nullptr, folder.getChildFile ("One More.rcp"));
    box->refreshMenu();
    EXPECT_EQ (box->getNumItems(), flatCount + depth + 2);

    const auto listed = folder.findChildFiles (juce::File::findFiles, true, "*.rcp");
    EXPECT_EQ (listed.size(), flatCount + depth + 2);

    for (const auto& file : listed)
    {
        if (file != deepest && file.getFileName() != "Default.rcp" && file.getFileName() != "One More.rcp")
        {
            ASSERT_EQ (file.getSize(), (juce::int64) common.getSize()) << file.getFullPathName();
        }
    }
}

TEST_F (HostilePresetFolders, NonAsciiNamesAreListedAndLoad)
{
    const auto folder = temporary.get().getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());

    const std::vector<std::pair<juce::String, float>> presets {
        { juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac")), -2.0f },
        { juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8 Lead")), -3.0f },
        { juce::String (juce::CharPointer_UTF8 ("\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac")), -4.0f },
    };

    for (const auto& [name, value] : presets)
    {
        const auto bytes = stateWithPreDrive (value);
        ASSERT_TRUE (folder.getChildFile (name + ".rcp").replaceWithData (bytes.getData(), bytes.getSize()));
    }

    open (folder);
    expectMenuMatchesFiles();

    for (const auto& [name, value] : presets)
    {
        SCOPED_TRACE (name);
        const auto index = indexOf (folder.getChildFile (name + ".rcp"));
        ASSERT_GE (index, 0);
        EXPECT_EQ (box->getItemText (index), name);

        choose (index);
        EXPECT_FLOAT_EQ (preDrive(), value);
    }
}

TEST_F (HostilePresetFolders, EmptyAndGarbagePresetFilesLoadNothingBrokenAndStay)
{
    const auto folder = temporary.get().getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());

    const auto empty = folder.getChildFile ("Empty.rcp");
    ASSERT_TRUE (empty.create());

    // 5 MB of noise that begins like a tree type, so the reader goes a long way in.
    juce::MemoryBlock noise (5 * 1024 * 1024);
    juce::Random (17).fillBitsRandomly (noise.getData(), noise.getSize());
    static_cast<char*> (noise.getData())[0] = 'M';
    const auto garbage = folder.getChildFile ("Garbage.rcp");
    ASSERT_TRUE (garbage.replaceWithData (noise.getData(), noise.getSize()));

    open (folder);
    setParameter (*processor, "predrive", -6.0f);

    choose (indexOf (empty));
    EXPECT_FLOAT_EQ (preDrive(), -6.0f);

    choose (indexOf (garbage));
    expectParametersInRange();

    // Whatever the noise held, the instance still saves a state that restores.
    const auto saved = saveState (*processor);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    expectParametersInRange();

    EXPECT_EQ (empty.getSize(), 0);
    juce::MemoryBlock after;
    ASSERT_TRUE (garbage.loadFileAsData (after));
    EXPECT_EQ (after, noise);
    EXPECT_EQ (dialogsOpened, 0);
}

TEST_F (HostilePresetFolders, LinkLoopsEndTheRebuildAndBrokenLinksAskForAFile)
{
    const auto folder = temporary.get().getChildFile ("Presets");
    const auto inner = folder.getChildFile ("Inner");
    ASSERT_TRUE (inner.createDirectory());

    const auto bytes = stateWithPreDrive (-5.0f);
    ASSERT_TRUE (inner.getChildFile ("Real.rcp").replaceWithData (bytes.getData(), bytes.getSize()));

    // A link to an enclosing folder, a link to itself's folder, and a link to nothing.
    ASSERT_EQ (::symlink (folder.getFullPathName().toRawUTF8(), inner.getChildFile ("Up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (inner.getFullPathName().toRawUTF8(), inner.getChildFile ("Here").getFullPathName().toRawUTF8()), 0);
    const auto broken = folder.getChildFile ("Broken.rcp");
    ASSERT_EQ (::symlink (folder.getChildFile ("Nowhere.rcp").getFullPathName().toRawUTF8(), broken.getFullPathName().toRawUTF8()), 0);

    open (folder);
    expectMenuMatchesFiles();

    const auto real = indexOf (inner.getChildFile ("Real.rcp"));
    ASSERT_GE (real, 0);
    choose (real);
    EXPECT_FLOAT_EQ (preDrive(), -5.0f);

    const auto brokenIndex = indexOf (broken);
    ASSERT_GE (brokenIndex, 0);
    choose (brokenIndex);
    EXPECT_EQ (dialogsOpened, 1);
    EXPECT_FLOAT_EQ (preDrive(), -5.0f);
}

TEST_F (HostilePresetFolders, TheWindowOpensOverAHostileFolderAndEveryListedPresetLoadsOrIsRefused)
{
    const auto folder = temporary.get().getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());

    // Each preset sets "predrive" to a value of its own when it loads.
    enum class Make { preset, folderHoldingAPreset, fifo, linkToADevice, presetPaddedTo, presetThenFifo, presetThenDevice };

    struct Case
    {
        const char* name; // bytes
        Make make;
        float preDrive;
        bool listed, loads;
        juce::int64 paddedSize = 0;
    };

    constexpr auto cap = UntrustedFiles::maxFileBytes;
    const auto presetSize = (juce::int64) stateWithPreDrive (0.0f).getSize();

    const Case cases[] = {
        { "\xc0 Lead.rcp", Make::preset, -1.0f, false, false },        // Latin-1 A grave: overran its text's buffer
        { "Caf\xe9.rcp", Make::preset, -1.5f, false, false },            // Latin-1 e acute
        { "\xc0\x80 Nul.rcp", Make::preset, -2.0f, false, false },      // an overlong NUL: garbled the text
        { "\xed\xa0\x80 Half.rcp", Make::preset, -2.5f, false, false }, // half of a UTF-16 pair
        { "Bank \xff", Make::folderHoldingAPreset, -3.0f, false, false },
        { "Pipe.rcp", Make::fifo, 0.0f, false, false },                  // hung the message thread
        { "Zero.rcp", Make::linkToADevice, 0.0f, false, false },         // read until memory ran out
        { "Huge.rcp", Make::presetPaddedTo, -3.5f, true, false, (4LL << 30) + presetSize }, // its size wrapped to the preset's
        { "At Cap.rcp", Make::presetPaddedTo, -3.75f, true, true, cap },
        { "Over Cap.rcp", Make::presetPaddedTo, -3.25f, true, false, cap + 1 },
        { "Became Pipe.rcp", Make::presetThenFifo, -4.0f, true, false }, // turned into these after the menu was built
        { "Became Zero.rcp", Make::presetThenDevice, -4.5f, true, false },
        { "Fine.rcp", Make::preset, -5.0f, true, true },
    };

    for (const auto& c : cases)
    {
        const auto path = rawPath (folder, c.name);

        switch (c.make)
        {
            case Make::preset:
            case Make::presetThenFifo:
            case Make::presetThenDevice:
                ASSERT_TRUE (test::writeBytesAtPath (path, stateWithPreDrive (c.preDrive))) << c.name;
                break;
            case Make::folderHoldingAPreset:
                ASSERT_EQ (::mkdir (path.c_str(), 0700), 0);
                ASSERT_TRUE (test::writeBytesAtPath (path + "/Inside.rcp", stateWithPreDrive (c.preDrive)));
                break;
            case Make::fifo:
                ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);
                break;
            case Make::linkToADevice:
                ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0);
                break;
            case Make::presetPaddedTo:
                ASSERT_TRUE (test::writeBytesAtPath (path, stateWithPreDrive (c.preDrive)));
                ASSERT_EQ (::truncate (path.c_str(), (off_t) c.paddedSize), 0); // sparse
                break;
        }
    }

    // A diamond: each level holds a preset and two links to the next level, so the paths
    // through it double with every level; each real folder must be entered once.
    constexpr int levels = 24;
    const auto levelFolder = [this] (int level) { return temporary.get().getChildFile ("Levels/" + juce::String (level)); };
    const auto levelPreset = stateWithPreDrive (-6.0f);

    for (int level = 0; level < levels; ++level)
    {
        ASSERT_TRUE (levelFolder (level).createDirectory());
        ASSERT_TRUE (levelFolder (level).getChildFile ("Level " + juce::String (level) + ".rcp")
                         .replaceWithData (levelPreset.getData(), levelPreset.getSize()));

        if (level > 0)
        {
            for (auto link : { "a", "b" })
                ASSERT_TRUE (levelFolder (level).createSymbolicLink (levelFolder (level - 1).getChildFile (link), true));
        }
    }

    ASSERT_TRUE (levelFolder (0).createSymbolicLink (folder.getChildFile ("Diamond"), true));

    // The window as a host opens it; it builds the menu over the folder at once.
    processor = makeProcessor (folder);
    std::unique_ptr<juce::AudioProcessorEditor> window (processor->createEditorIfNeeded());
    auto& menu = dynamic_cast<GuipluginAudioProcessorEditor&> (*window).presetBox;

    for (const auto& c : cases)
    {
        const auto path = rawPath (folder, c.name);

        if (c.make == Make::presetThenFifo)
        {
            ASSERT_TRUE (::unlink (path.c_str()) == 0 && ::mkfifo (path.c_str(), 0600) == 0);
        }
        else if (c.make == Make::presetThenDevice)
        {
            ASSERT_TRUE (::unlink (path.c_str()) == 0 && ::symlink ("/dev/zero", path.c_str()) == 0);
        }
    }

    std::vector<juce::String> expectedItems { "Default" };
    std::map<juce::String, float> expectedPreDrive { { "Default", 0.0f } };

    for (const auto& c : cases)
    {
        if (c.listed)
            expectedItems.push_back (juce::String (c.name).upToLastOccurrenceOf (".", false, false));
        if (c.loads)
            expectedPreDrive[expectedItems.back()] = c.preDrive;
    }

    for (int level = 0; level < levels; ++level)
    {
        expectedItems.push_back ("Level " + juce::String (level));
        expectedPreDrive[expectedItems.back()] = -6.0f;
    }

    std::vector<juce::String> items;
    for (int i = 0; i < menu.getNumItems(); ++i)
        items.push_back (menu.getItemText (i));

    std::sort (items.begin(), items.end());
    std::sort (expectedItems.begin(), expectedItems.end());
    EXPECT_EQ (items, expectedItems);
    expectMenuMatchesFiles (menu);

    // Every item loads its preset, or is refused and leaves the state as it was.
    constexpr float untouched = -9.0f;

    for (int i = 0; i < menu.getNumItems(); ++i)
    {
        const auto text = menu.getItemText (i);
        setParameter (*processor, "predrive", untouched);
        choose (menu, i);

        const auto expected = expectedPreDrive.find (text);
        EXPECT_FLOAT_EQ (preDrive(), expected != expectedPreDrive.end() ? expected->second : untouched) << text;
    }

    EXPECT_EQ (dialogsOpened, 0);
    window.reset();
}

// Trees nobody keeps presets in, reached through a link from the presets folder: a huge
// folder, a great many folders, a long chain, and the folder that holds the presets folder.
// Small trees meet lowered limits; the real limits meet what can be built quickly, and a
// real collection of 10,000 presets lists in full. Items beyond a limit are left out, the
// menu says so, and every item that is listed stands for its file and loads it.
TEST_F (HostilePresetFolders, ARebuildStopsAtItsLimitsAndSaysTheListWasCutShort)
{
    enum class Tree { manyPresets, manyFolders, chain, ancestor, presetsOnly };

    struct Case
    {
        const char* name;
        Tree tree;
        int size; // presets, folders or chain levels
        PresetBox::ListingLimits limits;
        int expectedItems; // "Default" included
        bool cutShort;
    };

    const PresetBox::ListingLimits real;

    const Case cases[] = {
        // Names: "Default.rcp" and the link, then 28 of the presets behind it.
        { "huge folder", Tree::manyPresets, 50, { 30, real.folders, real.depth }, 29, true },
        // Folders: the presets folder, the one linked to, then 18 of its 50 (one preset each).
        { "many folders", Tree::manyFolders, 50, { real.names, 20, real.depth }, 19, true },
        // Depth: the chain's first five levels, one preset each.
        { "long chain", Tree::chain, 20, { real.names, real.folders, 5 }, 6, true },
        // The presets folder, the tree holding it (reached through the link), 18 of its folders.
        { "link to an ancestor", Tree::ancestor, 50, { real.names, 20, real.depth }, 19, true },
        { "chain past the real depth", Tree::chain, real.depth + 12, real, real.depth + 1, true },
        { "ten thousand presets", Tree::presetsOnly, 10000, real, 10001, false },
    };

    constexpr float values[] { -1.0f, -2.0f, -3.0f, -4.0f };
    std::vector<juce::MemoryBlock> states;

    for (const auto value : values)
        states.push_back (stateWithPreDrive (value));

    // Preset i holds values[i % 4]; its name says i.
    const auto writePreset = [&] (const juce::File& folder, int i)
    {
        const auto& bytes = states[(size_t) i % states.size()];
        return folder.getChildFile ("P" + juce::String (i) + ".rcp").replaceWithData (bytes.getData(), bytes.getSize());
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto root = temporary.get().getChildFile (c.name);
        const auto folder = root.getChildFile ("Presets");
        const auto elsewhere = c.tree == Tree::ancestor ? root : root.getChildFile ("Elsewhere");
        ASSERT_TRUE (folder.createDirectory() && elsewhere.createDirectory());

        switch (c.tree)
        {
            case Tree::manyPresets:
            case Tree::presetsOnly:
                for (int i = 0; i < c.size; ++i)
                    ASSERT_TRUE (writePreset (c.tree == Tree::presetsOnly ? folder : elsewhere, i));
                break;
            case Tree::manyFolders:
            case Tree::ancestor:
                for (int i = 0; i < c.size; ++i)
                {
                    const auto sub = elsewhere.getChildFile ("F" + juce::String (i));
                    ASSERT_TRUE (sub.createDirectory() && writePreset (sub, i));
                }
                break;
            case Tree::chain:
            {
                auto level = elsewhere;

                for (int i = 0; i < c.size; ++i)
                {
                    ASSERT_TRUE (writePreset (level, i));
                    level = level.getChildFile ("C");
                    ASSERT_TRUE (level.createDirectory());
                }
                break;
            }
        }

        if (c.tree != Tree::presetsOnly)
        {
            ASSERT_TRUE (elsewhere.createSymbolicLink (folder.getChildFile ("Link"), true));
        }

        open (folder);
        box->listingLimits = c.limits;
        box->refreshMenu();

        EXPECT_EQ (box->getNumItems(), c.expectedItems);
        expectMenuMatchesFiles();

        // The last line of the menu says whether anything was left out.
        juce::PopupMenu::Item last;
        for (juce::PopupMenu::MenuItemIterator it (*box->getRootMenu(), false); it.next();)
            last = it.getItem();

        const auto saysCutShort = last.isSectionHeader && last.text == PresetBox::listCutShortText && last.itemID == 0;
        EXPECT_EQ (saysCutShort, c.cutShort);

        // Every item (a sample of the largest menu) loads its own file.
        const auto& files = processor->presetManager->presetFiles;
        const auto step = files.size() > 100 ? 97 : 1;

        for (int i = 0; i < files.size(); i += step)
        {
            const auto name = files[i].getFileNameWithoutExtension();
            const auto expected = name == "Default" ? 0.0f : values[name.substring (1).getIntValue() % 4];
            setParameter (*processor, "predrive", -9.0f);
            choose (i);
            ASSERT_FLOAT_EQ (preDrive(), expected) << name;
        }

        box.reset();
        processor.reset();
    }

    EXPECT_EQ (dialogsOpened, 0);
}

// Where neither zenity nor kdialog is installed, the preset dialogs are JUCE's own file
// browser, which lists the folder with JUCE's directory iterator and starts from the home
// folder: both make text from bytes, and the build mends them to skip what is not UTF-8.
TEST (HostileFileBrowser, ListsOnlyNamesThatAreTextAndTakesNoHomeThatIsNot)
{
    TemporaryFolder folder;
    const auto bytes = juce::MemoryBlock ("x", 1);
    ASSERT_TRUE (test::writeBytesAtPath (rawPath (folder.get(), "Kept.rcp"), bytes));
    ASSERT_TRUE (test::writeBytesAtPath (rawPath (folder.get(), "\xc0 Latin-1.rcp"), bytes));
    ASSERT_TRUE (test::writeBytesAtPath (rawPath (folder.get(), "overlong \xc0\xaf.rcp"), bytes));
    ASSERT_EQ (mkdir (rawPath (folder.get(), "Bank \xff").c_str(), 0700), 0);

    juce::TimeSliceThread thread ("file browser listing");
    thread.startThread();
    juce::DirectoryContentsList list (nullptr, thread);
    list.setDirectory (folder.get(), true, true);

    for (int wait = 0; list.isStillLoading() && wait < 1000; ++wait)
        juce::Thread::sleep (5);

    ASSERT_FALSE (list.isStillLoading());
    std::vector<juce::String> names;

    for (int i = 0; i < list.getNumFiles(); ++i)
        names.push_back (list.getFile (i).getFileName());

    EXPECT_EQ (names, std::vector<juce::String> { "Kept.rcp" });
    thread.stopThread (1000);

    const test::ScopedEnvironmentVariable home ("HOME", "/tmp/home \xe9");
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), juce::File());
}
} // namespace morvane::hostile
