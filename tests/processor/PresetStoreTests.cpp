/*
 * Exercises the preset store that the processor owns: the presets folder and default preset made
 * on first use, the file name the save dialog proposes, and savePresetInternal writing the state
 * together with its two preset properties. The fixture replaces the save dialog through
 * answerDialogWith, which returns a fixed file or a cancel and records each proposed file. A
 * successful save sets the current preset name and clears the modified flag before writing, so the
 * file holds both. After a cancelled or failed save, both properties keep or get back their
 * earlier values. The later tests cover how the default presets folder is found from HOME, and
 * what happens when there is no presets folder.
 */
#include "ProcessorTestSupport.h"

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvane::test;

namespace
{
// Reads the whole file so a test can compare it byte for byte with saveState.
juce::MemoryBlock readFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

class PresetStoreTest : public ProcessorTest
{
protected:
    ProcessorPresetManager& store() { return *processor->presetManager; }
    juce::ValueTree& state() { return processor->apvts->state; }

    /** Answers the save dialog with a fixed result and records what it proposed. */
    void answerDialogWith (std::optional<juce::File> answer)
    {
        // The override is static on ProcessorPresetManager and captures this, so the proposals
        // land in this fixture's proposedFiles.
        ProcessorPresetManager::saveDialogOverride = [this, answer] (const juce::File& proposed)
        {
            proposedFiles.add (proposed);
            return answer;
        };
    }

    // Every file the dialog was asked to propose, in the order it was asked.
    juce::Array<juce::File> proposedFiles;
};
} // namespace

TEST_F (PresetStoreTest, FirstUseCreatesTheFolderAndADefaultPresetOfTheFreshState)
{
    // The fixture's processor has already run its first-use setup on presetsFolder.
    ASSERT_TRUE (presetsFolder.isDirectory());

    const auto defaultFile = presetsFolder.getChildFile ("Default.rcp");
    ASSERT_TRUE (defaultFile.existsAsFile());
    EXPECT_EQ (readFile (defaultFile), saveState (*processor));
    // The fresh state serialises to 359 bytes, so any change to the parameters or to the preset
    // properties changes this size.
    EXPECT_EQ (readFile (defaultFile).getSize(), 359u);

    EXPECT_EQ (store().presetsFolder, presetsFolder);
    EXPECT_EQ (store().presetExtension, ".rcp");
    EXPECT_EQ (store().currentPresetId.toString(), "Current_Selected_Preset");
    EXPECT_EQ (store().presetModifiedId.toString(), "Preset_Has_Been_Modified");
    // No preset files are listed yet, even though Default.rcp exists.
    EXPECT_TRUE (store().presetFiles.isEmpty());
    EXPECT_EQ (&store().apvts, processor->apvts.get());
    EXPECT_EQ (&store().processor, processor.get());
}

TEST_F (PresetStoreTest, ExistingDefaultPresetIsNeverRewritten)
{
    const auto defaultFile = presetsFolder.getChildFile ("Default.rcp");
    ASSERT_TRUE (defaultFile.replaceWithText ("the user's own default"));

    // The old processor is reset first, so the new one runs its setup on a folder that already
    // holds Default.rcp.
    processor.reset();
    processor = makeProcessor();

    EXPECT_EQ (defaultFile.loadFileAsString(), "the user's own default");
    // The fresh state names Default as the current preset and is unmodified, whatever the file
    // holds.
    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "Default");
    EXPECT_FALSE ((bool) state()["Preset_Has_Been_Modified"]);
}

TEST_F (PresetStoreTest, FolderNamedLikeTheDefaultPresetIsLeftAlone)
{
    processor.reset();
    presetsFolder.deleteRecursively();
    // A directory takes the default preset's name, and setup must neither remove it nor fail on
    // it.
    ASSERT_TRUE (presetsFolder.getChildFile ("Default.rcp").createDirectory());

    processor = makeProcessor();

    EXPECT_TRUE (presetsFolder.getChildFile ("Default.rcp").isDirectory());
    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "Default");
    EXPECT_FALSE ((bool) state()["Preset_Has_Been_Modified"]);
}

