/*
 * Wraps one instance of a VST3 plug-in loaded with JUCE's VST3 hosting so tests and the demo can
 * drive it as a host would. load() scans the bundle and builds the object, prepare() sets the bus
 * layout and activates it, and render() or processBlock() then feed audio. preparedBlockSize
 * doubles as the flag that the instance is active, and release() and the destructor read it.
 * Parameters are reached by turning the plug-in's ID strings into VST3 IDs, and state is exchanged
 * by wrapping or unwrapping the component's bytes in the XML that JUCE keeps.
 */
#include "HostedPlugin.h"

namespace morvane::host
{
namespace
{
    // JUCE's VST3 hosting keeps a project's state as XML around the base64 bytes of the
    // component and the controller; these are the names it uses.
    constexpr const char* stateRootTag = "VST3PluginState";
    constexpr const char* componentStateTag = "IComponent";
} // namespace

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, juce::String& error)
{
    if (! bundle.isDirectory())
    {
        error = "No VST3 bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // The description list stays empty when the bundle cannot be read or declares no classes,
    // which the check below reports.
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "The bundle holds no plug-in class: " + bundle.getFullPathName();
        return nullptr;
    }

    const auto description = *types.getFirst();

    // Any rate and size will do here: prepare() sets the real ones.
    auto instance = format.createInstanceFromDescription (description, 44100.0, 512, error);

    if (instance == nullptr)
    {
        // JUCE may return no instance without setting error, so a general message is filled in to
        // keep error non-empty on every failure.
        if (error.isEmpty())
            error = "The plug-in could not be instantiated";

        return nullptr;
    }

    // The constructor is private, so load() is the only way to get a HostedPlugin, and every one
    // holds a non-null instance.
    return std::unique_ptr<HostedPlugin> (new HostedPlugin (std::move (instance), description));
}

HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instanceToUse,
                            const juce::PluginDescription& descriptionToUse)
    : instance (std::move (instanceToUse)),
      description (descriptionToUse)
{
}

HostedPlugin::~HostedPlugin()
{
    release();
}

bool HostedPlugin::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    // Deactivates any earlier preparation first, so calling prepare twice re-prepares cleanly, and
    // a refused layout leaves the plug-in inactive.
    release();

    // For 2 channels the canonical set is stereo; the same set goes on both main buses.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! instance->setBusesLayout (layout))
        return false;

    instance->setNonRealtime (false);
    instance->prepareToPlay (sampleRate, maximumBlockSize);

    preparedBlockSize = maximumBlockSize;
    preparedChannels = numChannels;
    // The scratch buffer is sized once here, so render() makes no per-block allocation for its
    // blocks.
    scratch.setSize (numChannels, maximumBlockSize);
    return true;
}

void HostedPlugin::release()
{
    // Only an instance prepare() has activated gets releaseResources(), so release() before
    // prepare() or twice in a row calls into the plug-in at most once.
    if (preparedBlockSize > 0)
        instance->releaseResources();

    preparedBlockSize = 0;
    preparedChannels = 0;
}

void HostedPlugin::processBlock (juce::AudioBuffer<float>& block)
{
    jassert (preparedBlockSize > 0 && block.getNumSamples() <= preparedBlockSize);
    // Cleared on every call, so the plug-in never sees MIDI events.
    midi.clear();
    instance->processBlock (block, midi);
}

juce::AudioBuffer<float> HostedPlugin::render (const juce::AudioBuffer<float>& input)
{
    jassert (preparedBlockSize > 0 && input.getNumChannels() == preparedChannels);

    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());

    for (int start = 0; start < input.getNumSamples(); start += preparedBlockSize)
    {
        // For 6 s at 48000 Hz (288000 samples) with blocks of 512 this gives 562 full blocks and
        // then one of 256.
        const auto n = juce::jmin (preparedBlockSize, input.getNumSamples() - start);

        // A block shorter than the prepared size is legal and is what a host sends at
        // the end of a range, so the last one is passed at its true length.
        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), preparedChannels, n);

        for (int ch = 0; ch < preparedChannels; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        processBlock (block);

        for (int ch = 0; ch < preparedChannels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }

    return output;
}

juce::uint32 HostedPlugin::vst3ParameterId (const juce::String& parameterId)
{
    juce::uint32 h = 0;

    // The arithmetic is unsigned and wraps modulo 2^32; for "ab" h goes 97, then 31 × 97 + 98 =
    // 3105.
    for (auto p = parameterId.getCharPointer(); ! p.isEmpty();)
        h = 31u * h + (juce::uint32) p.getAndAdvance();

    // Clearing bit 31 keeps the ID within 0 to 0x7fffffff.
    return h & 0x7fffffffu;
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& parameterId) const
{
    // The wrapper's own parameters carry four characters read as a big-endian number.
    const auto id = parameterId == "byps" ? (juce::uint32) juce::ByteOrder::bigEndianInt ("byps")
                                          : vst3ParameterId (parameterId);
    // Hosted parameters report their VST3 ID as decimal text, so the number is compared in that
    // form.
    const auto idText = juce::String (id);

    // A linear search over every parameter; ones that are not HostedAudioProcessorParameter carry
    // no ID and are skipped.
    for (auto* parameter : instance->getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == idText)
                return parameter;

    return nullptr;
}

bool HostedPlugin::setParameter (const juce::String& parameterId, float normalisedValue)
{
    if (auto* parameter = findParameter (parameterId))
    {
        // The value is passed on unchecked, so keeping it within 0 to 1 is up to the caller.
        parameter->setValueNotifyingHost (normalisedValue);
        return true;
    }

    return false;
}

bool HostedPlugin::setParameterFromText (const juce::String& parameterId, const juce::String& text)
{
    if (auto* parameter = findParameter (parameterId))
    {
        // The parameter itself converts the text to a normalised value.
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
        return true;
    }

    return false;
}

float HostedPlugin::getParameter (const juce::String& parameterId) const
{
    if (auto* parameter = findParameter (parameterId))
        return parameter->getValue();

    // -1 lies outside the normalised range, so it cannot be mistaken for a real value.
    return -1.0f;
}

void HostedPlugin::setBypassed (bool shouldBeBypassed)
{
    // Does nothing when the plug-in exposes no bypass parameter.
    if (auto* bypass = instance->getBypassParameter())
        bypass->setValueNotifyingHost (shouldBeBypassed ? 1.0f : 0.0f);
}

juce::MemoryBlock HostedPlugin::getState()
{
    juce::MemoryBlock wrapped;
    instance->getStateInformation (wrapped);

    juce::MemoryBlock componentState;

    // An empty block comes back when the bytes are not XML or the IComponent child is missing.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize()))
        if (auto* child = xml->getChildByName (componentStateTag))
            componentState.fromBase64Encoding (child->getAllSubText());

    return componentState;
}

void HostedPlugin::setState (const juce::MemoryBlock& componentState)
{
    // Only the component's part: a host restoring a project without the controller's
    // part makes the controller follow the component, which is what is wanted here.
    juce::XmlElement xml (stateRootTag);
    xml.createNewChildElement (componentStateTag)->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock wrapped;
    // This wraps the XML in the same binary form that getStateInformation produced, so
    // setStateInformation reads it like a saved project.
    juce::AudioProcessor::copyXmlToBinary (xml, wrapped);
    instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}
} // namespace morvane::host
