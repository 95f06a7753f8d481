#include "processor/PluginProcessor.h"

#include "dsp/BlockLengthRange.h"
#include "dsp/SampleRateRange.h"
#include "processor/NumberText.h"
#include "processor/StateTreeReader.h"
#include "processor/UntrustedFiles.h"
#include "editor/PluginEditor.h"

#include <EmbeddedResources.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The type of the state tree's root, as the plug-in writes it.
const char* const stateType = "Morvane";

/** A "value" stored as text becomes the number JUCE would read from it, read by a
    parser of our own: JUCE's overflows an int on a long exponent, and the parameter-state
    object would hand it this text. A NaN goes, as a stored NaN number does; a number
    beyond a float's range stays, and its parameter fits it to the nearer end of its
    range, as it does a stored number that large. */
void storeTextValueAsNumber (juce::ValueTree& child)
{
    static const juce::Identifier valueId ("value");
    const auto* value = child.getPropertyPointer (valueId);

    if (value == nullptr || ! value->isString())
        return;

    const auto number = NumberText::toDouble (value->toString());

    if (std::isnan (number))
        child.removeProperty (valueId, nullptr);
    else
        child.setProperty (valueId, number, nullptr);
}

/** A NaN or an infinity from the host would stay in the drive models' recurrent state and
    the convolutions' history for good; as silence it costs one sample of the signal. */
void silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

void removeNotANumbers (juce::ValueTree& tree)
{
    for (auto i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);

        if (value.isDouble() && std::isnan ((double) value))
            tree.removeProperty (name, nullptr);
    }
}

/** A root type or preset property the plug-in can carry whatever else was stored: a
    number, a bool or a short text. A preset name is a file name, far below the limit. */
bool isSmall (const juce::var& value)
{
    constexpr int maxTextBytes = 4096;

    if (value.isString())
        return value.toString().getNumBytesAsUTF8() <= (size_t) maxTextBytes;

    return ! value.isArray() && ! value.isBinaryData();
}

/** The IDs of the processor's parameters, in host order. */
juce::StringArray parameterIdsOf (const juce::AudioProcessor& processor)
{
    juce::StringArray ids;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);

    return ids;
}

/** For each of parameterIds, the index of the child of root that the parameter-state
    object binds that parameter to: the last one whose "id" is that ID; -1 for none.
    JUCE reads any "id" as text, but only a text can spell one of these IDs. */
std::vector<int> boundChildIndices (const juce::ValueTree& root, const juce::StringArray& parameterIds)
{
    static const juce::Identifier idId ("id");

    std::vector<int> bound ((size_t) parameterIds.size(), -1);

    for (int i = 0; i < root.getNumChildren(); ++i)
        if (const auto& id = root.getChild (i).getProperty (idId); id.isString())
            if (const auto parameter = parameterIds.indexOf (id.toString()); parameter >= 0)
                bound[(size_t) parameter] = i;

    return bound;
}

/** The plug-in's own content of a restored tree: its type, the two preset properties and,
    for each parameter, the child it binds to (the last one with its id) as a "PARAM"
    child with only "id" and "value", all in their stored order. What the parameter-state
    object reads as 0 (an array or binary "value") is stored as that number. Content that
    is too large to carry goes: a long type becomes the plug-in's own, a long or
    structured preset property is dropped. */
juce::ValueTree ownContent (const juce::ValueTree& stored, const juce::StringArray& parameterIds)
{
    static const juce::Identifier idId ("id"), valueId ("value"),
        currentPresetId (PresetPropertyIDs::currentPreset), presetModifiedId (PresetPropertyIDs::presetModified);

    juce::ValueTree own (isSmall (stored.getType().toString()) ? stored.getType() : juce::Identifier (stateType));

    for (int i = 0; i < stored.getNumProperties(); ++i)
    {
        const auto name = stored.getPropertyName (i);
        const auto& value = stored.getProperty (name);

        if ((name == currentPresetId || name == presetModifiedId) && isSmall (value))
            own.setProperty (name, value, nullptr);
    }

    auto boundChild = boundChildIndices (stored, parameterIds);
    std::sort (boundChild.begin(), boundChild.end());

    for (const auto index : boundChild)
    {
        if (index < 0)
            continue;

        const auto child = stored.getChild (index);
        juce::ValueTree param ("PARAM");
        param.setProperty (idId, child.getProperty (idId), nullptr);

        if (const auto* value = child.getPropertyPointer (valueId))
            param.setProperty (valueId, value->isArray() || value->isBinaryData() ? juce::var (0.0) : *value, nullptr);

        own.appendChild (param, nullptr);
    }

    return own;
}
} // namespace

