/*
 * Drives a plug-in through a small host cycle. Vst3Instance::create takes the first audio-effect
 * class the factory can instantiate, initialises its component and edit controller against a host
 * object, and connects the two through their connection points. start sets up 32-bit realtime
 * processing and activates the first audio input and output buses. process wraps caller-owned
 * channel pointers into ProcessData, and render cuts a whole buffer into blocks of cycling
 * lengths. Vst3ParameterChanges supplies input changes only, each queue holding one value at
 * sample offset 0.
 */
#include "Vst3Processing.h"

#include "Vst3HostApplication.h"

#include <cstring>

namespace morvane::test
{
using namespace Steinberg;

namespace
{
bool sameIid (const TUID a, const TUID b)
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}
} // namespace

//==============================================================================
void Vst3ParameterChanges::add (Vst::ParamID id, Vst::ParamValue value) noexcept
{
    // Changes beyond maxParameters are dropped silently; adding the same id twice makes a second
    // queue rather than replacing the first.
    if (used < maxParameters)
    {
        queues[(size_t) used].id = id;
        queues[(size_t) used].value = value;
        ++used;
    }
}

Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::getParameterData (int32 index)
{
    // Bounded by used, not by the array size, so queues left over past used are never exposed.
    return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::addParameterData (const Vst::ParamID&, int32& index)
{
    // Input changes only: the plug-in's own changes are not collected.
    index = 0;
    return nullptr;
}

tresult PLUGIN_API Vst3ParameterChanges::queryInterface (const TUID queried, void** obj)
{
    // Unlike the memory stream, this returns the interface without calling addRef.
    if (sameIid (queried, FUnknown_iid) || sameIid (queried, Vst::IParameterChanges_iid))
    {
        *obj = static_cast<Vst::IParameterChanges*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Vst3ParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& valueOut)
{
    // Each queue holds exactly one point, so only index 0 exists, and its value applies from the
    // block's first sample.
    if (index != 0)
        return kResultFalse;

    sampleOffset = 0;
    valueOut = value;
    return kResultOk;
}

tresult PLUGIN_API Vst3ParameterChanges::Queue::addPoint (int32, Vst::ParamValue, int32& index)
{
    index = 0;
    // New points are refused, so the queue keeps its single value.
    return kResultFalse;
}

tresult PLUGIN_API Vst3ParameterChanges::Queue::queryInterface (const TUID queried, void** obj)
{
    if (sameIid (queried, FUnknown_iid) || sameIid (queried, Vst::IParamValueQueue_iid))
    {
        *obj = static_cast<Vst::IParamValueQueue*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
std::unique_ptr<Vst3Instance> Vst3Instance::create (Vst3Module& module, juce::String& error)
{
    auto& factory = module.getFactory();
    std::unique_ptr<Vst3Instance> instance (new Vst3Instance());
    instance->host = owned (new Vst3HostApplication());

    // Stops at the first audio-effect class whose instance is created; classes of any other
    // category are skipped.
    for (int32 i = 0; i < factory.countClasses() && instance->component == nullptr; ++i)
    {
        PClassInfo info {};

        if (factory.getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        void* object = nullptr;

        if (factory.createInstance (info.cid, Vst::IComponent_iid, &object) == kResultOk && object != nullptr)
            instance->component = owned (static_cast<Vst::IComponent*> (object));
    }

    // Returning here destroys the instance, and its destructor terminates any component it holds,
    // even one whose initialize failed.
    if (instance->component == nullptr || instance->component->initialize (instance->host) != kResultOk)
    {
        error = "The factory made no audio component that initialises";
        return nullptr;
    }

    TUID controllerId {};
    void* object = nullptr;

    // The controller class is named by the component itself rather than found by scanning the
    // factory.
    if (instance->component->getControllerClassId (controllerId) != kResultOk
        || factory.createInstance (controllerId, Vst::IEditController_iid, &object) != kResultOk || object == nullptr)
    {
        error = "The factory made no edit controller";
        return nullptr;
    }

    instance->controller = owned (static_cast<Vst::IEditController*> (object));

    if (instance->controller->initialize (instance->host) != kResultOk)
    {
        error = "The edit controller does not initialise";
        return nullptr;
    }

    instance->processor = queryVst3<Vst::IAudioProcessor> (instance->component, Vst::IAudioProcessor_iid);
    instance->componentConnection = queryVst3<Vst::IConnectionPoint> (instance->component, Vst::IConnectionPoint_iid);
    instance->controllerConnection = queryVst3<Vst::IConnectionPoint> (instance->controller, Vst::IConnectionPoint_iid);

    if (instance->processor == nullptr || instance->componentConnection == nullptr || instance->controllerConnection == nullptr)
    {
        error = "The component or controller lacks an interface a host needs";
        return nullptr;
    }

    // Each side connects to the other so messages can flow both ways; the destructor disconnects
    // both before terminating.
    instance->componentConnection->connect (instance->controllerConnection);
    instance->controllerConnection->connect (instance->componentConnection);
    return instance;
}

Vst3Instance::~Vst3Instance()
{
    // Processing is stopped before the connections are cut; the controller then terminates before
    // the component.
    stop();

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    if (controller != nullptr)
        controller->terminate();

    if (component != nullptr)
        component->terminate();
}

bool Vst3Instance::start (int32 maxSamplesPerBlock, double sampleRate)
{
    // A repeated start stops first, so setupProcessing never reaches an active component.
    stop();

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxSamplesPerBlock, sampleRate };

    if (processor->setupProcessing (setup) != kResultOk)
        return false;

    // Only bus 0 in each direction is activated, and the results are not checked.
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    if (component->setActive (true) != kResultOk)
        return false;

    // active is set only on full success, so after a failed start, stop does nothing, even if
    // setupProcessing went through.
    processor->setProcessing (true);
    active = true;
    return true;
}

void Vst3Instance::stop()
{
    if (! active)
        return;

    processor->setProcessing (false);
    component->setActive (false);
    active = false;
}

tresult Vst3Instance::process (const float* const* input, float* const* output, int32 numSamples, Vst3ParameterChanges* changes,
                               int numChannels)
{
    // Only one or two channels are expected, matching the two-slot pointer arrays that render
    // builds.
    jassert (numChannels == 1 || numChannels == 2);

    for (size_t ch = 0; ch < (size_t) numChannels; ++ch)
    {
        // The interface takes non-const channels; the plug-in only reads its input.
        inputChannels[ch] = const_cast<float*> (input[ch]);
        outputChannels[ch] = output[ch];
    }

    // The bus structures are members rebuilt on every call, so the pointers they hold stay valid
    // for the whole process call.
    inputBus.numChannels = numChannels;
    inputBus.channelBuffers32 = inputChannels.data();
    outputBus.numChannels = numChannels;
    outputBus.channelBuffers32 = outputChannels.data();

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    // Null, as render passes it, means the block carries no parameter changes.
    data.inputParameterChanges = changes;

    return processor->process (data);
}

juce::AudioBuffer<float> Vst3Instance::render (const juce::AudioBuffer<float>& input, const std::vector<int>& blockLengths)
{
    const auto channels = input.getNumChannels();
    jassert ((channels == 1 || channels == 2) && ! blockLengths.empty());

    juce::AudioBuffer<float> output (channels, input.getNumSamples());
    output.clear();

    for (int start = 0, index = 0; start < input.getNumSamples(); ++index)
    {
        // Lengths cycle and the last block is cut short; e.g. lengths {64, 100} over 300 samples
        // give blocks of 64, 100, 64 and then 72.
        const auto length = juce::jmin (blockLengths[(size_t) index % blockLengths.size()], input.getNumSamples() - start);
        // For mono, both slots point at channel 0 because channels - 1 is 0; process then reads
        // only the first slot.
        const float* in[2] = { input.getReadPointer (0, start), input.getReadPointer (channels - 1, start) };
        float* out[2] = { output.getWritePointer (0, start), output.getWritePointer (channels - 1, start) };
        // The result is not checked; output was cleared beforehand.
        process (in, out, length, nullptr, channels);
        start += length;
    }

    return output;
}

Vst::ParamID Vst3Instance::parameterId (const char* idString)
{
    // 31 × h plus each code point, bit 31 cleared: the IDs are plain ASCII.
    uint32 h = 0;

    // E.g. "ab" gives h = 97, then 31 × 97 + 98 = 3105.
    for (auto* c = idString; *c != 0; ++c)
        h = 31u * h + (uint32) (unsigned char) *c;

    return h & 0x7fffffffu;
}
} // namespace morvane::test
