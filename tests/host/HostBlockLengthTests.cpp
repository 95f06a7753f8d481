// The block set-ups a host may give the built bundle through the plain VST3 interfaces:
// announced maxima that are no length or far too long, blocks longer than announced,
// single samples, lengths that change every call, empty calls. The audio must come out as
// it does in blocks of the length the client prepared for.

#include "HostTestSupport.h"
#include "OpenedBundleTest.h"
#include "Vst3Processing.h"

#include "dsp/BlockLengthRange.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace morvane::test
{
namespace
{
using namespace Steinberg;

struct BlockCase
{
    const char* name;
    int32 announcedMaximum;
    std::vector<int> blockLengths;
    int numSamples = 12000;
    double sampleRate = 48000.0;
};

[[maybe_unused]] void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostedVst3 : public OpenedBundleTest
{
protected:
    /** A fresh instance, started with the case's set-up, renders the input in blocks. */
    static juce::AudioBuffer<float> render (const BlockCase& c, const juce::AudioBuffer<float>& input, const std::vector<int>& blockLengths)
    {
        juce::String error;
        auto instance = Vst3Instance::create (*module, error);

        if (instance == nullptr || ! instance->start (c.announcedMaximum, c.sampleRate))
        {
            ADD_FAILURE() << "could not start an instance: " << error;
            return {};
        }

        return instance->render (input, blockLengths);
    }

};

class HostBlockLengths : public HostedVst3, public ::testing::WithParamInterface<BlockCase>
{
};

TEST_P (HostBlockLengths, OutputEqualsBlocksOfThePreparedLength)
{
    const auto& c = GetParam();
    // The rate as the processor takes it, for the test signal only.
    const auto signalRate = std::isfinite (c.sampleRate) && c.sampleRate > 0.0 ? c.sampleRate : 44100.0;
    const auto input = makeTestSignal (2, c.numSamples, signalRate);

    const auto output = render (c, input, c.blockLengths);
    const auto expected = render (c, input, { BlockLengthRange::usable (c.announcedMaximum) });
    ASSERT_EQ (output.getNumSamples(), c.numSamples);
    ASSERT_EQ (expected.getNumSamples(), c.numSamples);

    expectAudibleAndEqualWithinRounding (output, expected);
}

constexpr auto lowest = std::numeric_limits<int32>::min();
constexpr auto highest = std::numeric_limits<int32>::max();

INSTANTIATE_TEST_SUITE_P (
    Setups,
    HostBlockLengths,
    ::testing::Values (
        BlockCase { "announced 1, blocks of 512", 1, { 512 } },
        BlockCase { "announced 2, blocks of 512", 2, { 512 } },
        BlockCase { "announced 4, blocks of 512", 4, { 512 } },
        BlockCase { "announced 1, single samples", 1, { 1 }, 2400 },
        BlockCase { "announced 4, a new length every block", 4, { 4, 1, 3, 700, 2, 64 } },
        BlockCase { "announced 64, blocks of 128", 64, { 128 } },
        BlockCase { "announced 64, blocks of 4096", 64, { 4096 } },
        BlockCase { "announced 512, blocks of 513", 512, { 513 } },
        BlockCase { "announced 512, blocks of 528", 512, { 528 } },
        BlockCase { "announced 512, blocks of 1024", 512, { 1024 } },
        BlockCase { "announced 512, a new length every block", 512, { 512, 1, 37, 700, 256, 2048, 3, 511 } },
        BlockCase { "announced 512, single samples", 512, { 1 }, 2400 },
        BlockCase { "announced 64, empty calls between blocks", 64, { 64, 0, 17, 0, 0, 128 } },
        BlockCase { "announced 0", 0, { 256, 1024, 1500 } },
        BlockCase { "announced minus 5", -5, { 300, 1, 2048 } },
        BlockCase { "announced the lowest int32", lowest, { 512, 4096 } },
        BlockCase { "announced the highest int32", highest, { 50000, 7 }, 60000 },
        BlockCase { "announced 0 at a rate that is not a number", 0, { 100, 2000 }, 12000, std::nan ("") }),
    [] (const ::testing::TestParamInfo<BlockCase>& param)
    {
        auto name = juce::String (param.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
        return name.replaceCharacter (' ', '_').toStdString();
    });

//==============================================================================
using HostProcessCalls = HostedVst3;

TEST_F (HostProcessCalls, NegativeSampleCountIsRefusedAndChangesNothing)
{
    juce::String error;
    auto instance = Vst3Instance::create (*module, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (instance->start (512, 48000.0));

    const auto input = makeTestSignal (2, 512, 48000.0);
    juce::AudioBuffer<float> output (2, 512);
    output.clear();
    const float* in[2] = { input.getReadPointer (0), input.getReadPointer (1) };
    float* out[2] = { output.getWritePointer (0), output.getWritePointer (1) };

    for (const auto count : { -1, -512, (int) lowest })
    {
        SCOPED_TRACE (count);
        EXPECT_EQ (instance->process (in, out, count), kInvalidArgument);
        EXPECT_EQ (output.getMagnitude (0, 512), 0.0f);
    }

    // The instance carries on as if those calls had not been made.
    EXPECT_EQ (instance->process (in, out, 512), kResultOk);
    EXPECT_GT (output.getMagnitude (0, 512), 0.0f);
}
} // namespace
} // namespace morvane::test
