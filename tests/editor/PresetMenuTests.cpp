/*
 * Tests the preset menu box and its four button actions against a processor fixture that has a
 * presets folder on disk. A global environment replaces both file dialogs with failing stubs, and
 * the fixture swaps in scripted answers for the tests that need them. Each test writes preset
 * files, builds the box, drives it through selections, refreshes or button actions, then lets
 * queued messages run before checking the box text, the selection, the stored tree properties and
 * the parameters. The expected menu order, stepping wraps and load results all come from these
 * checks.
 */
#include "EditorTestSupport.h"

#include "editor/PresetBox.h"
#include "editor/PresetButtonActions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

using namespace morvane::test;

namespace
{
/** No test of this suite may ever wait on a real file dialog: unless a test answers a
    dialog itself, any dialog counts as a failure and is cancelled. */
class NoRealDialogs : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Any open dialog a test did not script adds a failure and answers as a cancel, so the
        // test goes on instead of blocking.
        PresetBox::openDialogOverride = [] (const juce::File&) -> std::optional<juce::File>
        {
            ADD_FAILURE() << "unexpected open dialog";
            return std::nullopt;
        };

        // The same rule applies to the save dialog, which belongs to the preset manager rather
        // than to the box.
        ProcessorPresetManager::saveDialogOverride = [] (const juce::File&) -> std::optional<juce::File>
        {
            ADD_FAILURE() << "unexpected save dialog";
            return std::nullopt;
        };
    }
};

// Registered during static initialisation, before the tests run, so SetUp installs the stubs ahead
// of every test; googletest owns the environment object, and the pointer is kept only so the call
// runs.
[[maybe_unused]] auto* const noRealDialogs = ::testing::AddGlobalTestEnvironment (new NoRealDialogs);

// Returns the flat item texts in item-index order, which across sub-menus is the depth-first order
// of the menu.
std::vector<juce::String> itemTexts (const juce::ComboBox& box)
{
    std::vector<juce::String> texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.push_back (box.getItemText (i));
    return texts;
}

// Turns a brace list of C strings into juce::Strings so a whole expected list can be compared with
// one EXPECT_EQ.
std::vector<juce::String> names (std::initializer_list<const char*> list)
{
    return { list.begin(), list.end() };
}
} // namespace

// Fixture shared by both suites: a processor with a presets folder and a box built on demand over
// its preset manager.
struct PresetMenuTest : public ::testing::Test
{
    ProcessorWithPresets fixture;
    std::unique_ptr<PresetBox> box;

    // Answers of the dialogs, for the tests that expect one.
    int openDialogCalls = 0;
    juce::File openDialogFolder;
    std::optional<juce::File> openDialogAnswer;
    std::optional<juce::File> saveDialogAnswer;
    // Captured when the fixture is constructed, so these hold the failing stubs of NoRealDialogs
    // rather than any answers set by a test.
    PresetBox::OpenDialog previousOpenDialog = PresetBox::openDialogOverride;
    ProcessorPresetManager::SaveDialog previousSaveDialog = ProcessorPresetManager::saveDialogOverride;

    // The box is destroyed first, then the captured stubs are put back, so the next test again
    // sees failing dialogs rather than lambdas that capture this destroyed fixture.
    ~PresetMenuTest() override
    {
        box.reset();
        PresetBox::openDialogOverride = previousOpenDialog;
        ProcessorPresetManager::saveDialogOverride = previousSaveDialog;
    }

    // Opt-in scripted dialogs: each open call is counted and records the folder it was given, and
    // both answer with whatever the test has stored by then, which lets one test change answers
    // between choices.
    void answerDialogs()
    {
        PresetBox::openDialogOverride = [this] (const juce::File& folder)
        {
            ++openDialogCalls;
            openDialogFolder = folder;
            return openDialogAnswer;
        };

        ProcessorPresetManager::saveDialogOverride = [this] (const juce::File&) { return saveDialogAnswer; };
    }

    // Most tests start without the Default preset so the menu holds only the files they write.
    void removeDefaultPreset() const
    {
        fixture.presetsFolder.getChildFile ("Default.rcp").deleteFile();
    }

    // Settling after construction lets any asynchronous load or refresh the new box posts arrive
    // before the test looks at it.
    PresetBox& makeBox()
    {
        box = std::make_unique<PresetBox> (*fixture.processor->presetManager);
        settle();
        return *box;
    }

