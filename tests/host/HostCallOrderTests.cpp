// Process calls that break VST3's call order, made to the built bundle through the plain
// interfaces: audio before any activation, in other channels than the client last
// prepared for, or in buses it cannot read. Each must come back refused, with silence in
// the host's outputs and nothing else changed, and the next activation must then play as
// if the call had never been made.

#include "HostTestSupport.h"
#include "OpenedBundleTest.h"
#include "Vst3Processing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace morvane::test
{
namespace
{
using namespace Steinberg;

constexpr int32 blockSize = 512;
constexpr double sampleRate = 48000.0;
constexpr float marker = 0.5f;

/** What a host does to the instance before the call under test. */
enum class Step
{
    mono,       // setBusArrangements (mono, mono)
    stereo,     // setBusArrangements (stereo, stereo)
    setUp,      // setupProcessing (48 kHz, 512)
    activate,   // buses on, setActive (true), setProcessing (true)
    play,       // two blocks in the arrangement's channels
    deactivate  // setProcessing (false), setActive (false)
};

/** How the buses of the call under test differ from an ordinary call. */
enum class Fault
{
    none,
    nullChannel,          // the second channel of each bus is null
    noInputBusArray,      // one input bus announced, no array of buses
    noInputBus,           // no input bus at all
    twoInputBuses,        // a second input bus that the plug-in does not have
    negativeChannelCount  // the input bus has -1 channels
};

struct CallOrderCase
{
    const char* name;
    std::vector<Step> steps;
    int channels; // in each bus of the call under test
    Fault fault;
    tresult expected;
};

[[maybe_unused]] void PrintTo (const CallOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

/** Host channels for one call, each its own heap block with guard samples after the
    block, so that a write past the block's end shows (and ASan sees reads past it). */
struct HostChannels
{
    static constexpr int guard = 64;

    HostChannels (int numChannels, int numSamples, float fill)
        : channels ((size_t) numChannels, std::vector<float> ((size_t) (numSamples + guard), fill))
    {
        for (auto& channel : channels)
            pointers.push_back (channel.data());
    }

    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
};

/** One instance as a host drives it: the steps, the process calls, and the channel count
    of its present arrangement. */
class Host
{
public:
    explicit Host (Vst3Module& module)
    {
        juce::String error;
        instance = Vst3Instance::create (module, error);
        EXPECT_NE (instance, nullptr) << error;
    }

    ~Host()
    {
        if (active)
            take (Step::deactivate);
    }

    bool isValid() const { return instance != nullptr; }
    int getChannels() const { return channels; }

    void take (Step step)
    {
        auto& processor = instance->getProcessor();
        auto& component = instance->getComponent();

        switch (step)
        {
            case Step::mono:
            case Step::stereo:
            {
                auto arrangement = step == Step::mono ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
                auto out = arrangement;
                ASSERT_EQ (processor.setBusArrangements (&arrangement, 1, &out, 1), kResultTrue);
                channels = step == Step::mono ? 1 : 2;
                break;
            }
            case Step::setUp:
            {
                Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
                ASSERT_EQ (processor.setupProcessing (setup), kResultOk);
                break;
            }
            case Step::activate:
                component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
                component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);
                ASSERT_EQ (component.setActive (true), kResultOk);
                processor.setProcessing (true);
                active = true;
                break;
            case Step::play:
                EXPECT_GT (render (2 * blockSize).getMagnitude (0, 2 * blockSize), 0.0f) << "the instance plays";
                break;
            case Step::deactivate:
                processor.setProcessing (false);
                component.setActive (false);
                active = false;
                break;
        }
    }

    /** The test signal in blocks in the arrangement's channels, output separate. */
    juce::AudioBuffer<float> render (int numSamples)
    {
        return instance->render (makeTestSignal (channels, numSamples, sampleRate), { blockSize });
    }

    tresult process (Vst::ProcessData& data) { return instance->getProcessor().process (data); }

    static Vst::ProcessData makeData (int32 numSamples)
    {
        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        return data;
    }

private:
    std::unique_ptr<Vst3Instance> instance;
    int channels = 2;
    bool active = false;
};

class HostCallOrder : public OpenedBundleTest, public ::testing::WithParamInterface<CallOrderCase>
{
protected:
    /** The case's steps, the call under test when given, then a new activation in the
        arrangement the host has now and a few blocks played; returns those blocks. */
    static juce::AudioBuffer<float> runCase (bool withCallUnderTest)
    {
        const auto& c = GetParam();
        Host host (*module);

        if (! host.isValid())
            return {};

        for (const auto step : c.steps)
            host.take (step);

        if (withCallUnderTest)
            makeCallUnderTest (host);

        host.take (Step::deactivate);
        host.take (Step::activate);
        return host.render (8 * blockSize);
    }

    static void makeCallUnderTest (Host& host)
    {
        const auto& c = GetParam();
        const auto input = makeTestSignal (c.channels, blockSize, sampleRate);
        HostChannels in (c.channels, blockSize, 0.0f);
        HostChannels out (c.channels, blockSize, marker);

        for (int ch = 0; ch < c.channels; ++ch)
            std::copy (input.getReadPointer (ch), input.getReadPointer (ch) + blockSize, in.channels[(size_t) ch].begin());

        const auto inputBefore = in.channels;

        if (c.fault == Fault::nullChannel)
            in.pointers[1] = out.pointers[1] = nullptr;

        Vst::AudioBusBuffers inBuses[2] {};
        inBuses[0].numChannels = c.fault == Fault::negativeChannelCount ? -1 : c.channels;
        inBuses[0].channelBuffers32 = in.pointers.data();
        inBuses[1] = inBuses[0];
        Vst::AudioBusBuffers outBus {};
        outBus.numChannels = c.channels;
        outBus.channelBuffers32 = out.pointers.data();

        auto data = Host::makeData (blockSize);
        data.numInputs = c.fault == Fault::noInputBus ? 0 : c.fault == Fault::twoInputBuses ? 2 : 1;
        data.inputs = c.fault == Fault::noInputBusArray ? nullptr : inBuses;
        data.numOutputs = 1;
        data.outputs = &outBus;

        // A change that the output after the next activation would show, had it been applied.
        Vst3ParameterChanges changes;
        changes.add (Vst3Instance::parameterId ("predrive"), 1.0);
        changes.add (Vst3Instance::parameterId ("highband"), 0.0);
        data.inputParameterChanges = &changes;

        EXPECT_EQ (host.process (data), c.expected);

        for (int ch = 0; ch < c.channels; ++ch)
        {
            SCOPED_TRACE ("channel " + std::to_string (ch));
            const auto& channel = out.channels[(size_t) ch];
            const auto handedOver = out.pointers[(size_t) ch] != nullptr;

            for (int i = 0; i < blockSize + HostChannels::guard; ++i)
            {
                const auto expected = handedOver && i < blockSize ? 0.0f : marker;
                ASSERT_EQ (channel[(size_t) i], expected) << "sample " << i;
            }
        }

        EXPECT_EQ (in.channels, inputBefore);
    }
};

TEST_P (HostCallOrder, CallIsRefusedWithSilenceAndTheNextActivationPlaysAsUsual)
{
    const auto output = runCase (true);
    const auto expected = runCase (false);
    ASSERT_GT (output.getNumSamples(), 0);
    expectAudibleAndEqualWithinRounding (output, expected);
}

INSTANTIATE_TEST_SUITE_P (
    Calls,
    HostCallOrder,
    ::testing::Values (
        // Before any activation: the client is prepared for no layout.
        CallOrderCase { "nothing set up or activated", {}, 2, Fault::none, kNotInitialized },
        CallOrderCase { "set up never activated", { Step::setUp }, 2, Fault::none, kNotInitialized },
        CallOrderCase { "mono set up stereo arranged never activated", { Step::mono, Step::setUp, Step::stereo }, 2, Fault::none, kNotInitialized },
        // Other channels than the last activation prepared for.
        CallOrderCase { "mono played stereo arranged not activated again",
                        { Step::mono, Step::setUp, Step::activate, Step::play, Step::deactivate, Step::stereo }, 2, Fault::none, kResultFalse },
        CallOrderCase { "stereo played mono arranged not activated again",
                        { Step::stereo, Step::setUp, Step::activate, Step::play, Step::deactivate, Step::mono }, 1, Fault::none, kResultFalse },
        CallOrderCase { "stereo played mono set up stereo arranged not activated again",
                        { Step::stereo, Step::setUp, Step::activate, Step::play, Step::deactivate, Step::mono, Step::setUp, Step::stereo }, 2, Fault::none, kNotInitialized },
        // Host buffers that do not match the arrangement the client plays.
        CallOrderCase { "stereo active mono buffers", { Step::setUp, Step::activate, Step::play }, 1, Fault::none, kResultFalse },
        CallOrderCase { "mono active stereo buffers", { Step::mono, Step::setUp, Step::activate, Step::play }, 2, Fault::none, kResultFalse },
        CallOrderCase { "stereo active three channel buffers", { Step::setUp, Step::activate, Step::play }, 3, Fault::none, kResultFalse },
        CallOrderCase { "stereo active null channels", { Step::setUp, Step::activate, Step::play }, 2, Fault::nullChannel, kResultFalse },
        CallOrderCase { "stereo active no input bus array", { Step::setUp, Step::activate, Step::play }, 2, Fault::noInputBusArray, kResultFalse },
        CallOrderCase { "stereo active no input bus", { Step::setUp, Step::activate, Step::play }, 2, Fault::noInputBus, kResultFalse },
        CallOrderCase { "stereo active two input buses", { Step::setUp, Step::activate, Step::play }, 2, Fault::twoInputBuses, kResultFalse },
        CallOrderCase { "stereo active negative channel count", { Step::setUp, Step::activate, Step::play }, 2, Fault::negativeChannelCount, kResultFalse }),
    [] (const ::testing::TestParamInfo<CallOrderCase>& param)
    {
        return juce::String (param.param.name).replaceCharacter (' ', '_').toStdString();
    });
} // namespace
} // namespace morvane::test
