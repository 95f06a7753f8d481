#pragma once

#include "processor/PluginProcessor.h"

/** What every processor fuzzer asks of the processor after it took in outside bytes.
    Each check aborts with a message on failure, which libFuzzer reports as a crash. */
namespace morvane::fuzz
{
/** One processor for the whole run (construction loads 22 impulse responses), with its
    presets in a private temporary folder, prepared at 48 kHz for stereo blocks of 256. */
GuipluginAudioProcessor& sharedProcessor();

/** Every parameter's value is finite and inside its range. */
void checkParametersInRange (GuipluginAudioProcessor& processor);

/** The save reads back whole within the reader's limits. Saving, restoring the saved
    bytes and saving again: the second save gives the same bytes and the parameters read back the same values, whenever the first save stored
    a value for every parameter (a stored child without a value restores its parameter's
    default). A third round must be stable whenever the text in the tree is valid. */
void checkSaveRestoreRoundTrip (GuipluginAudioProcessor& processor);

/** Processes one block of a fixed signal and checks the output is finite. */
void checkProcessing (GuipluginAudioProcessor& processor);

[[noreturn]] void fail (const char* what);
} // namespace morvane::fuzz
