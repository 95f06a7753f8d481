#include "processor/ProcessorPresetManager.h"

#include "processor/UntrustedFiles.h"

ProcessorPresetManager::SaveDialog ProcessorPresetManager::saveDialogOverride;

ProcessorPresetManager::ProcessorPresetManager (juce::AudioProcessor& processorToUse,
                                                juce::AudioProcessorValueTreeState& apvtsToUse,
                                                const juce::File& folder,
                                                const juce::String& extension)
    : processor (processorToUse),
      apvts (apvtsToUse),
      presetsFolder (folder),
      presetExtension (extension)
{
    // No presets folder (the home folder's path is not text): nothing is made or written,
    // as below an empty path would be the root of the file system.
    const auto hasFolder = presetsFolder != juce::File();

    if (hasFolder && ! presetsFolder.exists())
        presetsFolder.createDirectory();

    apvts.state.setProperty (currentPresetId, "Default", nullptr);
    apvts.state.setProperty (presetModifiedId, false, nullptr);

    if (! hasFolder)
        return;

    // A default preset the user has changed or replaced is theirs: never rewrite it.
    const auto defaultFile = presetsFolder.getChildFile ("Default" + presetExtension);

    if (! defaultFile.existsAsFile())
        savePresetInternal (nullptr, defaultFile);
}

juce::File ProcessorPresetManager::getProposedPresetFile() const
{
    if (presetsFolder == juce::File())
        return {};

    return presetsFolder.getNonexistentChildFile ("New Preset", presetExtension, true);
}

void ProcessorPresetManager::savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file == juce::File())
    {
        const auto proposed = getProposedPresetFile();
        std::optional<juce::File> chosen;

        if (saveDialogOverride)
        {
            chosen = saveDialogOverride (proposed);
        }
        else
        {
            juce::FileChooser chooser ("Choose output file location...", proposed, "*" + presetExtension, true, false, nullptr);

            if (chooser.browseForFileToSave (true))
                chosen = chooser.getResult();
        }

        // A path that is not text (a dialog may pick a file of such a name) is refused
        // like a cancel: its name would become the preset's name in the state.
        if (! chosen.has_value() || *chosen == juce::File() || ! UntrustedFiles::hasTextPath (*chosen))
            return;

        file = *chosen;
    }

    // Pending parameter values reach the tree now, as the timer would copy them, so the
    // tree's listeners (the preset menu's modified flag) take them before the save clears
    // the flag, and the timer finds nothing left to copy after it.
    apvts.copyState();

    auto& state = apvts.state;
    const auto previousName = state.getPropertyPointer (currentPresetId) != nullptr
                                  ? std::optional<juce::var> (state[currentPresetId]) : std::nullopt;
    const auto previousModified = state.getPropertyPointer (presetModifiedId) != nullptr
                                      ? std::optional<juce::var> (state[presetModifiedId]) : std::nullopt;

    // The stored bytes must carry the preset's own name and a cleared modified flag.
    state.setPropertyExcludingListener (listenerToExclude, currentPresetId, file.getFileNameWithoutExtension(), nullptr);
    state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, false, nullptr);

    juce::MemoryBlock stateBytes;
    processor.getStateInformation (stateBytes);

    // Written beside the target and moved over it, so a failed write never costs the
    // preset that was there. A folder of that name is never replaced.
    auto written = false;

    if (! file.isDirectory())
    {
        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile(), 16384);

            if (out.openedOk())
            {
                written = stateBytes.isEmpty() || out.write (stateBytes.getData(), stateBytes.getSize());
                out.flush();
                written = written && out.getStatus().wasOk();
            }
        }

        // A short write can leave the stream's status clean; the size cannot lie.
        written = written
                  && temporary.getFile().getSize() == (juce::int64) stateBytes.getSize()
                  && temporary.overwriteTargetFileWithTemporary();
    }

    if (written)
        return;

    const auto restore = [&] (const juce::Identifier& id, const std::optional<juce::var>& previous)
    {
        if (previous.has_value())
            state.setPropertyExcludingListener (listenerToExclude, id, *previous, nullptr);
        else
            state.removeProperty (id, nullptr);
    };

    restore (currentPresetId, previousName);
    restore (presetModifiedId, previousModified);
}