    /** Lets pending asynchronous notifications (and so loads) arrive. */
    static void settle() { deliverPendingMessages(); }

    // Returns 0 when no item has the text; real item ids start at 1, as itemsAndFilesAreInStep
    // requires.
    int idOf (const juce::String& text) const
    {
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText (i) == text)
                return box->getItemId (i);
        return 0;
    }

    /** Chooses an item the way the popup does: selection with an asynchronous change. */
    void choose (const juce::String& text)
    {
        // Asynchronous notification copies how a popup choice reaches the box; settle then
        // delivers the change and so the load.
        box->setSelectedId (idOf (text), juce::sendNotificationAsync);
        settle();
    }

    // True only when item i has id i + 1 and shows the name without extension of presetFiles[i];
    // for files A and C this means ids 1 and 2 with texts A and C.
    bool itemsAndFilesAreInStep() const
    {
        const auto& files = fixture.processor->presetManager->presetFiles;
        if (files.size() != box->getNumItems())
            return false;

        for (int i = 0; i < files.size(); ++i)
            if (box->getItemId (i) != i + 1 || files[i].getFileNameWithoutExtension() != box->getItemText (i))
                return false;

        return true;
    }

    float preDrive() const { return fixture.parameterValue ("predrive"); }

    /** Moves a knob and waits until the state tree has it and the box shows the marker. */
    void modifyState (float newPreDrive)
    {
        fixture.setParameter ("predrive", newPreDrive);
        // The asterisk is the modified marker, so waiting on it proves the change reached the
        // state tree and the box reacted.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return box->getText().endsWith ("*"); }));
    }
};

//==============================================================================
// Building the menu.

TEST_F (PresetMenuTest, SortsPresetsByFullPathIgnoringCase)
{
    // Default is removed so each case lists only its own files.
    removeDefaultPreset();
    makeBox();

    struct Case { std::vector<juce::String> files, expected; };

    // Expected orders follow the file names compared without case: "a b.rcp" sorts before "A.rcp"
    // since a space comes before the dot, "New Preset(2).rcp" before "New Preset.rcp" since the
    // bracket comes before the dot, and "Preset 10" before "Preset 2" since digits compare one by
    // one.
    const Case cases[] = {
        { names ({ "b.rcp", "A.rcp", "a b.rcp" }), names ({ "a b", "A", "b" }) },
        { names ({ "New Preset.rcp", "New Preset(2).rcp" }), names ({ "New Preset(2)", "New Preset" }) },
        { names ({ "Preset 2.rcp", "Preset 10.rcp" }), names ({ "Preset 10", "Preset 2" }) },
        { names ({ "zeta.rcp", "Beta.rcp", "alpha.rcp" }), names ({ "alpha", "Beta", "zeta" }) },
    };

    for (const auto& c : cases)
    {
        // The folder is emptied between cases so earlier files never leak into the next menu.
        fixture.presetsFolder.deleteRecursively();
        for (const auto& file : c.files)
            fixture.writePreset (file);

        box->refreshMenu();
        EXPECT_EQ (itemTexts (*box), c.expected);
        EXPECT_TRUE (itemsAndFilesAreInStep());
    }
}