GuipluginAudioProcessor::GuipluginAudioProcessor()
    : GuipluginAudioProcessor (getDefaultPresetsFolder())
{
}

GuipluginAudioProcessor::GuipluginAudioProcessor (const juce::File& presetsFolder)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    apvts = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, stateType, generateLayout());
    stateMirror = std::make_unique<StateTreeMirror> (apvts->state);
    presetManager = std::make_unique<ProcessorPresetManager> (*this, *apvts, presetsFolder, ".rcp");

    // Each call only queues its load; the sets' index order is the call order.
    using namespace EmbeddedResources;

    lowBandIR.setIRForValue (lowBandImpulse00, lowBandImpulse00Size, 0.0f, 0.0f);
    lowBandIR.setIRForValue (lowBandImpulse01, lowBandImpulse01Size, 0.1f, 0.0f);
    lowBandIR.setIRForValue (lowBandImpulse02, lowBandImpulse02Size, 0.2f, 0.0f);
    lowBandIR.setIRForValue (lowBandImpulse03, lowBandImpulse03Size, 0.3f, 0.0f);
    lowBandIR.setIRForValue (lowBandImpulse04, lowBandImpulse04Size, 0.4f, 0.0f);
    lowBandIR.setIRForValue (neutralImpulse, neutralImpulseSize, 0.5f, 0.0f);
    lowBandIR.setIRForValue (lowBandImpulse06, lowBandImpulse06Size, 0.6f, 0.0f);
    lowBandIR.setIRForValue (lowBandImpulse07, lowBandImpulse07Size, 0.7f, 0.0f);
    lowBandIR.setIRForValue (lowBandImpulse08, lowBandImpulse08Size, 0.8f, 0.0f);
    lowBandIR.setIRForValue (lowBandImpulse09, lowBandImpulse09Size, 0.9f, 0.0f);
    lowBandIR.setIRForValue (lowBandImpulse10, lowBandImpulse10Size, 1.0f, 0.0f);

    // The high band's files are stored 14 dB down; the neutral impulse is not.
    highBandIR.setIRForValue (highBandImpulse00, highBandImpulse00Size, 0.0f, 14.0f);
    highBandIR.setIRForValue (highBandImpulse01, highBandImpulse01Size, 0.1f, 14.0f);
    highBandIR.setIRForValue (highBandImpulse02, highBandImpulse02Size, 0.2f, 14.0f);
    highBandIR.setIRForValue (highBandImpulse03, highBandImpulse03Size, 0.3f, 14.0f);
    highBandIR.setIRForValue (highBandImpulse04, highBandImpulse04Size, 0.4f, 14.0f);
    highBandIR.setIRForValue (neutralImpulse, neutralImpulseSize, 0.5f, 0.0f);
    highBandIR.setIRForValue (highBandImpulse06, highBandImpulse06Size, 0.6f, 14.0f);
    highBandIR.setIRForValue (highBandImpulse07, highBandImpulse07Size, 0.7f, 14.0f);
    highBandIR.setIRForValue (highBandImpulse08, highBandImpulse08Size, 0.8f, 14.0f);
    highBandIR.setIRForValue (highBandImpulse09, highBandImpulse09Size, 0.9f, 14.0f);
    highBandIR.setIRForValue (highBandImpulse10, highBandImpulse10Size, 1.0f, 14.0f);
}

GuipluginAudioProcessor::~GuipluginAudioProcessor() = default;

juce::File GuipluginAudioProcessor::getDefaultPresetsFolder()
{
    const auto applicationData = UntrustedFiles::userApplicationDataFolder();

    if (applicationData == juce::File())
        return {};

    return applicationData.getChildFile ("Hollowmere/Presets/Morvane/");
}

float GuipluginAudioProcessor::bandValueForKnob (float knob) noexcept
{
    return (float) (((double) knob + 15.0) / 30.0);
}

