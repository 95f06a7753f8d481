#pragma once

#include "processor/ProcessorPresetManager.h"
#include "processor/UntrustedFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <set>

/** The preset menu: a combo box listing the preset files of the presets folder, each
    sub-folder as a sub-menu, that loads the chosen preset into the processor and shows
    the current preset's name, with "*" once the state changed after a load or save.

    Every rebuild keeps presetManager.presetFiles in step with the items: the item with
    index i (depth-first through the sub-menus) has id i + 1 and stands for presetFiles[i].

    Message thread only, including the state-tree notifications it listens to. The preset
    store (and so the processor) must outlive the box.
*/
class PresetBox : public juce::ComboBox,
                  public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& presetManager);
    ~PresetBox() override;

    /** Rebuilds the menu and presetFiles from the folder, then shows the stored preset
        name. Posts an asynchronous change when an item was selected or a text shown, so
        the preset whose name is shown is read back from its file. */
    void refreshMenu();

    /** Adds the sub-folders of folder as sub-menus (first, in listing order), then its
        presets sorted by path with case ignored. Recursive; each folder is entered once,
        and a further link to it gives an empty sub-menu. Names that are not UTF-8, and
        FIFOs, sockets and devices, are left out.

        The walk stops at listingLimits. Once the names or folders run out, no further
        sub-menu is added and no further name read, but the presets of the folders already
        read are; a folder below the depth limit is left out. Either way the menu ends
        with the line listCutShortText. */
    void populateMenu (juce::PopupMenu& menu, const juce::File& folder);

    /** Binds currentPreset and presetModified to the current state tree. */
    void updateValueRefs();

    /** The onChange handler: loads the selected item's preset file into the processor,
        asking for a file when it has disappeared. Only a regular file of at most
        UntrustedFiles::maxFileBytes is read; anything else loads nothing. */
    void loadSelectedPreset();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    ProcessorPresetManager& presetManager;
    bool isLoadingPreset = false;
    int nextItemId = 1;
    juce::File presetsFolder;
    juce::String presetExtension;
    juce::Value presetModified;
    juce::Value currentPreset;

    /** How far one rebuild goes: far above any real preset collection (a large one holds
        some thousands of presets in tens of folders, a few levels deep), so only a tree
        nobody keeps presets in (a link to the file system's root, a chain of folders
        thousands deep) is cut short. Tests lower them to reach them with small trees. */
    struct ListingLimits
    {
        size_t names = 100000; ///< names read over all folders, presets or not
        int folders = 10000;   ///< folders entered, the presets folder included
        int depth = 128;       ///< folder levels below the presets folder
    };

    ListingLimits listingLimits;

    /** The menu's last line when the walk stopped at a limit: a section header, so
        it has id 0, cannot be chosen and takes no item index. */
    static constexpr const char* listCutShortText = "List cut short";

    /** When set, answers the open dialog in its place (tests, headless tools): it gets the
        folder the dialog would start in and returns the chosen file, or nothing for a cancel. */
    using OpenDialog = std::function<std::optional<juce::File> (const juce::File& startFolder)>;
    static OpenDialog openDialogOverride;

private:
    std::optional<juce::File> askForPresetFile() const;

    /** What is left of one rebuild's limits. */
    struct Walk
    {
        std::set<UntrustedFiles::FolderId> foldersEntered;
        size_t namesLeft;
        int foldersLeft;
        bool stopped = false;  ///< the names or folders ran out: nothing more is read
        bool cutShort = false; ///< something was left out
    };

    void populateMenu (juce::PopupMenu& menu, const juce::File& folder, int depth, Walk& walk);
    void showStoredPresetName();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