TEST_F (PresetMenuTest, SortIgnoresCaseBeyondAsciiWhateverTheProcessLocale)
{
    // A host that never calls setlocale runs in "C"; others in a UTF-8 locale. The order
    // must not change between them. The locale is put back however the test ends.
    struct CTypeLocale
    {
        // setlocale with a null name only reports the current setting; the result is copied
        // because a later setlocale call may overwrite the string it points to.
        std::string previous { std::setlocale (LC_CTYPE, nullptr) };
        // Restoring in a destructor also covers an ASSERT that leaves the test early.
        ~CTypeLocale() { std::setlocale (LC_CTYPE, previous.c_str()); }
    } restoreLocale;

    removeDefaultPreset();
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

    // Latin, Cyrillic and a letter beyond the 16-bit range (Deseret), each pair in both cases.
    for (const auto* file : { "\xc3\x89" "b.rcp", "\xc3\xa9" "a.rcp", "\xd0\xaf\xd0\xb1.rcp", "\xd1\x8f\xd0\xb0.rcp",
                              "\xf0\x90\x90\x80" "b.rcp", "\xf0\x90\x90\xa8" "a.rcp", "Zz.rcp" })
        fixture.writePreset (utf8 (file));

    // Each pair differs only in case, and the expected order is set by the second letter, so case
    // must be ignored for every script in the list.
    const std::vector<juce::String> expected { "Zz", utf8 ("\xc3\xa9" "a"), utf8 ("\xc3\x89" "b"),
                                               utf8 ("\xd1\x8f\xd0\xb0"), utf8 ("\xd0\xaf\xd0\xb1"),
                                               utf8 ("\xf0\x90\x90\xa8" "a"), utf8 ("\xf0\x90\x90\x80" "b") };

    makeBox();

    for (const auto* locale : { "C", "C.UTF-8" })
    {
        // The test stops here if the machine lacks the locale, rather than passing while comparing
        // under the wrong setting.
        ASSERT_NE (std::setlocale (LC_CTYPE, locale), nullptr) << "locale " << locale << " is not installed";

        box->refreshMenu();
        EXPECT_EQ (itemTexts (*box), expected) << "locale " << locale;
        EXPECT_TRUE (itemsAndFilesAreInStep());
    }
}

TEST_F (PresetMenuTest, SubFoldersComeFirstAndIdsRunDepthFirst)
{
    removeDefaultPreset();
    fixture.writePreset ("Init.rcp");
    fixture.writePreset ("Leads/Saw.rcp");
    fixture.writePreset ("Leads/Fuzz.rcp");
    fixture.writePreset ("Bass/Sub.rcp");
    makeBox();

    std::vector<juce::String> topLevel;
    // Iterating without recursion gives only the top level; sub-menus are shown in brackets so
    // they can be told apart from presets.
    for (juce::PopupMenu::MenuItemIterator it (*box->getRootMenu(), false); it.next();)
        topLevel.push_back (it.getItem().subMenu != nullptr ? "[" + it.getItem().text + "]" : it.getItem().text);

    ASSERT_EQ (topLevel.size(), 3u);
    // Either order of the two sub-folders is accepted; only their position ahead of Init is fixed.
    EXPECT_TRUE ((topLevel[0] == "[Leads]" && topLevel[1] == "[Bass]") || (topLevel[0] == "[Bass]" && topLevel[1] == "[Leads]"));
    EXPECT_EQ (topLevel[2], "Init");

    const auto texts = itemTexts (*box);
    // The flat item order then follows whichever folder came first, so ids run through each
    // sub-menu before the top-level presets.
    const auto expected = topLevel[0] == "[Leads]" ? names ({ "Fuzz", "Saw", "Sub", "Init" })
                                                   : names ({ "Sub", "Fuzz", "Saw", "Init" });
    EXPECT_EQ (texts, expected);
    EXPECT_TRUE (itemsAndFilesAreInStep());
}

TEST_F (PresetMenuTest, ListsOnlyPresetsAndFolders)
{
    // Cases for the filter: an empty folder, a non-preset file, an upper-case extension, a hidden
    // folder and a folder whose name ends in .rcp.
    fixture.presetsFolder.getChildFile ("Empty").createDirectory();
    fixture.presetsFolder.getChildFile ("notes.txt").replaceWithText ("not a preset");
    fixture.writePreset ("X.RCP");
    fixture.writePreset (".cache/Hidden.rcp");
    fixture.presetsFolder.getChildFile ("Pads.rcp").createDirectory();
    makeBox();

    std::vector<juce::String> subMenus;
    for (juce::PopupMenu::MenuItemIterator it (*box->getRootMenu(), false); it.next();)
    {
        if (it.getItem().subMenu != nullptr)
        {
            subMenus.push_back (it.getItem().text);
            if (it.getItem().text == "Empty")
            {
                // An empty folder still shows as a sub-menu, with no items inside.
                EXPECT_EQ (it.getItem().subMenu->getNumItems(), 0);
            }
        }
    }

    std::sort (subMenus.begin(), subMenus.end());
    EXPECT_EQ (subMenus, names ({ ".cache", "Empty" }));
    // Hidden comes first because sub-folder contents precede top-level items, and Pads appears as
    // an item, not a sub-menu, because its name ends in .rcp.
    EXPECT_EQ (itemTexts (*box), names ({ "Hidden", "Default", "Pads", "X" }));
    EXPECT_TRUE (itemsAndFilesAreInStep());
}