juce::AudioProcessorValueTreeState::ParameterLayout GuipluginAudioProcessor::generateLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto addFloat = [&layout] (const char* id, const char* name, const char* label,
                                     float start, float end, float interval)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (id, name,
                                                                 juce::NormalisableRange<float> (start, end, interval),
                                                                 0.0f,
                                                                 juce::AudioParameterFloatAttributes().withLabel (label)));
    };

    addFloat (ParameterIDs::highBand, "HiBand", "HighBand", -15.0f, 15.0f, 0.001f);
    addFloat (ParameterIDs::lowBand, "LoBand", "LowBand", -15.0f, 15.0f, 0.001f);
    addFloat (ParameterIDs::preDrive, "PreAmp", "PreDrive", -10.0f, 0.0f, 0.001f);
    addFloat (ParameterIDs::postGain, "Post Gain", "PostGain", -48.0f, 0.0f, 0.001f);
    addFloat (ParameterIDs::driveType, "Drive Switch", "DriveType", 0.0f, 1.0f, 0.5f);

    layout.add (std::make_unique<juce::AudioParameterBool> (ParameterIDs::power, "Main Power", false,
                                                            juce::AudioParameterBoolAttributes().withLabel ("poweR Power")));

    layout.add (std::make_unique<juce::AudioParameterChoice> (ParameterIDs::oversampling, "OverSampling", oversamplingChoices, 0,
                                                              juce::AudioParameterChoiceAttributes().withLabel ("Oversampling Factor")));

    return layout;
}

const juce::String GuipluginAudioProcessor::getName() const
{
    return "Morvane";
}

void GuipluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto channels = getChannelCountOfBus (true, 0);

    // A gain's ramp is lost at a NaN or tiny rate and its length overflows at a huge one,
    // so the gains run at the rate the bands use.
    const auto rate = SampleRateRange::usable (sampleRate);

    // The host's maximum is only a hint; every stage takes blocks of any length.
    const auto blockLength = BlockLengthRange::usable (maximumExpectedSamplesPerBlock);

    // Each band starts at rest where its knob stands: the first block sets the same value,
    // so a host's reactivation (a bounce, a new buffer size) does not sweep the bands.
    const auto low = apvts->getRawParameterValue (ParameterIDs::lowBand)->load();
    const auto high = apvts->getRawParameterValue (ParameterIDs::highBand)->load();

    lowBandIR.prepare (rate, blockLength, channels, bandValueForKnob (low));
    highBandIR.prepare (rate, blockLength, channels, bandValueForKnob (high));

    // Only the sample rate matters to a gain stage. The first preparation keeps both at
    // 0, so the first block fades in; later ones settle each on its last target.
    const juce::dsp::ProcessSpec spec { rate,
                                        (juce::uint32) blockLength,
                                        (juce::uint32) juce::jmax (1, channels) };

    for (auto* gain : { &preDriveGain, &postDriveGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (0.02);
    }

    lstmLeft.model.reset();
    lstmRight.model.reset();

    nlohmann::json weights;

    {
        juce::MemoryInputStream text (EmbeddedResources::driveModelJson, (size_t) EmbeddedResources::driveModelJsonSize, false);
        weights = nlohmann::json::parse (text.readEntireStreamAsString().toStdString());
    }

    lstmLeft.load_json3 (weights);
    lstmRight.load_json3 (weights);
}

void GuipluginAudioProcessor::releaseResources()
{
}

void GuipluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();

    for (auto channel = ins; channel < outs; ++channel)
        buffer.clear (channel, 0, n);

    // Some hosts flush parameters with empty blocks. Running the chain on one would make
    // the drive models skip their next conditioning ramp; nothing is lost by waiting for
    // real samples.
    if (n == 0)
        return;

    silenceNonFiniteSamples (buffer);

    const auto power = apvts->getRawParameterValue (ParameterIDs::power)->load();
    const auto high = apvts->getRawParameterValue (ParameterIDs::highBand)->load();
    const auto low = apvts->getRawParameterValue (ParameterIDs::lowBand)->load();
    const auto lowValue = bandValueForKnob (low);
    const auto pre = apvts->getRawParameterValue (ParameterIDs::preDrive)->load();
    preDriveGain.setGainDecibels (pre);
    const auto post = apvts->getRawParameterValue (ParameterIDs::postGain)->load();
    postDriveGain.setGainDecibels (post - pre);
    const auto drive = apvts->getRawParameterValue (ParameterIDs::driveType)->load();

    lowBandIR.setParamValue (lowValue);
    highBandIR.setParamValue (bandValueForKnob (high));

    juce::dsp::AudioBlock<float> block (buffer);
    preDriveGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    if (power == 0.0f)
    {
        const auto driven = juce::jmin (2, outs, buffer.getNumChannels());

        lstmLeft.process (buffer.getReadPointer (0), drive, buffer.getWritePointer (0), n);

        if (driven >= 2)
            lstmRight.process (buffer.getReadPointer (1), drive, buffer.getWritePointer (1), n);

        // The top drive type is trained hotter than the others.
        if (drive == 1.0f)
            for (int channel = 0; channel < driven; ++channel)
                buffer.applyGain (channel, 0, n, 0.5f);
    }

    postDriveGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    highBandIR.process (buffer);
    lowBandIR.process (buffer);
}

double GuipluginAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool GuipluginAudioProcessor::acceptsMidi() const
{
    return false;
}

bool GuipluginAudioProcessor::producesMidi() const
{
    return false;
}

bool GuipluginAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* GuipluginAudioProcessor::createEditor()
{
    return new GuipluginAudioProcessorEditor (*this);
}

bool GuipluginAudioProcessor::hasEditor() const
{
    return true;
}

int GuipluginAudioProcessor::getNumPrograms()
{
    return 1;
}

int GuipluginAudioProcessor::getCurrentProgram()
{
    return 0;
}

void GuipluginAudioProcessor::setCurrentProgram (int)
{
}

const juce::String GuipluginAudioProcessor::getProgramName (int index)
{
    // The single entry of the host's program list needs a name to show.
    return index == 0 ? juce::String ("Default") : juce::String();
}

void GuipluginAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void GuipluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    static const juce::Identifier valueId ("value");

    // Parameter values reach the state tree only on the parameter-state object's timer,
    // and that tree may only be touched on the message thread, while a host may save at
    // any moment on its own thread. So a copy of the tree gets each parameter's present
    // value, by the framework's own rule (where the stored value read as a float differs,
    // or is missing): a tree that already holds the values keeps its bytes.
    auto tree = stateMirror->copy();
    const auto ids = parameterIdsOf (*this);
    const auto bound = boundChildIndices (tree, ids);

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto* present = apvts->getRawParameterValue (ids[i]);

        if (present == nullptr || bound[(size_t) i] < 0)
            continue;

        auto child = tree.getChild (bound[(size_t) i]);
        const auto value = present->load();
        const auto* stored = child.getPropertyPointer (valueId);

        if (stored == nullptr || (float) *stored != value)
            child.setProperty (valueId, (double) value, nullptr);
    }

    juce::MemoryOutputStream stream (destData, false);
    tree.writeToStream (stream);
}

void GuipluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // Bounded reading: damaged bytes must not hang the host's restore call.
    auto tree = StateTreeReader::read (data, (size_t) sizeInBytes);

    if (! tree.isValid())
        return;

    // A stored value that reads as NaN would slip through the parameters' range limits
    // (every comparison with it is false) and reach the audio path; without its value a
    // parameter takes its default, as for any child that has none. A NaN number anywhere
    // else (an id, the preset name) names nothing, and JUCE cannot turn it into text.
    removeNotANumbers (tree);

    for (auto child : tree)
    {
        storeTextValueAsNumber (child);
        removeNotANumbers (child);
    }

    // A restored tree is saved again whole, with the parameters' children and the preset
    // properties added to it, and the next read ends where its budgets run out. So a tree
    // stays as it was stored only while its saved form spends at most half of each
    // budget; a larger one keeps only the plug-in's own content, which always reads back.
    if (! StateTreeReader::savedFormFitsWithin (tree, 0.5))
        tree = ownContent (tree, parameterIdsOf (*this));

    apvts->replaceState (tree);
}

bool GuipluginAudioProcessor::isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

// The framework's plug-in client creates one processor per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GuipluginAudioProcessor();
}
