// The framework's VST3 client between a host's block and the processor: the buffer mapper
// of the build's patched juce_VST3Common.h, compiled here with the processor, so that the
// slicing of blocks longer than the client prepared for also runs under the sanitizers,
// whose builds make no bundle. The client's process call hands its blocks to
// processInSlices exactly as these tests do.

#include "HostileTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include MORVANE_PATCHED_VST3_COMMON

#include <gtest/gtest.h>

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
        mapper.prepare (c.preparedLength);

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

            Steinberg::Vst::ProcessData data {};
            data.processMode = Steinberg::Vst::kRealtime;
            data.symbolicSampleSize = Steinberg::Vst::kSample32;
            data.numSamples = length;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;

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
} // namespace
} // namespace morvane::hostile