TEST_F (PresetMenuTest, SameNameInTwoFoldersSelectsTheFirstInItemOrder)
{
    removeDefaultPreset();
    // The two files share a name but hold different drive values, so the test can tell them apart.
    fixture.writePreset ("One/Lead.rcp", -1.0f);
    fixture.writePreset ("Two/Lead.rcp", -2.0f);
    // The stored name matches both items; the box is expected to select the first one in item
    // order, index 0.
    fixture.processor->apvts->state.setProperty ("Current_Selected_Preset", "Lead", nullptr);
    makeBox();

    ASSERT_EQ (box->getNumItems(), 2);
    EXPECT_EQ (box->getSelectedItemIndex(), 0);
    EXPECT_EQ (box->getText(), "Lead");
}

TEST_F (PresetMenuTest, LinkBackToAnEnclosingFolderEndsTheRebuild)
{
    fixture.writePreset ("Sub/P.rcp");
    const auto sub = fixture.presetsFolder.getChildFile ("Sub");
    // One link points back up to the presets folder and one to Sub itself; a rebuild that followed
    // them would never end.
    ASSERT_TRUE (fixture.presetsFolder.createSymbolicLink (sub.getChildFile ("up"), true));
    ASSERT_TRUE (sub.createSymbolicLink (sub.getChildFile ("self"), true));
    makeBox();

    // P is listed once, so neither link was walked into.
    EXPECT_EQ (itemTexts (*box), names ({ "P", "Default" }));
    EXPECT_TRUE (itemsAndFilesAreInStep());

    // Both links are listed, once each, as sub-menus that are not entered again.
    const juce::PopupMenu* subMenu = nullptr;
    for (juce::PopupMenu::MenuItemIterator it (*box->getRootMenu(), false); it.next();)
        if (it.getItem().text == "Sub")
            subMenu = it.getItem().subMenu.get();

    ASSERT_NE (subMenu, nullptr);
    std::vector<juce::String> inside;
    for (juce::PopupMenu::MenuItemIterator it (*subMenu, false); it.next();)
    {
        inside.push_back (it.getItem().text);
        if (it.getItem().subMenu != nullptr)
        {
            // Each link shows as an empty sub-menu.
            EXPECT_EQ (it.getItem().subMenu->getNumItems(), 0) << it.getItem().text;
        }
    }

    std::sort (inside.begin(), inside.end());
    EXPECT_EQ (inside, names ({ "P", "self", "up" }));
}

TEST_F (PresetMenuTest, MissingFolderGivesAnEmptyMenu)
{
    // Without a folder the menu must come out empty instead of failing, with both placeholder
    // texts set.
    fixture.presetsFolder.deleteRecursively();
    makeBox();
    EXPECT_EQ (box->getNumItems(), 0);
    EXPECT_TRUE (fixture.processor->presetManager->presetFiles.isEmpty());
    EXPECT_EQ (box->getTextWhenNoChoicesAvailable(), "No Presets In Directory");
    EXPECT_EQ (box->getTextWhenNothingSelected(), "No Preset Selected");
}

//==============================================================================
// What the box shows, and loading.

TEST_F (PresetMenuTest, OpeningShowsTheStoredNameAndLoadsNothing)
{
    // The stored modified flag alone should make the box show the marker on its first display.
    fixture.processor->apvts->state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    const auto stateBefore = fixture.processor->apvts->state;

    makeBox();
    // Waiting a while gives any stray asynchronous load time to happen, so the state comparison
    // below would catch it.
    runMessageLoopFor (150);

    EXPECT_EQ (box->getText(), "Default*");
    // With the marker shown nothing is selected, so the box shows text that is not an item.
    EXPECT_EQ (box->getSelectedItemIndex(), -1);
    EXPECT_TRUE (fixture.processor->apvts->state == stateBefore) << "no load replaced the state";
}