TEST_F (PresetStoreTest, DialogProposesTheFirstFreeNewPresetName)
{
    struct Case
    {
        std::vector<const char*> files;
        std::vector<const char*> folders;
        const char* proposed;
    };

    // Each case lists the files and folders present before the proposal is asked for. The proposal
    // takes the first free name in the series base, (2), (3), so gaps are filled: with only (3)
    // present the base name is free, and with the base and (3) present, (2) is chosen. A folder
    // takes a name just as a file does.
    const Case cases[] = {
        { {}, {}, "New Preset.rcp" },
        { { "New Preset.rcp" }, {}, "New Preset(2).rcp" },
        { { "New Preset.rcp", "New Preset(2).rcp" }, {}, "New Preset(3).rcp" },
        { { "New Preset(3).rcp" }, {}, "New Preset.rcp" },
        { { "New Preset.rcp", "New Preset(3).rcp" }, {}, "New Preset(2).rcp" },
        { {}, { "New Preset.rcp" }, "New Preset(2).rcp" },
    };

    // Every dialog is cancelled, so only the proposals are checked and nothing is written.
    answerDialogWith (std::nullopt);

    for (const auto& c : cases)
    {
        // Clears the previous case's entries. The pattern also matches the numbered names.
        for (const auto& child : presetsFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "New Preset*"))
            child.deleteRecursively();

        for (auto* name : c.files)
            presetsFolder.getChildFile (name).replaceWithText ("x");

        for (auto* name : c.folders)
            presetsFolder.getChildFile (name).createDirectory();

        EXPECT_EQ (store().getProposedPresetFile(), presetsFolder.getChildFile (c.proposed)) << c.proposed;

        proposedFiles.clear();
        // An empty target makes savePresetInternal open the dialog, which must propose the same
        // file that getProposedPresetFile returned.
        store().savePresetInternal (nullptr, {});
        ASSERT_EQ (proposedFiles.size(), 1);
        EXPECT_EQ (proposedFiles[0], presetsFolder.getChildFile (c.proposed)) << c.proposed;
    }
}

TEST_F (PresetStoreTest, CancellingTheDialogChangesNothing)
{
    state().setProperty ("Current_Selected_Preset", "Before", nullptr);
    state().setProperty ("Preset_Has_Been_Modified", true, nullptr);
    // A recursive listing taken before the save, to show that the cancel neither wrote nor removed
    // anything.
    const auto filesBefore = presetsFolder.findChildFiles (juce::File::findFilesAndDirectories, true);

    answerDialogWith (std::nullopt);
    store().savePresetInternal (nullptr, {});

    EXPECT_EQ (proposedFiles.size(), 1);
    EXPECT_EQ (presetsFolder.findChildFiles (juce::File::findFilesAndDirectories, true), filesBefore);
    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "Before");
    EXPECT_TRUE ((bool) state()["Preset_Has_Been_Modified"]);
}

TEST_F (PresetStoreTest, SavingThroughTheDialogWritesTheStateWithTheNewName)
{
    const auto target = presetsFolder.getChildFile ("Crunch.rcp");
    answerDialogWith (target);
    setParameter (*processor, ParameterIDs::driveType, 1.0f);
    // The state is marked modified so the save has a flag to clear.
    state().setProperty ("Preset_Has_Been_Modified", true, nullptr);

    store().savePresetInternal (nullptr, {});

    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "Crunch");
    EXPECT_FALSE ((bool) state()["Preset_Has_Been_Modified"]);
    ASSERT_TRUE (target.existsAsFile());
    // The file equals the state after the save, which already carries the new name and the cleared
    // flag.
    EXPECT_EQ (readFile (target), saveState (*processor));

    // What the file holds restores the name and the cleared flag.
    const auto tree = juce::ValueTree::readFromData (readFile (target).getData(), readFile (target).getSize());
    EXPECT_EQ (tree["Current_Selected_Preset"].toString(), "Crunch");
    EXPECT_FALSE ((bool) tree["Preset_Has_Been_Modified"]);
}

TEST_F (PresetStoreTest, SavingOverAPresetReplacesItEntirely)
{
    const auto target = presetsFolder.getChildFile ("Old.rcp");
    // 5000 filler bytes, more than the state needs, so a write that did not truncate would leave a
    // tail and fail the comparison.
    juce::MemoryBlock junk (5000, false);
    junk.fillWith (0x5A);
    ASSERT_TRUE (target.replaceWithData (junk.getData(), junk.getSize()));

    // A non-empty target skips the dialog.
    store().savePresetInternal (nullptr, target);

    EXPECT_EQ (readFile (target), saveState (*processor));
    EXPECT_EQ (presetsFolder.findChildFiles (juce::File::findFiles, false, "*").size(), 2); // Default and Old
}

