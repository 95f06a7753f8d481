// What hosts do to the audio path that unit tests do not: odd and empty blocks, block
// sizes that change every call, sample-rate changes, rates no audio runs at, repeated
// preparation, mono and stereo. The output must stay finite and, where the processing
// allows it, not depend on how the host cut the signal into blocks.

#include "HostileTestSupport.h"

#include "dsp/BlockLengthRange.h"
#include "dsp/SampleRateRange.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace morvane::hostile
{
namespace
{
constexpr double rate = 48000.0;

// Gains ramp over 0.02 s and band crossfades over 0.05 s (plus the convolution's own
// 0.05 s engine crossfade); after this many samples every ramp has settled.
constexpr int settled = (int) (0.15 * rate);

// Block boundaries change the rounding of the frequency-domain convolution, never more.
constexpr float partitionTolerance = 2.0e-5f;

/** Settings away from every default, with both bands between two impulse responses. The
    drive type stays at its starting value: a change ramps across one whole block, so its
    shape depends on the block length. */
void turnKnobs (GuipluginAudioProcessor& processor)
{
    setParameter (processor, "highband", 4.5f);
    setParameter (processor, "lowband", -7.2f);
    setParameter (processor, "predrive", -4.0f);
    setParameter (processor, "postgain", -2.0f);
}

std::vector<int> randomLengths (int maximum, int count, int seed)
{
    juce::Random random (seed);
    std::vector<int> lengths;

    for (int i = 0; i < count; ++i)
        lengths.push_back (1 + random.nextInt (maximum));

    return lengths;
}

class HostileBlocks : public ::testing::Test
{
protected:
    std::unique_ptr<GuipluginAudioProcessor> makeTurned (double sampleRate, int maximumBlockSize, int channels)
    {
        auto processor = makeProcessor (presets.get());
        turnKnobs (*processor);
        prepare (*processor, sampleRate, maximumBlockSize, channels);
        return processor;
    }

    TemporaryFolder presets;
};
} // namespace

struct OddBlockCase
{
    const char* name;
    std::vector<int> lengths;
    int maximumBlockSize;
    // Every call runs a transform pair of the convolutions' prepared size, however short
    // the block: runs of tiny blocks are kept short.
    double seconds;

    friend void PrintTo (const OddBlockCase& c, std::ostream* os) { *os << c.name; }
};

class HostileOddBlocks : public HostileBlocks,
                         public ::testing::WithParamInterface<OddBlockCase>
{
};

TEST_P (HostileOddBlocks, OutputIsFiniteAndAudibleInMonoAndStereo)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        auto processor = makeTurned (rate, GetParam().maximumBlockSize, channels);
        const auto input = makeSignal (channels, (int) (GetParam().seconds * rate), rate);
        const auto output = render (*processor, input, GetParam().lengths);

        // Audible once the gains have faded in (0.02 s), whatever the bands are doing.
        EXPECT_TRUE (allFinite (output));
        EXPECT_GT (rms (output, (int) (0.025 * rate), output.getNumSamples()), 1.0e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P (Lengths, HostileOddBlocks,
                          ::testing::Values (OddBlockCase { "one", { 1 }, 512, 0.05 },
                                             OddBlockCase { "three", { 3 }, 512, 0.05 },
                                             OddBlockCase { "seventeen", { 17 }, 4096, 0.05 },
                                             OddBlockCase { "maximum", { 4096 }, 4096, 0.4 },
                                             OddBlockCase { "emptyBetween", { 0, 17, 0, 0, 1, 4096 }, 4096, 0.4 },
                                             OddBlockCase { "random", randomLengths (4096, 200, 7), 4096, 0.4 },
                                             // Some hosts exceed the size they announced.
                                             OddBlockCase { "longerThanPrepared", { 2048 }, 512, 0.2 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct AnnouncedBlocksCase
{
    const char* name;
    int announced;
    std::vector<int> lengths;
    double seconds;

    friend void PrintTo (const AnnouncedBlocksCase& c, std::ostream* os) { *os << c.name; }
};

class HostileAnnouncedBlocks : public HostileBlocks,
                               public ::testing::WithParamInterface<AnnouncedBlocksCase>
{
};

// Whatever maximum a host announces and whatever it then sends, the output is the audio
// of blocks of the announced maximum (of the one taken for it when it is no length).
TEST_P (HostileAnnouncedBlocks, SoundAsBlocksOfTheAnnouncedMaximum)
{
    const auto& c = GetParam();
    const auto input = makeSignal (2, (int) (c.seconds * rate), rate);

    auto reference = makeTurned (rate, c.announced, 2);
    const auto expected = render (*reference, input, { BlockLengthRange::usable (c.announced) });

    auto processor = makeTurned (rate, c.announced, 2);
    const auto actual = render (*processor, input, c.lengths);

    EXPECT_TRUE (allFinite (actual));
    EXPECT_GT (rms (actual, (int) (0.025 * rate), input.getNumSamples()), 1.0e-3f);
    EXPECT_LE (maxDifference (expected, actual, 0, input.getNumSamples()), partitionTolerance);
}

INSTANTIATE_TEST_SUITE_P (
    Announced, HostileAnnouncedBlocks,
    ::testing::Values (AnnouncedBlocksCase { "zero", 0, { 64, 1, 4096, 0, 1000 }, 0.3 },
                       AnnouncedBlocksCase { "minusFive", -5, { 333, 2048, 0 }, 0.3 },
                       AnnouncedBlocksCase { "intMin", INT_MIN, { 1, 7, 1500 }, 0.2 },
                       AnnouncedBlocksCase { "one", 1, { 3, 1, 64, 0 }, 0.1 },
                       // Validators announce such maxima, then send ordinary blocks.
                       AnnouncedBlocksCase { "oneSent512", 1, { 512 }, 0.2 },
                       AnnouncedBlocksCase { "twoSent512", 2, { 512 }, 0.2 },
                       AnnouncedBlocksCase { "fourSent512", 4, { 512 }, 0.2 },
                       AnnouncedBlocksCase { "twoOneSampleBlocks", 2, { 1 }, 0.05 },
                       AnnouncedBlocksCase { "fourChangingEveryBlock", 4, { 4, 1, 0, 3, 700, 2, 64 }, 0.2 },
                       AnnouncedBlocksCase { "64sent128", 64, { 128 }, 0.2 },
                       AnnouncedBlocksCase { "64sent4096", 64, { 4096 }, 0.3 },
                       AnnouncedBlocksCase { "64oneSampleBlocks", 64, { 1 }, 0.1 },
                       AnnouncedBlocksCase { "512sent513", 512, { 513 }, 0.2 },
                       AnnouncedBlocksCase { "512sent1024", 512, { 1024 }, 0.2 },
                       AnnouncedBlocksCase { "512changingEveryBlock", 512, { 1, 512, 0, 700, 37, 513, 2000, 2, 0, 0, 511 }, 0.3 },
                       AnnouncedBlocksCase { "8192changingEveryBlock", 8192, { 8192, 1, 0, 5000, 64, 16384, 3 }, 0.8 },
                       AnnouncedBlocksCase { "8192sent64", 8192, { 64 }, 0.3 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (HostileBlocks, EmptyBlocksChangeNothing)
{
    auto plain = makeTurned (rate, 512, 2);
    auto withEmpty = makeTurned (rate, 512, 2);
    const auto input = makeSignal (2, (int) (0.3 * rate), rate);

    const auto expected = render (*plain, input, { 64 });
    const auto actual = render (*withEmpty, input, { 0, 64, 0, 0 });

    EXPECT_LE (maxDifference (expected, actual, 0, input.getNumSamples()), partitionTolerance);
}

TEST_F (HostileBlocks, OutputDoesNotDependOnTheBlockPartition)
{
    constexpr int maximum = 4096;
    const auto input = makeSignal (2, (int) (0.5 * rate), rate);

    auto reference = makeTurned (rate, maximum, 2);
    const auto expected = render (*reference, input, { maximum });

    const std::vector<std::pair<const char*, std::vector<int>>> partitions {
        { "odd, with single samples", { 1, 3, 1, 17, 1, 1, 255, 4096, 3 } },
        { "random", randomLengths (maximum, 100, 3) },
    };

    for (const auto& [name, lengths] : partitions)
    {
        SCOPED_TRACE (name);
        auto processor = makeTurned (rate, maximum, 2);
        const auto actual = render (*processor, input, lengths);

        EXPECT_TRUE (allFinite (actual));
        EXPECT_LE (maxDifference (expected, actual, settled, input.getNumSamples()), partitionTolerance);
    }
}

TEST_F (HostileBlocks, RepreparingAtEachSampleRateMatchesAFreshInstance)
{
    auto processor = makeProcessor (presets.get());
    turnKnobs (*processor);

    for (const auto sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 44100.0 })
    {
        SCOPED_TRACE (sampleRate);
        prepare (*processor, sampleRate, 512, 2);

        const auto input = makeSignal (2, (int) (0.3 * sampleRate), sampleRate);
        const auto lengths = randomLengths (512, 50, (int) sampleRate);
        const auto actual = render (*processor, input, lengths);

        auto fresh = makeTurned (sampleRate, 512, 2);
        const auto expected = render (*fresh, input, lengths);
        const auto settledHere = (int) (0.15 * sampleRate);

        EXPECT_TRUE (allFinite (actual));
        EXPECT_GT (rms (actual, settledHere, input.getNumSamples()), 1.0e-3f);
        EXPECT_LE (maxDifference (expected, actual, settledHere, input.getNumSamples()), partitionTolerance);
    }
}

TEST_F (HostileBlocks, PreparingTwiceInARowIsLikePreparingOnce)
{
    auto once = makeTurned (rate, 512, 2);
    auto twice = makeTurned (rate, 512, 2);
    prepare (*twice, rate, 512, 2);

    const auto input = makeSignal (2, (int) (0.3 * rate), rate);
    const auto expected = render (*once, input, { 512 });
    const auto actual = render (*twice, input, { 512 });

    // Including the fade-in: a preparation that follows a preparation has nothing to settle.
    EXPECT_LE (maxDifference (expected, actual, 0, input.getNumSamples()), partitionTolerance);
}

TEST_F (HostileBlocks, MonoMatchesEitherChannelOfStereoAndSwitchingBackAndForthWorks)
{
    const auto monoInput = makeSignal (1, (int) (0.3 * rate), rate);
    juce::AudioBuffer<float> stereoInput (2, monoInput.getNumSamples());
    stereoInput.copyFrom (0, 0, monoInput, 0, 0, monoInput.getNumSamples());
    stereoInput.copyFrom (1, 0, monoInput, 0, 0, monoInput.getNumSamples());

    auto processor = makeTurned (rate, 512, 2);
    const auto stereo = render (*processor, stereoInput, { 512 });

    prepare (*processor, rate, 512, 1);
    const auto mono = render (*processor, monoInput, { 100, 512, 7 });

    prepare (*processor, rate, 512, 2);
    const auto stereoAgain = render (*processor, stereoInput, { 333 });

    for (const auto* buffer : { &stereo, &mono, &stereoAgain })
        EXPECT_TRUE (allFinite (*buffer));

    juce::AudioBuffer<float> left (1, stereo.getNumSamples()), right (1, stereo.getNumSamples());
    left.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());
    right.copyFrom (0, 0, stereo, 1, 0, stereo.getNumSamples());

    EXPECT_LE (maxDifference (mono, left, settled, mono.getNumSamples()), partitionTolerance);
    EXPECT_LE (maxDifference (mono, right, settled, mono.getNumSamples()), partitionTolerance);
    EXPECT_LE (maxDifference (stereo, stereoAgain, settled, stereo.getNumSamples()), partitionTolerance);
}

struct HostRateCase
{
    const char* name;
    double rate;

    friend void PrintTo (const HostRateCase& c, std::ostream* os) { *os << c.name; }
};

class HostileRates : public HostileBlocks,
                     public ::testing::WithParamInterface<HostRateCase>
{
};

TEST_P (HostileRates, SoundExactlyAsTheRateInUseWhenFreshAndWhenPreparedAgain)
{
    const auto hostRate = GetParam().rate;
    const auto usedRate = SampleRateRange::usable (hostRate);

    // Long enough for the gains' fade-in (0.02 s) and the bands' crossfade (0.05 s).
    const auto input = makeSignal (2, (int) (0.06 * usedRate), usedRate);

    auto atHostRate = makeTurned (hostRate, 512, 2);
    auto atUsedRate = makeTurned (usedRate, 512, 2);

    const auto expectTheSameOutput = [&]
    {
        const auto expected = render (*atUsedRate, input, { 512, 100 });
        const auto actual = render (*atHostRate, input, { 512, 100 });

        EXPECT_TRUE (allFinite (actual));
        EXPECT_EQ (maxDifference (expected, actual, 0, input.getNumSamples()), 0.0f);
    };

    {
        SCOPED_TRACE ("fresh");
        expectTheSameOutput();
    }

    // Back from another rate: the gains do not fade in this time, and the bands rebuild
    // their responses again.
    for (auto* processor : { atHostRate.get(), atUsedRate.get() })
        prepare (*processor, 48000.0, 512, 2);

    prepare (*atHostRate, hostRate, 512, 2);
    prepare (*atUsedRate, usedRate, 512, 2);

    SCOPED_TRACE ("prepared again");
    expectTheSameOutput();
}

INSTANTIATE_TEST_SUITE_P (Rates, HostileRates,
                          ::testing::Values (HostRateCase { "notANumber", std::numeric_limits<double>::quiet_NaN() },
                                             HostRateCase { "infinite", std::numeric_limits<double>::infinity() },
                                             HostRateCase { "minusInfinite", -std::numeric_limits<double>::infinity() },
                                             HostRateCase { "zero", 0.0 },
                                             HostRateCase { "negative", -48000.0 },
                                             HostRateCase { "denormal", std::numeric_limits<double>::denorm_min() },
                                             HostRateCase { "microhertz", 1.0e-6 },
                                             HostRateCase { "oneHertz", 1.0 },
                                             HostRateCase { "justBelowTheRange", 7999.0 },
                                             HostRateCase { "justAboveTheRange", 768001.0 },
                                             HostRateCase { "tenMegahertz", 1.0e7 },
                                             HostRateCase { "huge", 1.0e300 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace morvane::hostile
