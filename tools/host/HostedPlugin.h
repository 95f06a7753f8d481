#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace morvane::host
{
/** A VST3 bundle loaded through JUCE's VST3 hosting and driven the way a host drives
    it: one instance, prepared for a sample rate, block size and channel count, then fed
    blocks. Parameters are found by the ID strings the plug-in declares, turned into the
    VST3 IDs a host sees.

    Threads: every call, processing included, belongs on the message thread (the tests'
    and the demo's main thread). This is a test host; nothing here is real-time safe.
*/
class HostedPlugin
{
public:
    /** Loads the first class of the bundle (the folder ending in ".vst3"). Returns null
        and fills error when the bundle cannot be scanned or instantiated. */
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error);

    ~HostedPlugin();

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    /** Puts both main buses at numChannels and activates the plug-in. Returns false,
        leaving the plug-in inactive, when it refuses that layout. */
    bool prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Deactivates the plug-in; prepare() may follow again. */
    void release();

    /** Processes one block in place; at most the prepared block size. Parameter changes
        made since the previous block reach the plug-in at the block's first sample. */
    void processBlock (juce::AudioBuffer<float>& block);

    /** Runs a whole signal through the plug-in in blocks of the prepared size and
        returns the output, as long and as wide as the input. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input);

    /** The VST3 parameter ID a host derives from a parameter ID string: 31 × h plus each
        code point, bit 31 cleared. */
    static juce::uint32 vst3ParameterId (const juce::String& parameterId);

    /** Finds a parameter by the plug-in's ID string (e.g. "highband") or, for the
        wrapper's own, by its four-character ID ("byps"). Null when there is none. */
    juce::AudioProcessorParameter* findParameter (const juce::String& parameterId) const;

    /** Sets a normalised value (0 to 1); false when the parameter does not exist. */
    bool setParameter (const juce::String& parameterId, float normalisedValue);

    /** Sets a value the way a user types it into the host, e.g. "-15" or "4x". */
    bool setParameterFromText (const juce::String& parameterId, const juce::String& text);

    /** The normalised value the host holds; -1 when the parameter does not exist. */
    float getParameter (const juce::String& parameterId) const;

    /** Turns the plug-in's own bypass on or off. */
    void setBypassed (bool shouldBeBypassed);

    /** The audio component's state exactly as a VST3 host stores it in a project. */
    juce::MemoryBlock getState();

    /** Hands a stored component state back, as a host does when it opens a project; the
        controller and this host's parameter values follow. */
    void setState (const juce::MemoryBlock& componentState);

private:
    HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::PluginDescription& description);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    int preparedBlockSize = 0;
    int preparedChannels = 0;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedPlugin)
};
} // namespace morvane::host
