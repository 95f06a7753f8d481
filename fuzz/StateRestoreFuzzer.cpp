// The processor's state restore on arbitrary bytes (the bytes a host or a preset file
// hands it), followed by the checks every restore must pass.

#include "FuzzProcessorChecks.h"

#include <cstddef>
#include <cstdint>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processor's parameter-state object wants a message manager; the fuzzing thread
    // plays the message thread, as a host's user-interface thread does.
    // Never destroyed: JUCE's own statics may be gone by the time static destructors
    // run at exit, and its shutdown would then touch freed memory.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
    morvane::fuzz::sharedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace morvane::fuzz;

    auto& processor = sharedProcessor();

    processor.setStateInformation (data, (int) size);

    checkParametersInRange (processor);
    checkSaveRestoreRoundTrip (processor);
    checkProcessing (processor);
    return 0;
}
