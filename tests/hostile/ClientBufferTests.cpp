// The framework's VST3 client between a host's block and the processor: the buffer mapper
// of the build's patched juce_VST3Common.h, compiled here with the processor, so that the
// slicing of blocks longer than the client prepared for, and the refusal of calls it was
// not prepared for, also run under the sanitizers, whose builds make no bundle. The
// client's process call asks the mapper and hands its blocks to processInSlices exactly
// as these tests do.

#include "HostileTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include MORVANE_PATCHED_VST3_COMMON

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>

namespace morvane::hostile
{
namespace
{
struct SliceCase
{
    const char* name;
    int preparedLength;
    std::vector<int> blockLengths;
};

[[maybe_unused]] void PrintTo (const SliceCase& c, std::ostream* os)
{
    *os << c.name;
}

/** A host's process call of single-precision audio: one bus in, one bus out. */
Steinberg::Vst::ProcessData makeCall (Steinberg::Vst::AudioBusBuffers& in, Steinberg::Vst::AudioBusBuffers& out, int numSamples)
{
    Steinberg::Vst::ProcessData data {};
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    return data;
}

class ClientBuffers : public ::testing::TestWithParam<SliceCase>
{
protected:
    /** The input through the client's mapper and the processor, in host blocks of the
        case's lengths, in place (one set of channels for input and output, as many hosts
        do) or into separate output channels. */
    juce::AudioBuffer<float> renderThroughTheClient (const juce::AudioBuffer<float>& input, bool inPlace)
    {
        const auto& c = GetParam();
        auto processor = makeProcessor (folder.get());
        prepare (*processor, 48000.0, c.preparedLength, 2);

        // What the client does when a host sets up and activates it.
        juce::ClientBufferMapper mapper;
        mapper.updateFromProcessor (*processor);
        mapper.setInputBusHostActive (0, true);
        mapper.setOutputBusHostActive (0, true);
        mapper.prepare (c.preparedLength, true);

        // The host's channels, exactly as long as the signal: any write past a block's end
        // at the last block is outside them.
        auto hostInput = input;
        juce::AudioBuffer<float> hostOutput (2, input.getNumSamples());
        hostOutput.clear();
        auto& output = inPlace ? hostInput : hostOutput;
        juce::MidiBuffer midi;

        for (int start = 0, index = 0; start < input.getNumSamples(); ++index)
        {
            const auto length = juce::jmin (c.blockLengths[(size_t) index % c.blockLengths.size()], input.getNumSamples() - start);
            float* in[2] = { hostInput.getWritePointer (0, start), hostInput.getWritePointer (1, start) };
            float* out[2] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };

            Steinberg::Vst::AudioBusBuffers inBus {};
            inBus.numChannels = 2;
            inBus.channelBuffers32 = in;
            Steinberg::Vst::AudioBusBuffers outBus {};
            outBus.numChannels = 2;
            outBus.channelBuffers32 = out;

            auto data = makeCall (inBus, outBus, length);

            int slices = 0;
            int sliced = 0;

            juce::processInSlices<float> (mapper, data, [&] (juce::AudioBuffer<float>& slice)
            {
                EXPECT_EQ (slice.getNumChannels(), 2);
                EXPECT_LE (slice.getNumSamples(), c.preparedLength);
                ++slices;
                sliced += slice.getNumSamples();
                processor->processBlock (slice, midi);
            });

            EXPECT_EQ (sliced, length);
            EXPECT_EQ (slices, juce::jmax (1, (length + c.preparedLength - 1) / c.preparedLength)) << "a block of " << length;
            start += length;
        }

        return output;
    }

