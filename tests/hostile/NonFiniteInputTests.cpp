// A host that hands over a NaN or an infinity, once: the drive models keep their
// recurrent state and the convolutions their history from block to block, so one such
// sample must not silence the track for good.

#include "HostileTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace morvane::hostile
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 512;
constexpr int length = (int) (1.5 * rate);
constexpr int poisonedAt = 10000;

struct PoisonCase
{
    const char* name;
    float value;
    bool power;
    bool bothChannels;

    friend void PrintTo (const PoisonCase& c, std::ostream* os) { *os << c.name; }
};

class HostileNonFiniteInput : public ::testing::TestWithParam<PoisonCase>
{
protected:
    juce::AudioBuffer<float> renderWith (const juce::AudioBuffer<float>& input)
    {
        auto processor = makeProcessor (presets.get());
        setParameter (*processor, "highband", 4.5f);
        setParameter (*processor, "lowband", -7.2f);
        setParameter (*processor, "poweR power", GetParam().power ? 1.0f : 0.0f);
        prepare (*processor, rate, blockLength, 2);
        return render (*processor, input, { blockLength });
    }

    TemporaryFolder presets;
};
} // namespace

// The sample is taken as silence: the output is exactly that of the same signal with a
// zero in its place, so finite input is untouched and nothing lingers.
TEST_P (HostileNonFiniteInput, IsTakenAsSilenceAndLeavesNothingBehind)
{
    const auto& param = GetParam();
    const auto clean = makeSignal (2, length, rate);

    auto silenced = clean;
    auto poisoned = clean;

    for (int channel = 0; channel < (param.bothChannels ? 2 : 1); ++channel)
    {
        silenced.setSample (channel, poisonedAt, 0.0f);
        poisoned.setSample (channel, poisonedAt, param.value);
    }

    const auto expected = renderWith (silenced);
    const auto actual = renderWith (poisoned);

    ASSERT_TRUE (allFinite (actual));
    EXPECT_EQ (maxDifference (expected, actual, 0, length), 0.0f);
    EXPECT_GT (rms (actual, length - blockLength, length), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Values, HostileNonFiniteInput,
                          ::testing::Values (
                              PoisonCase { "NaNIntoTheDriveModel", std::numeric_limits<float>::quiet_NaN(), false, false },
                              PoisonCase { "InfinityIntoTheDriveModel", std::numeric_limits<float>::infinity(), false, true },
                              PoisonCase { "MinusInfinityIntoTheDriveModel", -std::numeric_limits<float>::infinity(), false, false },
                              PoisonCase { "NaNPastThePowerSwitch", std::numeric_limits<float>::quiet_NaN(), true, true },
                              PoisonCase { "InfinityPastThePowerSwitch", std::numeric_limits<float>::infinity(), true, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A finite sample so large that the gains and the convolutions take it past a float's
// range turns into infinities and NaNs inside the chain; they must leave with the
// responses, as the sample itself does.
TEST (HostileHugeInput, TheOutputIsFiniteAgainOnceTheResponsesHavePassed)
{
    TemporaryFolder presets;
    auto processor = makeProcessor (presets.get());
    setParameter (*processor, "highband", 4.5f);
    setParameter (*processor, "predrive", -10.0f);
    prepare (*processor, rate, blockLength, 2);

    auto input = makeSignal (2, length, rate);
    input.setSample (0, poisonedAt, std::numeric_limits<float>::max());
    input.setSample (1, poisonedAt, -std::numeric_limits<float>::max());
    const auto output = render (*processor, input, { blockLength });

    // Two sets in series, each with responses under 0.1 s, and a block of buffering.
    const auto recovered = poisonedAt + (int) (0.25 * rate);
    juce::AudioBuffer<float> after (2, length - recovered);

    for (int channel = 0; channel < 2; ++channel)
        after.copyFrom (channel, 0, output, channel, recovered, after.getNumSamples());

    EXPECT_FALSE (allFinite (output)) << "the sample no longer overflows: make it larger";
    EXPECT_TRUE (allFinite (after));
    EXPECT_GT (rms (after, 0, after.getNumSamples()), 0.0f);
}
} // namespace morvane::hostile