TEST_F (PresetStoreTest, NameIsTheFileNameWithoutItsLastExtension)
{
    // Only the last extension is dropped, so the name keeps its inner dot.
    store().savePresetInternal (nullptr, presetsFolder.getChildFile ("My.Preset.rcp"));
    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "My.Preset");

    // A target outside the presets folder is written as well, and its name still becomes the
    // current preset.
    const auto outside = temporary.get().getChildFile ("Elsewhere.rcp");
    store().savePresetInternal (nullptr, outside);
    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "Elsewhere");
    EXPECT_TRUE (outside.existsAsFile());
}

TEST_F (PresetStoreTest, ExcludedListenerHearsNothingOthersHearEachRealChange)
{
    // Two listeners watch the same tree, and only the one passed to savePresetInternal is to be
    // skipped.
    ChangeCounter excluded (state());
    ChangeCounter other (state());

    // Setting the flag first means the save must change both properties. The counters are then
    // cleared so that only the save's changes count.
    state().setProperty ("Preset_Has_Been_Modified", true, nullptr);
    excluded.changes.clear();
    other.changes.clear();

    store().savePresetInternal (&excluded, presetsFolder.getChildFile ("A.rcp"));

    EXPECT_TRUE (excluded.changes.isEmpty());
    // The name changes first and the flag second.
    EXPECT_EQ (other.changes, juce::StringArray ({ "Current_Selected_Preset", "Preset_Has_Been_Modified" }));

    // Saving again under the same name changes neither property: nobody is told.
    other.changes.clear();
    store().savePresetInternal (nullptr, presetsFolder.getChildFile ("A.rcp"));
    EXPECT_TRUE (other.changes.isEmpty());
    EXPECT_TRUE (excluded.changes.isEmpty());
}

TEST_F (PresetStoreTest, PresetSavedRightAfterAChangeHoldsItAndLeavesTheTimerNothingToCopy)
{
    // A host's automation moves every knob; no timer tick comes before the save.
    const std::pair<const char*, float> settings[] = {
        { ParameterIDs::highBand, -9.0f }, { ParameterIDs::lowBand, 9.0f }, { ParameterIDs::preDrive, -8.0f },
        { ParameterIDs::postGain, -24.0f }, { ParameterIDs::driveType, 1.0f }, { ParameterIDs::power, 1.0f },
        { ParameterIDs::oversampling, 1.0f },
    };

    for (const auto& [id, value] : settings)
        setParameter (*processor, id, value);

    // The flag is set so the save has to clear it.
    state().setProperty ("Preset_Has_Been_Modified", true, nullptr);
    const auto target = presetsFolder.getChildFile ("Automated.rcp");
    store().savePresetInternal (nullptr, target);

    // A second processor restores the file, which shows that the values, the name and the flag all
    // come from the saved bytes.
    auto other = makeProcessor();
    const auto bytes = readFile (target);
    other->setStateInformation (bytes.getData(), (int) bytes.getSize());

    for (const auto& [id, value] : settings)
    {
        EXPECT_NEAR (getParameter (*other, id), value, 1.0e-4f) << id;
        // Values must match exactly, so the file holds the same snapped values the first processor
        // reports.
        EXPECT_EQ (getParameter (*other, id), getParameter (*processor, id)) << id;
    }

    EXPECT_EQ (other->apvts->state["Current_Selected_Preset"].toString(), "Automated");
    EXPECT_FALSE ((bool) other->apvts->state["Preset_Has_Been_Modified"]);

    // The values reached the tree with the save, so no later copy tells the preset menu
    // of a change that the file already holds.
    ChangeCounter listener (state());
    // Runs the message loop for 700 ms so that queued timer callbacks get their turn. Any copy
    // they made into the tree would reach the listener.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    EXPECT_TRUE (listener.changes.isEmpty()) << listener.changes.joinIntoString (", ");
    EXPECT_FALSE ((bool) state()["Preset_Has_Been_Modified"]);
    // The file still matches the state, so nothing in the state moved after the save.
    EXPECT_EQ (readFile (target), saveState (*processor));
}