    TemporaryFolder folder;
};

TEST_P (ClientBuffers, LongBlocksAreProcessedInSlicesAsInPreparedBlocks)
{
    const auto& c = GetParam();
    const auto input = makeSignal (2, 6000, 48000.0);

    auto reference = makeProcessor (folder.get());
    prepare (*reference, 48000.0, c.preparedLength, 2);
    const auto expected = hostile::render (*reference, input, { c.preparedLength });
    const auto peak = expected.getMagnitude (0, input.getNumSamples());
    ASSERT_GT (peak, 0.05f);

    for (const auto inPlace : { false, true })
    {
        SCOPED_TRACE (inPlace ? "in place" : "separate output");
        const auto output = renderThroughTheClient (input, inPlace);
        EXPECT_TRUE (allFinite (output));
        EXPECT_LE (maxDifference (output, expected, 0, input.getNumSamples()), 1.0e-5f * peak);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Blocks,
    ClientBuffers,
    ::testing::Values (
        SliceCase { "prepared 64 blocks of 128", 64, { 128 } },
        SliceCase { "prepared 512 blocks of 513", 512, { 513 } },
        SliceCase { "prepared 512 blocks of 528", 512, { 528 } },
        SliceCase { "prepared 512 changing lengths", 512, { 1024, 1, 0, 700, 512, 2500 } }),
    [] (const ::testing::TestParamInfo<SliceCase>& param)
    {
        return juce::String (param.param.name).replaceCharacter (' ', '_').toStdString();
    });

//==============================================================================
/** Host channels for one call, each a heap block of exactly the call's length, so that the
    sanitizers see any access past it; output channels start at a value that is not 0. */
struct HostBus
{
    static constexpr float marker = 0.5f;

    HostBus (int numChannels, int numSamples, float fill)
        : channels ((size_t) juce::jmax (0, numChannels), std::vector<float> ((size_t) numSamples, fill))
    {
        for (auto& channel : channels)
            pointers.push_back (channel.data());

        bus.numChannels = numChannels;
        bus.channelBuffers32 = pointers.data();
    }

    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
    Steinberg::Vst::AudioBusBuffers bus {};
};

Steinberg::Vst::ProcessData makeCall (HostBus& in, HostBus& out, int numSamples)
{
    return makeCall (in.bus, out.bus, numSamples);
}

/** The client's mapper and processor, driven by the calls a host makes to the client: the
    component's initialisation, arrangements, set-ups and activations, in any order. */
class Client
{
public:
    enum class Step { mono, stereo, setUp, activate };

    static constexpr int blockSize = 512;

    explicit Client (const juce::File& presetsFolder)
        : processor (makeProcessor (presetsFolder))
    {
        // The component's initialisation prepares the buffers alone.
        mapper.updateFromProcessor (*processor);
        mapper.setInputBusHostActive (0, true);
        mapper.setOutputBusHostActive (0, true);
        mapper.prepare (1024, false);
    }

    void take (Step step)
    {
        switch (step)
        {
            case Step::mono:
            case Step::stereo:
            {
                // setBusArrangements: the processor's layout and the maps change, nothing is prepared.
                channels = step == Step::mono ? 1 : 2;
                const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (set);
                layout.outputBuses.add (set);
                ASSERT_TRUE (processor->setBusesLayout (layout));
                mapper.updateFromProcessor (*processor);
                break;
            }
            case Step::setUp:
                mapper.updateFromProcessor (*processor);
                mapper.prepare (blockSize, false);
                break;
            case Step::activate:
                prepare (*processor, 48000.0, blockSize, channels);
                mapper.updateFromProcessor (*processor);
                mapper.prepare (blockSize, true);
                break;
        }
    }

    /** One call as the client's process makes it: processed when the mapper says it fits,
        else answered with silence. True when it was processed. */
    bool processOrSilence (Steinberg::Vst::ProcessData& data)
    {
        if (! mapper.isPreparedFor<float> (data))
        {
            juce::silenceHostOutputs<float> (data);
            return false;
        }

        juce::MidiBuffer midi;
        juce::processInSlices<float> (mapper, data, [&] (juce::AudioBuffer<float>& slice)
        {
            EXPECT_EQ (slice.getNumChannels(), channels);
            processor->processBlock (slice, midi);
        });
        return true;
    }

    static void expectSilence (const HostBus& out, int numSamples)
    {
        for (size_t ch = 0; ch < out.channels.size(); ++ch)
        {
            const auto& channel = out.channels[ch];
            const auto expected = out.pointers[ch] != nullptr ? 0.0f : HostBus::marker;

            for (int i = 0; i < numSamples; ++i)
                ASSERT_EQ (channel[(size_t) i], expected) << "channel " << ch << ", sample " << i;
        }
    }

    std::unique_ptr<GuipluginAudioProcessor> processor;
    juce::ClientBufferMapper mapper;
    int channels = 2;
};

class ClientPreparation : public ::testing::Test
{
protected:
    using Step = Client::Step;
    static constexpr int blockSize = Client::blockSize;

    TemporaryFolder folder;
};

TEST_F (ClientPreparation, ProcessesOnlyTheChannelsTheLastActivationPreparedFor)
{
    using S = Step;
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        bool prepared;
        bool fits;
    } cases[] = {
        { "initialised only", {}, false, false },
        { "set up, never activated", { S::setUp }, false, false },
        { "mono set up, stereo arranged, never activated", { S::mono, S::setUp, S::stereo }, false, false },
        { "activated", { S::setUp, S::activate }, true, true },
        { "activated mono", { S::mono, S::setUp, S::activate }, true, true },
        { "activated mono, stereo arranged", { S::mono, S::activate, S::stereo }, true, false },
        { "activated stereo, mono arranged", { S::activate, S::mono }, true, false },
        { "activated stereo, mono arranged and back", { S::activate, S::mono, S::stereo }, true, true },
        { "activated, set up again", { S::activate, S::setUp }, true, true },
        { "activated mono, stereo arranged, set up", { S::mono, S::activate, S::stereo, S::setUp }, false, false },
        { "activated stereo, mono set up, stereo arranged", { S::activate, S::mono, S::setUp, S::stereo }, false, false },
        { "activated mono, stereo arranged, set up, activated", { S::mono, S::activate, S::stereo, S::setUp, S::activate }, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Client client (folder.get());

        for (const auto step : c.steps)
            client.take (step);

        EXPECT_EQ (client.mapper.hasBeenPrepared(), c.prepared);
        const auto channels = client.channels;

        // A call of a block and a half in the arrangement's channels, input a signal.
        const auto numSamples = blockSize * 3 / 2;
        const auto signal = makeSignal (channels, numSamples, 48000.0);
        HostBus in (channels, numSamples, 0.0f);
        HostBus out (channels, numSamples, HostBus::marker);

        for (int ch = 0; ch < channels; ++ch)
            std::copy (signal.getReadPointer (ch), signal.getReadPointer (ch) + numSamples, in.channels[(size_t) ch].begin());

        auto data = makeCall (in, out, numSamples);
        ASSERT_EQ (client.processOrSilence (data), c.fits);

        if (! c.fits)
        {
            Client::expectSilence (out, numSamples);
            EXPECT_EQ (out.bus.silenceFlags, channels == 1 ? 1u : 3u);
        }
        else
        {
            for (const auto& channel : out.channels)
                for (const auto sample : channel)
                    ASSERT_TRUE (std::isfinite (sample));
        }
    }
}

TEST_F (ClientPreparation, HostBusesTheMapperCannotReadAreRefusedWithSilence)
{
    Client client (folder.get());
    client.take (Step::setUp);
    client.take (Step::activate);
    constexpr int numSamples = blockSize;

    enum class Fault { none, monoBuses, threeChannels, nullChannel, noInputBusArray, noOutputBusArray, noInputBus,
                       twoInputBuses, negativeChannelCount, negativeBusCount };
    const struct
    {
        const char* name;
        Fault fault;
        bool fits;
    } cases[] = {
        { "as arranged", Fault::none, true },
        { "mono buses", Fault::monoBuses, false },
        { "three channels", Fault::threeChannels, false },
        { "a null channel", Fault::nullChannel, false },
        { "one input bus, no array", Fault::noInputBusArray, false },
        { "one output bus, no array", Fault::noOutputBusArray, false },
        { "no input bus", Fault::noInputBus, false },
        { "two input buses", Fault::twoInputBuses, false },
        { "minus one channel", Fault::negativeChannelCount, false },
        { "minus one bus", Fault::negativeBusCount, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto count = c.fault == Fault::monoBuses ? 1 : c.fault == Fault::threeChannels ? 3 : 2;
        HostBus in (count, numSamples, 0.25f);
        HostBus out (count, numSamples, HostBus::marker);
        HostBus inputs[2] { HostBus (count, numSamples, 0.25f), HostBus (count, numSamples, 0.25f) };
        Steinberg::Vst::AudioBusBuffers twoBuses[2] { inputs[0].bus, inputs[1].bus };
        auto data = makeCall (in, out, numSamples);

        switch (c.fault)
        {
            case Fault::nullChannel:          in.pointers[1] = out.pointers[1] = nullptr; break;
            case Fault::noInputBusArray:      data.inputs = nullptr; break;
            case Fault::noOutputBusArray:     data.outputs = nullptr; break;
            case Fault::noInputBus:           data.numInputs = 0; break;
            case Fault::twoInputBuses:        data.inputs = twoBuses; data.numInputs = 2; break;
            case Fault::negativeChannelCount: in.bus.numChannels = -1; break;
            case Fault::negativeBusCount:     data.numInputs = -1; break;
            case Fault::none:
            case Fault::monoBuses:
            case Fault::threeChannels:        break;
        }

        ASSERT_EQ (client.processOrSilence (data), c.fits);

        if (! c.fits && data.outputs != nullptr)
            Client::expectSilence (out, numSamples);
    }

    // Buses the host has switched off may come without channels: the processor gets silence
    // and the host's outputs stay as they are.
    client.mapper.setInputBusHostActive (0, false);
    client.mapper.setOutputBusHostActive (0, false);
    Steinberg::Vst::ProcessData data {};
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = numSamples;
    EXPECT_TRUE (client.processOrSilence (data));
}
} // namespace
} // namespace morvane::hostile
