// Preset folders as users and other tools leave them: missing, replaced by a file, huge,
// deep, with non-ASCII names, empty or garbage preset files and link loops. The menu
// must build, loading must never take in anything broken, and no file may be lost.

#include "HostileTestSupport.h"
#include "editor/PresetBox.h"

#include <gtest/gtest.h>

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
    void choose (int index)
    {
        box->setSelectedItemIndex (index, juce::dontSendNotification);
        box->loadSelectedPreset();
    }

    int indexOf (const juce::File& file) const { return processor->presetManager->presetFiles.indexOf (file); }

    /** The menu and the store's list agree, and every listed file is a real entry. */
    void expectMenuMatchesFiles() const
    {
        const auto& files = processor->presetManager->presetFiles;
        ASSERT_EQ (box->getNumItems(), files.size());

        for (int i = 0; i < files.size(); ++i)
        {
            EXPECT_EQ (box->getItemId (i), i + 1);
            EXPECT_EQ (box->getItemText (i), files[i].getFileNameWithoutExtension());
        }
    }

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
} // namespace morvane::hostile
