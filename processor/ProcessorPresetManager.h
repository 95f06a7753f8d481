#pragma once

#include "processor/ParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

/** The preset store of one plug-in instance: where presets live, the list of preset
    files that the preset menu shows, and saving. A preset file holds exactly the
    processor's state bytes.

    All members are public: the preset menu fills presetFiles (element i is the file of
    the menu item with id i + 1) and the editor's buttons read it.

    Message thread only (or the thread that creates the plug-in instance, for the
    constructor). The audio thread never touches the store.
*/
class ProcessorPresetManager
{
public:
    /** Creates presetsFolder when missing, sets the two preset properties to "Default"
        and false, and writes "Default" + presetExtension into the folder when no such
        file exists. Every failure is silent. An empty presetsFolder means there is none:
        only the two properties are set. */
    ProcessorPresetManager (juce::AudioProcessor& processor,
                            juce::AudioProcessorValueTreeState& apvts,
                            const juce::File& presetsFolder,
                            const juce::String& presetExtension);

    /** Saves the current state as a preset into file; an empty juce::File() asks the
        user for the target with a modal save dialog (cancelling changes nothing, and so
        does choosing a path that is not UTF-8). Parameter values that have not yet
        reached the state tree are copied into it first, with its listeners told, as the
        parameter-state object's timer would.
        listenerToExclude (may be null) is not told of the two preset-property changes.

        The new bytes replace the old file in one move, so a failed write keeps the old
        file and gives the two preset properties their previous values back. */
    void savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file);

    /** The file that the save dialog proposes: the first of "New Preset", "New Preset(2)",
        "New Preset(3)"... (with presetExtension) that does not exist in presetsFolder;
        none (an empty File) without a presets folder. */
    juce::File getProposedPresetFile() const;

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    juce::Identifier presetModifiedId { PresetPropertyIDs::presetModified };
    juce::Identifier currentPresetId { PresetPropertyIDs::currentPreset };
    juce::Array<juce::File> presetFiles;
    juce::File presetsFolder;
    juce::String presetExtension;

    /** When set, answers the save dialog in its place (tests, headless tools): it gets
        the proposed file and returns the chosen one, or nothing for a cancel. */
    using SaveDialog = std::function<std::optional<juce::File> (const juce::File& proposed)>;
    static SaveDialog saveDialogOverride;

    JUCE_DECLARE_NON_COPYABLE (ProcessorPresetManager)
};