TEST_F (PresetMenuTest, ParameterChangeAddsTheMarkerOnceAndALoadRemovesIt)
{
    makeBox();
    ASSERT_EQ (box->getText(), "Default");
    ASSERT_NE (box->getSelectedItemIndex(), -1);

    // After a knob move the box is expected to drop its selection, show the marker and set the
    // stored flag.
    modifyState (-3.0f);
    EXPECT_EQ (box->getText(), "Default*");
    EXPECT_EQ (box->getSelectedItemIndex(), -1);
    EXPECT_TRUE (fixture.storedModifiedFlag());

    // A second change while already modified must not add a second asterisk, even after timers
    // have had time to run.
    fixture.setParameter ("postgain", -6.0f);
    runMessageLoopFor (700);
    EXPECT_EQ (box->getText(), "Default*");

    // Choosing the same preset again reloads it and discards the changes.
    choose ("Default");
    // Choosing Default is a change of selection again because the marker cleared it, so the file
    // reloads and resets both knobs to 0.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return box->getText() == "Default"; }));
    EXPECT_FLOAT_EQ (preDrive(), 0.0f);
    EXPECT_FLOAT_EQ (fixture.parameterValue ("postgain"), 0.0f);
    EXPECT_FALSE (fixture.storedModifiedFlag());

    // The load's own changes reach the tree without marking the preset modified.
    runMessageLoopFor (700);
    EXPECT_EQ (box->getText(), "Default");
    EXPECT_FALSE (fixture.storedModifiedFlag());
}

TEST_F (PresetMenuTest, ChoosingAnItemLoadsItsFile)
{
    // The file holds drive -7, so the drive value shows when the load has happened.
    fixture.writePreset ("Warm.rcp", -7.0f);
    makeBox();

    choose ("Warm");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return std::abs (preDrive() + 7.0f) < 1e-4f; }));
    EXPECT_EQ (fixture.storedPresetName(), "Warm");
    EXPECT_EQ (box->getText(), "Warm");
    EXPECT_FALSE (fixture.storedModifiedFlag());

    // The box's values follow the loaded tree.
    box->currentPreset = "Renamed";
    EXPECT_EQ (fixture.storedPresetName(), "Renamed");
}

TEST_F (PresetMenuTest, MissingFileIsAskedForThroughTheOpenDialog)
{
    answerDialogs();
    // The file exists when the box is built, so Gone is an item whose file is removed later.
    const auto gone = fixture.writePreset ("Gone.rcp", -4.0f);
    const auto elsewhere = fixture.temporary.get().getChildFile ("Elsewhere/Other.rcp");
    elsewhere.getParentDirectory().createDirectory();
    const auto bytes = fixture.makePresetBytes ("Other", -2.0f);
    elsewhere.replaceWithData (bytes.getData(), bytes.getSize());
    makeBox();
    gone.deleteFile();

    // Cancelled: nothing is loaded, the selection stays.
    openDialogAnswer = std::nullopt;
    // Selecting an item whose file no longer exists opens the dialog in the presets folder.
    choose ("Gone");
    EXPECT_EQ (openDialogCalls, 1);
    EXPECT_EQ (openDialogFolder, fixture.presetsFolder);
    EXPECT_FLOAT_EQ (preDrive(), 0.0f);
    EXPECT_EQ (box->getText(), "Gone");

    // Confirmed: the chosen file is loaded instead.
    openDialogAnswer = elsewhere;
    // Switching to Default first makes the next choice of Gone a change the box reports; Default
    // also resets drive to 0.
    choose ("Default");
    choose ("Gone");
    EXPECT_EQ (openDialogCalls, 2);
    EXPECT_FLOAT_EQ (preDrive(), -2.0f);
    EXPECT_EQ (fixture.storedPresetName(), "Other");

    // A chosen path that is not text is refused like a cancel.
    const auto notText = fixture.temporary.get().getFullPathName().toStdString() + "/\xc0\x80 Other.rcp";
    const auto notTextBytes = fixture.makePresetBytes ("Not Text", -6.0f);
    ASSERT_TRUE (writeBytesAtPath (notText, notTextBytes));
    openDialogAnswer = fileWithPathBytes (notText);
    choose ("Default");
    choose ("Gone");
    EXPECT_EQ (openDialogCalls, 3);
    // Drive stays at the 0 that Default loaded, so the refused file was not read.
    EXPECT_FLOAT_EQ (preDrive(), 0.0f);
}