TEST_F (PresetStoreTest, FailedWriteKeepsTheTargetAndRestoresTheProperties)
{
    state().setProperty ("Current_Selected_Preset", "Before", nullptr);
    state().setProperty ("Preset_Has_Been_Modified", true, nullptr);

    // A plain file used below as a parent folder, so no path under it can be created.
    const auto notAFolder = temporary.get().getChildFile ("plain-file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    // A folder named like a preset, with a file inside it, which the save must neither replace nor
    // empty.
    const auto existingFolder = presetsFolder.getChildFile ("Folder.rcp");
    ASSERT_TRUE (existingFolder.getChildFile ("inside.txt").create());

    const juce::File targets[] = {
        notAFolder.getChildFile ("Unwritable.rcp"),     // parent is a regular file
        existingFolder,                                  // a folder of that name
        temporary.get().getChildFile ("missing/parent/P.rcp"),
    };

    // After each failure, the name Before and the true flag that were set before the save must be
    // back.
    for (const auto& target : targets)
    {
        ChangeCounter listener (state());
        store().savePresetInternal (nullptr, target);

        EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "Before") << target.getFullPathName();
        EXPECT_TRUE ((bool) state()["Preset_Has_Been_Modified"]) << target.getFullPathName();
    }

    EXPECT_TRUE (existingFolder.getChildFile ("inside.txt").existsAsFile());
    EXPECT_EQ (notAFolder.loadFileAsString(), "x");
    // The save creates no missing parent folders.
    EXPECT_FALSE (temporary.get().getChildFile ("missing").exists());
}

TEST_F (PresetStoreTest, InterruptedWriteKeepsTheOldPreset)
{
    const auto target = presetsFolder.getChildFile ("Keep.rcp");
    ASSERT_TRUE (target.replaceWithText ("old preset bytes"));
    state().setProperty ("Current_Selected_Preset", "Before", nullptr);

    // A file-size limit below the state's size makes the write stop part-way.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored first, so going over the limit makes the write call fail instead of
    // ending the process. The 100-byte limit lies far below the state's size, which is 359 bytes
    // when fresh.
    rlimit previousLimit {};
    getrlimit (RLIMIT_FSIZE, &previousLimit);
    rlimit small = previousLimit;
    small.rlim_cur = 100;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    store().savePresetInternal (nullptr, target);

    // Limit and handler are restored straight after the save, so later writes in the test run are
    // not cut short.
    setrlimit (RLIMIT_FSIZE, &previousLimit);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (target.loadFileAsString(), "old preset bytes");
    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "Before");
    // Only Default.rcp and Keep.rcp remain.
    EXPECT_EQ (presetsFolder.findChildFiles (juce::File::findFiles, false).size(), 2); // no temporary left behind
}

