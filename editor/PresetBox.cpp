#include "PresetBox.h"

#include <algorithm>
#include <vector>

#include <locale.h>
#include <wctype.h>

PresetBox::OpenDialog PresetBox::openDialogOverride;

namespace
{
/** Upper case by the Unicode mapping of glibc's "C.UTF-8" locale, made once, never by
    the process's locale: a host that never calls setlocale runs in "C", where only ASCII
    letters have an upper case, so "é" would not meet "É" there. */
class UpperCase
{
public:
    UpperCase() : locale (newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr)) {}

    ~UpperCase()
    {
        if (locale != (locale_t) nullptr)
            freelocale (locale);
    }

    juce::juce_wchar operator() (juce::juce_wchar c) const noexcept
    {
        if (locale != (locale_t) nullptr)
            return (juce::juce_wchar) towupper_l ((wint_t) c, locale);

        // A system without that locale: ASCII only, still the same in every host there.
        return (c >= 'a' && c <= 'z') ? (juce::juce_wchar) (c - 'a' + 'A') : c;
    }

private:
    locale_t locale;

    JUCE_DECLARE_NON_COPYABLE (UpperCase)
};

/** The key presets are sorted by: the full path with every character in upper case, so
    the order ignores case and is the same in every host. */
juce::String sortKeyOf (const juce::File& file)
{
    static const UpperCase upperCase;

    const auto& path = file.getFullPathName();
    juce::String key;
    key.preallocateBytes (path.getNumBytesAsUTF8());

    for (auto p = path.getCharPointer(); ! p.isEmpty();)
        key += upperCase (p.getAndAdvance());

    return key;
}

} // namespace

PresetBox::PresetBox (ProcessorPresetManager& manager)
    : presetManager (manager),
      presetsFolder (manager.presetsFolder),
      presetExtension (manager.presetExtension)
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");

    onChange = [this] { loadSelectedPreset(); };

    updateValueRefs();
    presetManager.apvts.state.addListener (this);

    // The box starts empty, so this first rebuild posts no change and loads nothing.
    refreshMenu();
}

PresetBox::~PresetBox()
{
    presetManager.apvts.state.removeListener (this);
}

void PresetBox::updateValueRefs()
{
    auto& state = presetManager.apvts.state;
    currentPreset.referTo (state.getPropertyAsValue (presetManager.currentPresetId, nullptr, true));
    presetModified.referTo (state.getPropertyAsValue (presetManager.presetModifiedId, nullptr, true));
}

void PresetBox::refreshMenu()
{
    presetManager.presetFiles.clear();
    clear (juce::sendNotificationAsync);
    populateMenu (*getRootMenu(), presetsFolder);
    nextItemId = 1;
    showStoredPresetName();
}

void PresetBox::showStoredPresetName()
{
    setText (currentPreset.toString(), juce::dontSendNotification);

    if ((bool) presetModified.getValue())
        setText (getItemText (getSelectedItemIndex()) + "*", juce::dontSendNotification);
}

void PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder)
{
    Walk walk { {}, listingLimits.names, listingLimits.folders };

    if (const auto id = UntrustedFiles::folderIdOf (folder); id.has_value() && walk.foldersLeft > 0)
    {
        walk.foldersEntered.insert (*id);
        populateMenu (menu, folder, 0, walk);
    }

    // Id 0, so it takes no item index and items and presetFiles stay in step.
    if (walk.cutShort)
        menu.addSectionHeader (listCutShortText);
}

void PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder, int depth, Walk& walk)
{
    --walk.foldersLeft;
    auto listing = UntrustedFiles::listFolder (folder, walk.namesLeft);
    walk.namesLeft -= listing.namesRead;

    if (! listing.complete)
        walk.stopped = walk.cutShort = true;

    // Presets with their sort keys; sorted once the folder is listed.
    std::vector<std::pair<juce::String, juce::File>> presets;

    for (auto& entry : listing.entries)
    {
        // Tested first, so a folder named like a preset is listed as one.
        if (entry.file.hasFileExtension (presetExtension))
        {
            presets.emplace_back (sortKeyOf (entry.file), std::move (entry.file));
        }
        else if (entry.kind == UntrustedFiles::Entry::Kind::folder && ! walk.stopped)
        {
            const auto isNew = walk.foldersEntered.count (entry.id) == 0;

            if (isNew && depth >= listingLimits.depth)
            {
                walk.cutShort = true; // too deep: only this branch is left out
                continue;
            }

            if (isNew && walk.foldersLeft <= 0)
            {
                walk.stopped = walk.cutShort = true;
                continue;
            }

            // A folder reached again (a second link to it, or a link back up) is listed
            // but not entered, so its sub-menu shows empty and a rebuild does as much work
            // as there are folders, however many links lead to each.
            juce::PopupMenu subMenu;

            if (isNew)
            {
                walk.foldersEntered.insert (entry.id);
                populateMenu (subMenu, entry.file, depth + 1, walk);

                // The walk stopped before anything of it could be shown.
                if (walk.stopped && subMenu.getNumItems() == 0)
                    continue;
            }

            // Moved: a copy would copy the whole sub-tree again at every level above it.
            menu.addSubMenu (entry.file.getFileNameWithoutExtension(), std::move (subMenu), true);
        }
    }

    // Code point by code point; stable, so presets whose keys are equal keep the listing order.
    std::stable_sort (presets.begin(), presets.end(),
                      [] (const auto& a, const auto& b) { return a.first.compare (b.first) < 0; });

    for (const auto& preset : presets)
    {
        menu.addItem (nextItemId++, preset.second.getFileNameWithoutExtension(), true, false);
        presetManager.presetFiles.add (preset.second);
    }
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (isLoadingPreset)
        return;

    auto& state = presetManager.apvts.state;
    const auto modified = (bool) state.getProperty (presetManager.presetModifiedId);

    if (property == presetManager.presetModifiedId)
    {
        if (modified)
            setText (getItemText (getSelectedItemIndex()) + "*", juce::dontSendNotification);
        else
            setText (state.getProperty (presetManager.currentPresetId).toString(), juce::sendNotificationAsync);

        return;
    }

    if (property == presetManager.currentPresetId)
    {
        state.setProperty (presetManager.presetModifiedId, false, nullptr);
        refreshMenu();
        return;
    }

    // Any other change (a parameter value reaching the tree) marks the preset modified;
    // that change comes back here, synchronously, as a modified-flag change.
    if (! modified)
        state.setProperty (presetManager.presetModifiedId, true, nullptr);
}

void PresetBox::valueTreeRedirected (juce::ValueTree&)
{
    // A load through this box re-binds once it is done. Any other restore (the host
    // recalling a state while the window is open) would leave the two Values on the old
    // tree, so the name shown and the Delete button would act on a state that is gone.
    if (isLoadingPreset)
        return;

    updateValueRefs();
    showStoredPresetName();
}

std::optional<juce::File> PresetBox::askForPresetFile() const
{
    std::optional<juce::File> chosen;

    if (openDialogOverride)
    {
        chosen = openDialogOverride (presetManager.presetsFolder);
    }
    else
    {
        juce::FileChooser chooser ("Choose preset...", presetManager.presetsFolder,
                                   "*" + presetManager.presetExtension, true, false, nullptr);

        if (chooser.browseForFileToOpen())
            chosen = chooser.getResult();
    }

    // A path that is not text is refused like a cancel, as the menu leaves such names out.
    if (chosen.has_value() && ! UntrustedFiles::hasTextPath (*chosen))
        return std::nullopt;

    return chosen;
}

void PresetBox::loadSelectedPreset()
{
    // The load's own changes to the state tree must not mark the preset as modified.
    const juce::ScopedValueSetter<bool> loading (isLoadingPreset, true);

    const auto index = getSelectedItemIndex();

    if (index == -1)
        return;

    auto file = presetManager.presetFiles[index];

    if (! file.exists())
        if (auto chosen = askForPresetFile())
            file = *chosen;

    // Only a regular file of a bounded size is read; anything else is unreadable.
    const auto bytes = UntrustedFiles::readFile (file);

    if (! bytes.has_value())
        return;

    presetManager.processor.setStateInformation (bytes->getData(), (int) bytes->getSize());
    updateValueRefs();
}