TEST_F (PresetMenuTest, FolderNamedLikeAPresetLoadsNothing)
{
    fixture.presetsFolder.getChildFile ("Pads.rcp").createDirectory();
    makeBox();
    const auto stateBefore = fixture.processor->apvts->state;

    // The directory appears as an item, but choosing it changes only the shown text.
    choose ("Pads");
    EXPECT_EQ (box->getText(), "Pads");
    EXPECT_TRUE (fixture.processor->apvts->state == stateBefore);
}

TEST_F (PresetMenuTest, InvalidPresetBytesLeaveTheStateAlone)
{
    // Three zero bytes cannot be read as a preset, so the load is expected to leave the parameters
    // and the stored name alone.
    fixture.presetsFolder.getChildFile ("Broken.rcp").replaceWithData ("\0\0\0", 3);
    fixture.setParameter ("predrive", -1.5f);
    makeBox();

    choose ("Broken");
    EXPECT_FLOAT_EQ (preDrive(), -1.5f);
    EXPECT_EQ (fixture.storedPresetName(), "Default");
}

TEST_F (PresetMenuTest, StateRestoredByTheHostIsShownAndFollowed)
{
    fixture.writePreset ("Warm.rcp", -7.0f);
    makeBox();

    const auto bytes = fixture.makePresetBytes ("Warm", -7.0f);
    // Loading state as a host would, behind the box's back, with no selection through the menu.
    fixture.processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
    settle();

    EXPECT_EQ (box->getText(), "Warm");
    EXPECT_FLOAT_EQ (preDrive(), -7.0f);

    // Delete acts on the state that is now current, not on the replaced one.
    PresetButtonActions::deleteSelectedPreset (*box);
    EXPECT_EQ (fixture.storedPresetName(), "");
}

//==============================================================================
// The four buttons.

struct PresetButtonsTest : public PresetMenuTest
{
    // Three presets with drives -1, -2 and -3 give the buttons a known order A, B, C and a value
    // that shows which one loaded.
    void SetUp() override
    {
        removeDefaultPreset();
        fixture.writePreset ("A.rcp", -1.0f);
        fixture.writePreset ("B.rcp", -2.0f);
        fixture.writePreset ("C.rcp", -3.0f);
        makeBox();
    }

    // Waiting on the drive value proves the load happened, not only that the text changed.
    void loadAndWait (const juce::String& name, float expectedPreDrive)
    {
        choose (name);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return std::abs (preDrive() - expectedPreDrive) < 1e-4f; }));
    }

    // Buttons run synchronously here; settle delivers whatever selection change or load they
    // queue.
    void step (void (*action) (PresetBox&))
    {
        action (*box);
        settle();
    }
};

TEST_F (PresetButtonsTest, NextAndPreviousWrapAndLoad)
{
    loadAndWait ("B", -2.0f);

    // From B, Next gives C; from C, Next wraps to A; from A, Previous wraps back to C.
    step (PresetButtonActions::selectNextPreset);
    EXPECT_EQ (box->getText(), "C");
    EXPECT_FLOAT_EQ (preDrive(), -3.0f);

    step (PresetButtonActions::selectNextPreset);
    EXPECT_EQ (box->getText(), "A");
    EXPECT_FLOAT_EQ (preDrive(), -1.0f);

    step (PresetButtonActions::selectPreviousPreset);
    EXPECT_EQ (box->getText(), "C");
    EXPECT_FLOAT_EQ (preDrive(), -3.0f);
    EXPECT_EQ (fixture.storedPresetName(), "C");
}

TEST_F (PresetButtonsTest, WhileModifiedNextTakesTheFirstAndPreviousTheLast)
{
    loadAndWait ("B", -2.0f);
    modifyState (-9.0f);

    // The marker leaves nothing selected, so Delete must not remove B.
    step (PresetButtonActions::deleteSelectedPreset);
    EXPECT_TRUE (fixture.presetsFolder.getChildFile ("B.rcp").existsAsFile()) << "nothing selected: Delete does nothing";
    EXPECT_EQ (box->getText(), "B*");

    // With no selection, Next starts at the first item and Previous at the last.
    step (PresetButtonActions::selectNextPreset);
    EXPECT_EQ (box->getText(), "A");
    EXPECT_FLOAT_EQ (preDrive(), -1.0f);

    modifyState (-9.0f);
    step (PresetButtonActions::selectPreviousPreset);
    EXPECT_EQ (box->getText(), "C");
    EXPECT_FLOAT_EQ (preDrive(), -3.0f);
}

