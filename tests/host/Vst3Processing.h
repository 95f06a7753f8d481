#pragma once

#include "Vst3Module.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>
#include <memory>
#include <vector>

namespace morvane::test
{
/** The parameter changes a host hands to one process call: one point per parameter, in
    fixed storage, so that neither filling nor reading them allocates. Lives as long as the
    host that owns it; its reference counting does nothing. */
class Vst3ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    static constexpr int maxParameters = 16;

    void clear() noexcept { used = 0; }

    /** Adds one parameter's new normalised value at sample offset 0; ignored when full. */
    void add (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) noexcept;

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    class Queue final : public Steinberg::Vst::IParamValueQueue
    {
    public:
        Steinberg::Vst::ParamID id = 0;
        Steinberg::Vst::ParamValue value = 0.0;

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& valueOut) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32& index) override;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    std::array<Queue, maxParameters> queues;
    Steinberg::int32 used = 0;
};

/** One instance of the bundle's audio component and edit controller, created, connected
    and driven through the plain VST3 interfaces, in the order a host uses: processing set
    up, buses and component activated, processing on, then process calls of stereo 32-bit
    audio. Threads: like a host, set-up on one thread and process calls on one (possibly
    another) thread, never both at once. */
class Vst3Instance
{
public:
    /** Null, with error filled, when the factory cannot create and initialise the pair. */
    static std::unique_ptr<Vst3Instance> create (Vst3Module& module, juce::String& error);

    ~Vst3Instance();

    /** setupProcessing (real-time, 32-bit), then activation; true when the component
        accepted both. The host's values go through unchanged, whatever they are. */
    bool start (Steinberg::int32 maxSamplesPerBlock, double sampleRate);

    /** Processing off and the component deactivated. */
    void stop();

    /** One process call over numSamples samples of numChannels channels (1 or 2) on each
        bus, output separate from input. Allocates nothing on the host's side. */
    Steinberg::tresult process (const float* const* input, float* const* output, Steinberg::int32 numSamples,
                                Vst3ParameterChanges* changes = nullptr, int numChannels = 2);

    /** The whole mono or stereo input in process calls of the given lengths (repeated when
        the list runs out; a 0 is an empty call that takes no samples), returning the output. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const std::vector<int>& blockLengths);

    Steinberg::Vst::IAudioProcessor& getProcessor() const noexcept { return *processor; }
    Steinberg::Vst::IComponent& getComponent() const noexcept { return *component; }

    /** The VST3 ID a host sees for one of the plug-in's parameter ID strings. */
    static Steinberg::Vst::ParamID parameterId (const char* idString);

private:
    Vst3Instance() = default;

    Steinberg::IPtr<Steinberg::Vst::IHostApplication> host;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection;
    bool active = false;

    std::array<float*, 2> inputChannels {};
    std::array<float*, 2> outputChannels {};
    Steinberg::Vst::AudioBusBuffers inputBus {};
    Steinberg::Vst::AudioBusBuffers outputBus {};

    JUCE_DECLARE_NON_COPYABLE (Vst3Instance)
};
} // namespace morvane::test
