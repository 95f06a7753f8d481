#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>

#include <optional>
#include <string>
#include <vector>

namespace morvane::test
{
/** Creates a new, empty folder under the system's temporary folder whose name starts with
    the prefix, one that no other process can be given at the same time. An invalid File
    when none can be created. */
juce::File createTemporaryFolder (const juce::String& prefix);

/** A fresh, empty folder under the system's temporary folder, deleted with its contents.
    Symbolic links inside are removed, never followed, so a link loop or a link out of
    the folder never takes the clean-up anywhere else. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** Sets an environment variable to bytes (which need not be text) for the life of the
    object, then gives it back its previous value or unsets it. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (std::string name, const std::string& value);
    ~ScopedEnvironmentVariable();

private:
    std::string name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

/** A File whose path is these bytes as they are, as a file dialog can answer with one
    whose name is not UTF-8 (JUCE keeps bytes that look valid to its loose check). */
juce::File fileWithPathBytes (const std::string& path);

/** Writes the bytes to a file at a path given as bytes (names JUCE cannot hold included),
    replacing what was there. False when the file cannot be written. */
bool writeBytesAtPath (const std::string& path, const juce::MemoryBlock& bytes);

/** Asks the convolution to load a unit impulse followed by length - 1 zeros, at the
    rate, as it is (no trimming, no normalising): a response whose length tells which
    load the convolution holds. */
void loadUnitImpulse (juce::dsp::Convolution& convolution, int length, double sampleRate);

/** A tree in the framework's binary form, as the processor saves and restores it. */
juce::MemoryBlock treeBytes (const juce::ValueTree& tree);

/** A decaying plucked-string-like tone with a little noise: a realistic signal for the
    drive model and the impulse responses. Deterministic for a given seed. */
std::vector<float> makePluckedSignal (int numSamples, double sampleRate, float peak = 0.5f, int seed = 1);

std::vector<float> makeSine (int numSamples, double sampleRate, double frequency, float amplitude);

float maxAbsDifference (const float* a, const float* b, int numSamples);

/** A complete WAV file in memory (integer PCM, or IEEE float at 32 bits), one vector per
    channel, all of the first channel's length. Empty when JUCE cannot write the format. */
juce::MemoryBlock makeWavInMemory (const std::vector<std::vector<float>>& channels, double sampleRate, int bitsPerSample = 24);
} // namespace morvane::test