TEST_F (PresetButtonsTest, SingleItemSteppingChangesNothing)
{
    fixture.presetsFolder.getChildFile ("B.rcp").deleteFile();
    fixture.presetsFolder.getChildFile ("C.rcp").deleteFile();
    box->refreshMenu();
    loadAndWait ("A", -1.0f);
    // The tree is saved so that any reload done by stepping would show up as a change.
    const auto stateAfterLoad = fixture.processor->apvts->state;

    // With one item, Next and Previous both land on the item already selected, which must not
    // reload it.
    step (PresetButtonActions::selectNextPreset);
    step (PresetButtonActions::selectPreviousPreset);
    EXPECT_EQ (box->getText(), "A");
    EXPECT_TRUE (fixture.processor->apvts->state == stateAfterLoad) << "nothing was loaded again";
}

TEST_F (PresetButtonsTest, EmptyMenuClearsTheTextAndDeleteDoesNothing)
{
    loadAndWait ("A", -1.0f);
    for (auto name : { "A.rcp", "B.rcp", "C.rcp" })
        fixture.presetsFolder.getChildFile (name).deleteFile();
    box->refreshMenu();
    settle();

    for (auto action : { PresetButtonActions::selectNextPreset, PresetButtonActions::selectPreviousPreset })
    {
        // The text is set without notification so each action starts from stale text over an empty
        // menu and must clear it.
        box->setText ("A", juce::dontSendNotification);
        step (action);
        EXPECT_EQ (box->getText(), "");
        EXPECT_FLOAT_EQ (preDrive(), -1.0f);
    }

    // Delete with nothing to delete keeps the stored name A.
    step (PresetButtonActions::deleteSelectedPreset);
    EXPECT_EQ (fixture.storedPresetName(), "A");
}

TEST_F (PresetButtonsTest, DeleteRemovesTheSelectedFileOnly)
{
    loadAndWait ("B", -2.0f);

    // Only B goes: A and C stay, no item is selected, the stored name clears and the knobs keep
    // B's values.
    step (PresetButtonActions::deleteSelectedPreset);
    EXPECT_FALSE (fixture.presetsFolder.getChildFile ("B.rcp").exists());
    EXPECT_TRUE (fixture.presetsFolder.getChildFile ("A.rcp").existsAsFile());
    EXPECT_EQ (itemTexts (*box), names ({ "A", "C" }));
    EXPECT_TRUE (itemsAndFilesAreInStep());
    EXPECT_EQ (box->getSelectedItemIndex(), -1);
    EXPECT_EQ (box->getText(), "");
    EXPECT_EQ (fixture.storedPresetName(), "");
    EXPECT_FALSE (fixture.storedModifiedFlag());
    EXPECT_FLOAT_EQ (preDrive(), -2.0f) << "the parameters keep their values";

    // A refresh afterwards must not bring the deleted name back into the box.
    box->refreshMenu();
    EXPECT_EQ (box->getText(), "");
}

TEST_F (PresetButtonsTest, DeletingTheOnlyPresetLeavesAnEmptyMenu)
{
    fixture.presetsFolder.getChildFile ("B.rcp").deleteFile();
    fixture.presetsFolder.getChildFile ("C.rcp").deleteFile();
    box->refreshMenu();
    loadAndWait ("A", -1.0f);

    // The last preset gone leaves no items and empty text.
    step (PresetButtonActions::deleteSelectedPreset);
    EXPECT_EQ (box->getNumItems(), 0);
    EXPECT_EQ (fixture.storedPresetName(), "");
    EXPECT_EQ (box->getText(), "");
}

