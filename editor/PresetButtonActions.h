#pragma once

#include "editor/PresetBox.h"

/** What the editor's four preset buttons do, each on the preset menu and, through it,
    on the preset store. None asks for confirmation.

    Message thread only. saveCurrentPreset blocks while the modal save dialog is open;
    deleteSelectedPreset may run the box's onChange synchronously.
*/
namespace PresetButtonActions
{
/** Saves through the store's dialog without telling the box, then rebuilds the menu,
    which shows the new name and reads the new file back once. */
void saveCurrentPreset (PresetBox& presetBox);

/** Deletes the selected preset's file, clears the stored name and the modified flag,
    rebuilds the menu and leaves nothing selected. Does nothing without a selected file. */
void deleteSelectedPreset (PresetBox& presetBox);

/** Selects (and so loads) the previous item, wrapping to the last; from "nothing
    selected" it goes to the last item. */
void selectPreviousPreset (PresetBox& presetBox);

/** Selects (and so loads) the next item, wrapping to the first; from "nothing selected"
    it goes to the first item. */
void selectNextPreset (PresetBox& presetBox);
} // namespace PresetButtonActions