TEST_F (PresetStoreTest, MissingPropertiesAreRemovedAgainAfterAFailedWrite)
{
    processor->setStateInformation ("Morvane", 8); // a tree without the preset properties
    ASSERT_FALSE (state().hasProperty ("Current_Selected_Preset"));

    const auto notAFolder = temporary.get().getChildFile ("plain-file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    // The save fails because the parent is a plain file.
    store().savePresetInternal (nullptr, notAFolder.getChildFile ("X.rcp"));

    // Restoring here means removing both properties again, not leaving them set to the saved name
    // or flag.
    EXPECT_FALSE (state().hasProperty ("Current_Selected_Preset"));
    EXPECT_FALSE (state().hasProperty ("Preset_Has_Been_Modified"));
}

TEST_F (PresetStoreTest, DefaultFolderLiesUnderAHomeWhosePathIsTextOrThereIsNone)
{
    const auto home = temporary.get().getChildFile ("Home");
    const auto config = home.getChildFile (".config");
    const auto elsewhere = home.getChildFile ("Elsewhere");
    ASSERT_TRUE (config.createDirectory() && elsewhere.createDirectory());
    const auto settings = config.getChildFile ("user-dirs.dirs").getFullPathName().toStdString();
    // Builds the expected presets path below a given data folder.
    const auto presetsUnder = [] (const juce::File& folder) { return folder.getChildFile ("Hollowmere/Presets/Morvane/"); };

    // JUCE reads the folder from an XDG_CONFIG_HOME line of user-dirs.dirs, when it can.
    const std::string line = "XDG_CONFIG_HOME=\"$HOME/Elsewhere\"\n";
    // How user-dirs.dirs exists for a case: absent, as text, as bytes that are not text, or as a
    // named pipe.
    enum class Settings { none, text, notText, fifo };

    struct Case
    {
        std::string home;
        Settings settings;
        juce::File expected;
    };

    // Without a usable setting, the data folder is HOME/.config, and a text line moves it to
    // HOME/Elsewhere. The last two HOME paths are not text, and for them there is no presets
    // folder at all.
    const Case cases[] = {
        { home.getFullPathName().toStdString(), Settings::none, presetsUnder (config) },
        { home.getFullPathName().toStdString(), Settings::text, presetsUnder (elsewhere) },
        { home.getFullPathName().toStdString(), Settings::notText, presetsUnder (config) }, // JUCE overran a buffer on it
        { home.getFullPathName().toStdString(), Settings::fifo, presetsUnder (config) },    // JUCE would block on it
        { temporary.get().getFullPathName().toStdString() + "/Caf\xe9", Settings::none, juce::File() },
        { temporary.get().getFullPathName().toStdString() + "/\xc0\x80", Settings::none, juce::File() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "home " << c.home << ", settings " << (int) c.settings);
        ::unlink (settings.c_str());

        // The unlink above removes whatever the previous case left, file or pipe, so mkfifo and
        // the stream both start from nothing.
        if (c.settings == Settings::fifo)
        {
            ASSERT_EQ (::mkfifo (settings.c_str(), 0600), 0);
        }
        else if (c.settings != Settings::none)
        {
            // The XDG line is followed by a comment line, and that line decides whether the whole
            // file is text.
            std::ofstream (settings) << line << (c.settings == Settings::text ? "  # text\n" : "  # \xc0\x80 not text\n");
        }

        // HOME is changed only for this case and is restored when the variable goes out of scope.
        const ScopedEnvironmentVariable homeVariable ("HOME", c.home);
        // Paths are compared as strings, so an empty File matches the empty expectation.
        EXPECT_EQ (GuipluginAudioProcessor::getDefaultPresetsFolder().getFullPathName(), c.expected.getFullPathName());
    }
}

TEST_F (PresetStoreTest, WithoutAPresetsFolderNothingIsWrittenButSavingElsewhereWorks)
{
    // The empty File must not act as the root folder. The check records whether /Default.rcp
    // already existed, so it makes no assumption about it.
    const juce::File rootDefault ("/Default.rcp");
    const auto rootDefaultExisted = rootDefault.exists();

    processor.reset();
    // A processor given an empty presets folder path.
    processor = std::make_unique<GuipluginAudioProcessor> (juce::File());

    EXPECT_EQ (rootDefault.exists(), rootDefaultExisted) << "nothing below the empty path";
    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "Default");
    EXPECT_FALSE ((bool) state()["Preset_Has_Been_Modified"]);

    const auto elsewhere = temporary.get().getChildFile ("Mine.rcp");
    answerDialogWith (elsewhere);
    // With no presets folder, the dialog gets an empty proposal rather than a path at the root,
    // and the file it answers with is still written.
    store().savePresetInternal (nullptr, juce::File());

    ASSERT_EQ (proposedFiles.size(), 1);
    EXPECT_EQ (proposedFiles[0].getFullPathName(), "") << "no proposal at the root of the file system";
    EXPECT_EQ (readFile (elsewhere), saveState (*processor));
}

TEST_F (PresetStoreTest, ADialogAnswerWhosePathIsNotTextIsRefusedLikeACancel)
{
    state().setProperty ("Current_Selected_Preset", "Before", nullptr);
    const auto target = presetsFolder.getFullPathName().toStdString() + "/\xc0\x80 Mine.rcp";
    // fileWithPathBytes builds the file from raw path bytes that are not text.
    answerDialogWith (fileWithPathBytes (target));

    store().savePresetInternal (nullptr, juce::File());

    // access looks up the raw bytes directly, showing that no file was created under them.
    EXPECT_NE (::access (target.c_str(), F_OK), 0);
    EXPECT_EQ (state()["Current_Selected_Preset"].toString(), "Before");
}
