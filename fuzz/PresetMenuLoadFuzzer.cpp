// A preset file of arbitrary content, chosen in the preset menu: the menu reads it whole
// and hands its bytes to the processor, which must come out of it intact.

#include "FuzzProcessorChecks.h"
#include "editor/PresetBox.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);

namespace
{
PresetBox& sharedBox()
{
    static auto* box = []
    {
        // Never asks: the chosen file always exists, and a dialog would hang the run.
        PresetBox::openDialogOverride = [] (const juce::File&) { return std::optional<juce::File>(); };
        return new PresetBox (*morvane::fuzz::sharedProcessor().presetManager);
    }();

    return *box;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never destroyed: JUCE's own statics may be gone by the time static destructors
    // run at exit, and its shutdown would then touch freed memory.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
    sharedBox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace morvane::fuzz;

    auto& processor = sharedProcessor();
    auto& box = sharedBox();
    const auto file = box.presetsFolder.getChildFile ("Fuzzed" + box.presetExtension);

    // Written through a stream: File::replaceWithData deletes the file for zero bytes,
    // and an empty preset file is one of the inputs wanted here.
    {
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed() || ! out.write (data, size))
            fail ("could not write the preset file");
    }

    box.refreshMenu();

    const auto index = box.presetManager.presetFiles.indexOf (file);

    if (index < 0)
        fail ("the preset file is not in the menu");

    // Choosing the item: selection, then the change handler as the framework calls it.
    box.setSelectedItemIndex (index, juce::dontSendNotification);
    box.loadSelectedPreset();

    checkParametersInRange (processor);
    checkSaveRestoreRoundTrip (processor);
    checkProcessing (processor);

    if (! file.existsAsFile() || file.getSize() != (juce::int64) size)
        fail ("loading a preset changed its file");

    return 0;
}