TEST_F (PresetButtonsTest, SaveWritesTheStateAndSelectsTheNewPreset)
{
    answerDialogs();
    loadAndWait ("B", -2.0f);
    modifyState (-8.0f);

    // The scripted save dialog answers with a new file inside the presets folder.
    saveDialogAnswer = fixture.presetsFolder.getChildFile ("Mine.rcp");
    step (PresetButtonActions::saveCurrentPreset);

    EXPECT_EQ (box->getText(), "Mine");
    EXPECT_NE (box->getSelectedItemIndex(), -1);
    EXPECT_EQ (fixture.storedPresetName(), "Mine");
    EXPECT_FALSE (fixture.storedModifiedFlag());
    EXPECT_TRUE (itemsAndFilesAreInStep());
    // The new preset is selected, which rereads the file, so drive must still be the modified -8.
    EXPECT_FLOAT_EQ (preDrive(), -8.0f) << "reading the new file back gives the same state";

    juce::MemoryBlock state;
    fixture.processor->getStateInformation (state);
    juce::MemoryBlock written;
    saveDialogAnswer->loadFileAsData (written);
    // The file holds exactly the bytes getStateInformation gives for the state after saving.
    EXPECT_EQ (written, state);
}

TEST_F (PresetButtonsTest, SaveOverTheSelectedPresetReplacesIt)
{
    answerDialogs();
    loadAndWait ("B", -2.0f);
    modifyState (-9.0f);

    saveDialogAnswer = fixture.presetsFolder.getChildFile ("B.rcp");
    step (PresetButtonActions::saveCurrentPreset);

    EXPECT_EQ (box->getText(), "B");
    // Index 1 is B in the order A, B, C; the rewritten file keeps its place in the menu.
    EXPECT_EQ (box->getSelectedItemIndex(), 1);

    juce::MemoryBlock written;
    saveDialogAnswer->loadFileAsData (written);
    const auto tree = juce::ValueTree::readFromData (written.getData(), written.getSize());
    EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty ("id", "predrive").getProperty ("value"), -9.0f);
    // The saved tree carries the new drive and a cleared modified flag.
    EXPECT_FALSE ((bool) tree.getProperty ("Preset_Has_Been_Modified"));
}

// A host moves knobs and the user saves before the parameter-state object's timer has
// copied the change into the tree: the file holds the change, and reading it back (as the
// menu's rebuild does) neither undoes the change nor marks the preset modified.
TEST_F (PresetButtonsTest, SaveRightAfterAHostChangeHoldsItAndShowsNoMarker)
{
    answerDialogs();
    loadAndWait ("B", -2.0f);

    fixture.setParameter ("predrive", -9.0f);
    fixture.setParameter ("postgain", -12.0f);
    saveDialogAnswer = fixture.presetsFolder.getChildFile ("Mine.rcp");
    // Called directly, without settle, so the save happens before any queued update of the tree
    // has run.
    PresetButtonActions::saveCurrentPreset (*box);
    runMessageLoopFor (700);

    EXPECT_EQ (box->getText(), "Mine");
    EXPECT_NE (box->getSelectedItemIndex(), -1);
    EXPECT_FALSE (fixture.storedModifiedFlag());
    EXPECT_FLOAT_EQ (preDrive(), -9.0f);
    EXPECT_FLOAT_EQ (fixture.parameterValue ("postgain"), -12.0f);

    juce::MemoryBlock written;
    saveDialogAnswer->loadFileAsData (written);
    const auto tree = juce::ValueTree::readFromData (written.getData(), written.getSize());
    EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty ("id", "predrive").getProperty ("value"), -9.0f);
    EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty ("id", "postgain").getProperty ("value"), -12.0f);
    // Both host changes and the new name are in the file, and it is not marked modified.
    EXPECT_EQ (tree.getProperty ("Current_Selected_Preset").toString(), "Mine");
    EXPECT_FALSE ((bool) tree.getProperty ("Preset_Has_Been_Modified"));
}

TEST_F (PresetButtonsTest, CancellingSaveChangesNothing)
{
    answerDialogs();
    loadAndWait ("B", -2.0f);
    modifyState (-9.0f);

    // A cancelled save must leave the marker, the flag, the stored name and the file set as they
    // were.
    saveDialogAnswer = std::nullopt;
    step (PresetButtonActions::saveCurrentPreset);

    EXPECT_EQ (box->getText(), "B*");
    EXPECT_TRUE (fixture.storedModifiedFlag());
    EXPECT_EQ (fixture.storedPresetName(), "B");
    // A recursive count still finds only A, B and C, so nothing new was written.
    EXPECT_EQ (fixture.presetsFolder.findChildFiles (juce::File::findFiles, true).size(), 3);
}
