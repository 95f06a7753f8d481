/*
 * Carries out the preset buttons on a PresetBox, reaching the preset store through its
 * presetManager and the menu through the box's selection calls. Save and delete rebuild the menu;
 * previous and next only change the selection, notifying asynchronously.
 */
#include "PresetButtonActions.h"

namespace PresetButtonActions
{
void saveCurrentPreset (PresetBox& presetBox)
{
    presetBox.presetManager.savePresetInternal (&presetBox, juce::File());

    // Also after a cancel: the box then shows what it showed before.
    presetBox.refreshMenu();
}

void deleteSelectedPreset (PresetBox& presetBox)
{
    const auto file = presetBox.presetManager.presetFiles[presetBox.getSelectedItemIndex()];

    if (! file.existsAsFile())
        return;

    file.deleteFile();

    presetBox.presetModified = false;
    presetBox.currentPreset = juce::String();
    presetBox.refreshMenu();
    presetBox.setSelectedItemIndex (-1, juce::sendNotificationSync);
}

void selectPreviousPreset (PresetBox& presetBox)
{
    auto index = presetBox.getSelectedItemIndex();

    // With 5 items, index 0 or -1 becomes 5, so index 4, the last item, is selected.
    if (index <= 0)
        index = presetBox.getNumItems();

    // getItemId gives 0 for an empty menu, which clears the box.
    presetBox.setSelectedId (presetBox.getItemId (index - 1), juce::sendNotificationAsync);
}

void selectNextPreset (PresetBox& presetBox)
{
    const auto numItems = presetBox.getNumItems();

    if (numItems == 0)
    {
        presetBox.setSelectedId (0, juce::sendNotificationAsync);
        return;
    }

    // Nothing selected (-1) gives 0, the first item; from index 4 of 5, (4 + 1) % 5 wraps to 0.
    const auto index = (presetBox.getSelectedItemIndex() + 1) % numItems;
    presetBox.setSelectedId (presetBox.getItemId (index), juce::sendNotificationAsync);
}
} // namespace PresetButtonActions
