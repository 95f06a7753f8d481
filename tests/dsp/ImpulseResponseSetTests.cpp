/*
 * Unit tests for a crossfading set of impulse responses. Each element holds a convolution, a gain
 * given in dB and made linear, and a smoothed weight. For a parameter value the set weights at
 * most two elements and ramps those weights over 0.05 s of audio. Responses reach the set as WAV
 * bytes built in memory by storedWav and registered with setIRForValue; prepare readies the set,
 * then setParamValue is sent before each process call, the order the tests follow. Further tests
 * check how ImpulseResponseRate trims and rebuilds a response for another sample rate, how the two
 * embedded bands behave at many rates, and how out-of-range host rates and block lengths are
 * clamped. The static file store and the per-rate cache of band responses are shared by every test
 * in the run.
 */
#include "dsp/IRInterpProcessor.h"
#include "dsp/ImpulseResponseRate.h"
#include "dsp/SampleRateRange.h"
#include "support/TestSupport.h"

#include <EmbeddedResources.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <deque>
#include <iterator>
#include <limits>
#include <map>

// Every set below is prepared straight after it is filled: preparing runs the loads still
// waiting in JUCE's shared queue on the calling thread, so the responses are in place.

namespace
{
using Channels = std::vector<std::vector<float>>;
using morvane::test::makeWavInMemory;

// Returns length zeros with amplitude at index delay; delay must lie in [0, length), since the
// vector is indexed without a check.
std::vector<float> impulse (int length, int delay, float amplitude)
{
    std::vector<float> out ((size_t) length, 0.0f);
    out[(size_t) delay] = amplitude;
    return out;
}

// Uniform noise under the envelope exp(-i / decaySamples); seeding juce::Random makes equal seeds
// give equal samples, so a response and its expected convolution can be rebuilt. Tests pass
// decaySamples = 1e9 for noise that barely decays: at i = 4096 the envelope is still about
// 0.999996.
std::vector<float> decayingNoise (int length, double decaySamples, int seed)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) length);

    // 2 * nextFloat() - 1 maps [0, 1) onto [-1, 1) before the 0.5 scale, so samples stay within
    // ±0.5.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * (2.0f * random.nextFloat() - 1.0f) * (float) std::exp (-(double) i / decaySamples);

    return out;
}

// A block of length copies of value; the ramp tests feed a constant 1 so the output reads the
// weights directly.
std::vector<float> constant (int length, float value) { return std::vector<float> ((size_t) length, value); }

// The first x.size() samples of x convolved with h, in double precision.
std::vector<float> convolve (const std::vector<float>& x, const std::vector<float>& h)
{
    // The output has x's length, so the tail past the input's end is dropped, as the processor's
    // in-place output drops it: 4 input samples and 3 taps give 4 samples, not 6.
    std::vector<float> y (x.size());

    for (size_t n = 0; n < x.size(); ++n)
    {
        double sum = 0.0;

        // k <= n keeps the sum causal with silence before x[0]: at n = 1 with three taps only
        // h[0]x[1] + h[1]x[0] enter. Summing in double keeps the reference's rounding far below
        // the 1e-5 tolerances it is compared with.
        for (size_t k = 0; k <= n && k < h.size(); ++k)
            sum += (double) h[k] * (double) x[n - k];

        y[n] = (float) sum;
    }

    return y;
}

// Largest absolute sample in [begin, min(end, size)); an empty range, or a begin at or past the
// end, gives 0, which tests use to prove exact silence.
float peak (const std::vector<float>& x, size_t begin = 0, size_t end = SIZE_MAX)
{
    float result = 0.0f;

    for (size_t i = begin; i < std::min (end, x.size()); ++i)
        result = std::max (result, std::abs (x[i]));

    return result;
}

// Files live until the end of the run, as embedded data does: a load that the shared
// loader thread is running when its set goes away still reads them to the end.
const juce::MemoryBlock& storedWav (const Channels& channels, double sampleRate = 44100.0, int bits = 32)
{
    // A deque keeps references to earlier elements valid when it grows at the back, so every
    // reference handed out stays usable while later files are added; nothing is ever removed.
    static std::deque<juce::MemoryBlock> files;
    files.push_back (makeWavInMemory (channels, sampleRate, bits));
    return files.back();
}

// Pairs a processor with the file store, so a test can add responses from plain sample vectors and
// read back each element's weight.
struct FileBackedSet
{
    // Writes the channels as a WAV at fileRate with the given bit depth and registers it at value
    // with gainDb.
    void add (const Channels& channels, float value, float gainDb = 0.0f, double fileRate = 44100.0, int bits = 32)
    {
        const auto& wav = storedWav (channels, fileRate, bits);
        // ASSERT_GT returns only from this function, so a failed write skips the registration
        // while the calling test goes on.
        ASSERT_GT (wav.getSize(), 0u);
        set.setIRForValue (wav.getData(), (int) wav.getSize(), value, gainDb);
    }

    // The weight of element index as getGainLinear reports it; before preparation the weights have
    // no ramp, so this is the value setParamValue chose.
    float target (size_t index) const { return set.convolutions[index].smoothedGain.getGainLinear(); }

    // Weights of all elements in index order, which the tests below show to be the order they were
    // added in.
    std::vector<float> targets() const
    {
        std::vector<float> result;

        for (size_t i = 0; i < set.convolutions.size(); ++i)
            result.push_back (target (i));

        return result;
    }

    IRInterpProcessor set;
};

// Runs the input through the set in blocks whose lengths cycle through blockSizes, calling
// beforeBlock (first sample of the block) ahead of each, where the processor sets the value.
template <typename BeforeBlock>
Channels run (IRInterpProcessor& set, const Channels& input, const std::vector<int>& blockSizes, BeforeBlock&& beforeBlock)
{
    // Each block is copied into one reused AudioBuffer, processed in place and copied out at its
    // offset; the last block is cut to what is left. With sizes { 256, 77 } and 600 samples the
    // blocks are 256, 77, 256 and 11. The input needs at least one channel, every channel as long
    // as the first, and every block size must be positive or start never advances.
    const auto numChannels = (int) input.size();
    const auto numSamples = (int) input.front().size();
    Channels output (input.size(), std::vector<float> ((size_t) numSamples));
    juce::AudioBuffer<float> buffer;

    for (int start = 0, block = 0; start < numSamples; ++block)
    {
        const auto n = std::min (blockSizes[(size_t) block % blockSizes.size()], numSamples - start);
        // avoidReallocating keeps the storage once it has grown to the largest block; existing
        // content need not be kept because every channel is overwritten next.
        buffer.setSize (numChannels, n, false, false, true);

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);

        // Called before process, so a value set here governs this block, as a host's parameter
        // change would.
        beforeBlock (start);
        set.process (buffer);

        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, output[(size_t) ch].begin() + start);

        start += n;
    }

    return output;
}

// The same value before every block, as a processor receives a steady parameter; sending a value
// already in effect must not restart a ramp.
Channels run (IRInterpProcessor& set, const Channels& input, const std::vector<int>& blockSizes, float value)
{
    return run (set, input, blockSizes, [&] (int) { set.setParamValue (value); });
}

// Half a unit in the seventh significant digit of the expected value.
double sevenDigitTolerance (double expected)
{
    // Example: 5.011872 has floor(log10) = 0, giving 0.5e-6; 0.5 has floor(log10) = -1, giving
    // 0.5e-7. Only nonzero expected values reach it, since log10 of 0 would give no usable
    // tolerance.
    return 0.5 * std::pow (10.0, std::floor (std::log10 (std::abs (expected))) - 6.0);
}

// Checks every element: one absent from expected must be exactly 0, one present must match to
// seven significant digits, so a stray small weight on a third element fails.
void expectTargets (const FileBackedSet& s, const std::map<size_t, double>& expected)
{
    for (size_t i = 0; i < s.set.convolutions.size(); ++i)
    {
        SCOPED_TRACE ("element " + std::to_string (i));
        const auto found = expected.find (i);

        if (found == expected.end())
            EXPECT_EQ (s.target (i), 0.0f);
        else
            EXPECT_NEAR (s.target (i), found->second, sevenDigitTolerance (found->second));
    }
}
} // namespace

//==============================================================================
TEST (InterpolatableConvolution, ConvertsItsGainWithASilenceFloor)
{
    // One file serves every case; only the gain in dB changes.
    const auto& wav = storedWav ({ impulse (4, 0, 1.0f) });

    // The last rows show the floor: -100 dB and below give exactly 0, while -99.9 dB still gives
    // 10^(-99.9 / 20), about 1.0116e-5.
    const struct { float db; double linear; double tolerance; } cases[] = {
        { 0.0f, 1.0, 0.0 },
        { 14.0f, 5.0118723, 5e-7 },
        { -6.0f, 0.5011872, 5e-8 },
        { -99.9f, 1.0116e-5, 1e-9 },
        { -100.0f, 0.0, 0.0 },
        { -140.0f, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        // Built directly at value 0.3 with no set and no preparation: it already owns a
        // convolution object, but has no work buffer, a weight of 0 and no record of activity.
        const InterpolatableConvolution element (wav.getData(), (int) wav.getSize(), 0.3f, c.db);

        EXPECT_NEAR (element.linearGain, c.linear, c.tolerance);
        EXPECT_EQ (element.paramValue, 0.3f);
        EXPECT_NE (element.convolution.get(), nullptr);
        EXPECT_EQ (element.workBuffer.getNumChannels(), 0);
        EXPECT_EQ (element.smoothedGain.getGainLinear(), 0.0f);
        EXPECT_FALSE (element.wasActive);
    }
}

TEST (InterpolatableConvolution, MovingKeepsTheConvolutionObjectAndHandsOverTheWorkBuffer)
{
    const auto& wav = storedWav ({ impulse (4, 0, 1.0f) });
    InterpolatableConvolution source (wav.getData(), (int) wav.getSize(), 0.7f, 14.0f);
    // The source gets a work buffer, a weight and the active flag, so the move has each of them to
    // hand over.
    source.workBuffer.setSize (2, 64);
    source.smoothedGain.setGainLinear (0.25f);
    source.wasActive = true;

    // Addresses taken before the move; equal addresses afterwards show the objects were
    // transferred, not rebuilt.
    const auto* convolution = source.convolution.get();
    const auto* storage = source.workBuffer.getReadPointer (0);

    const InterpolatableConvolution moved (std::move (source));

    EXPECT_EQ (moved.convolution.get(), convolution);
    EXPECT_EQ (moved.workBuffer.getReadPointer (0), storage);
    EXPECT_EQ (moved.paramValue, 0.7f);
    EXPECT_FLOAT_EQ (moved.linearGain, 5.0118723f);
    EXPECT_EQ (moved.smoothedGain.getGainLinear(), 0.25f);
    EXPECT_TRUE (moved.wasActive);

    // The moved-from element keeps neither the convolution nor the buffer's channels.
    EXPECT_EQ (source.convolution.get(), nullptr);
    EXPECT_EQ (source.workBuffer.getNumChannels(), 0);
}

TEST (InterpolatableConvolution, UsesTheFirstChannelOfAStereoFileOnBothSignalChannels)
{
    // 24-bit, as the embedded files: left a halving impulse, right a delayed negative one.
    FileBackedSet s;
    // Left channel a 0.5 impulse at 0, right a -0.25 impulse at 3; at the file's own rate
    // preparation has nothing to rebuild.
    s.add ({ impulse (64, 0, 0.5f), impulse (64, 3, -0.25f) }, 0.0f, 0.0f, 44100.0, 24);
    s.set.prepare (44100.0, 256, 2);

    const Channels input { morvane::test::makePluckedSignal (2048, 44100.0),
                           morvane::test::makeSine (2048, 44100.0, 440.0, 0.4f) };
    // With one element its value does not matter: any value, 0.3 included, selects it with full
    // weight.
    const auto output = run (s.set, input, { 256 }, 0.3f);

    // Both channels come out at half the input from sample 0; the right channel's impulse would
    // instead show as a shifted, inverted quarter copy.
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input[ch].size(); ++i)
            ASSERT_NEAR (output[ch][i], 0.5f * input[ch][i], 1e-6f) << "channel " << ch << ", sample " << i;
}

//==============================================================================
namespace
{
// Eleven elements at 0.0, 0.1, ... 1.0, added in that order. Set A: every gain 0 dB;
// set B: +14 dB except 0 dB at 0.5.
void fillElevenValues (FileBackedSet& s, bool setB)
{
    // Values are k / 10 in float, and correctly rounded division makes 3 / 10.0f the same float as
    // 0.3f. Set B's +14 dB is 5.0118723 linear.
    for (int k = 0; k <= 10; ++k)
        s.add ({ impulse (8, 0, 1.0f) }, (float) k / 10.0f, setB && k != 5 ? 14.0f : 0.0f);
}

// One row: the value to set, then for each set the elements expected to carry weight with their
// linear targets; every other element must be 0.
struct WorkedExample
{
    float value;
    std::map<size_t, double> setA, setB;
};

// At 0.23 and 0.27, 1 - w lands exactly halfway between two floats and rounds to
// 0.29999995, so the second target in set B is 1.5035615, not 0.3 x 5.0118723 = 1.5035617.
const std::vector<WorkedExample> workedExamples {
    { -0.2f, { { 0, 1.0 } }, { { 0, 5.011872 } } },
    { 0.05f, { { 0, 0.5 }, { 1, 0.5 } }, { { 0, 2.505936 }, { 1, 2.505936 } } },
    { 0.1f, { { 1, 1.0 } }, { { 1, 5.011872 } } },
    { 0.23f, { { 2, 0.7 }, { 3, 0.3 } }, { { 2, 3.508311 }, { 3, 1.5035615 } } },
    { 0.25f, { { 2, 0.5000001 }, { 3, 0.4999999 } }, { { 2, 2.505936 }, { 3, 2.505936 } } },
    { 0.27f, { { 3, 0.7 }, { 2, 0.3 } }, { { 3, 3.508311 }, { 2, 1.5035615 } } },
    { 0.45f, { { 4, 0.5000001 }, { 5, 0.4999999 } }, { { 4, 2.505937 }, { 5, 0.4999999 } } },
    { 0.5f, { { 5, 1.0 } }, { { 5, 1.0 } } },
    { 0.55f, { { 5, 0.5 }, { 6, 0.5 } }, { { 5, 0.5 }, { 6, 2.505936 } } },
    { 1.3f, { { 10, 1.0 } }, { { 10, 5.011872 } } },
};
} // namespace

TEST (IRInterpProcessor, WorkedExamplesGiveTheirTargetsWhicheverOrderTheyComeIn)
{
    // Each set is filled fresh, so set A's and set B's elements never mix.
    for (const bool setB : { false, true })
    {
        FileBackedSet s;
        fillElevenValues (s, setB);

        // minValue and maxValue follow the smallest and largest added value, the range a value is
        // clamped to; that is why -0.2 and 1.3 in the table land wholly on elements 0 and 10.
        EXPECT_EQ (s.set.minValue, 0.0f);
        EXPECT_EQ (s.set.maxValue, 1.0f);

        // The sort starts from the order the previous value left, so run forwards and back.
        for (const bool reversed : { false, true })
        {
            // Reversed, the rows run from 1.3 down to -0.2, so each value is reached from the
            // other side.
            for (size_t row = 0; row < workedExamples.size(); ++row)
            {
                const auto& example = workedExamples[reversed ? workedExamples.size() - 1 - row : row];
                SCOPED_TRACE (std::string (setB ? "set B" : "set A") + (reversed ? ", reversed" : "")
                              + ", value " + std::to_string (example.value));

                s.set.setParamValue (example.value);
                // In set B each weight is multiplied by its element's linear gain: 0.7 x 5.0118723
                // = 3.508311 at 0.23. Element 5 at 0 dB keeps its bare weight, as the 0.45 row
                // shows with 0.4999999.
                expectTargets (s, setB ? example.setB : example.setA);

                // Unprepared weights have no ramp length: they are at their targets at once.
                for (const auto& element : s.set.convolutions)
                    EXPECT_FALSE (element.smoothedGain.isSmoothing());
            }
        }
    }
}

TEST (IRInterpProcessor, ASingleElementGetsItsFullGainForAnyValue)
{
    FileBackedSet s;
    // -6 dB is 0.5011872 linear, the target expected below.
    s.add ({ impulse (8, 0, 1.0f) }, 0.4f, -6.0f);

    // Values below, at, between and above: with minValue equal to maxValue every one clamps to 0.4
    // and selects the only element.
    for (const auto value : { -1.0f, 0.0f, 0.4f, 0.9f, 7.0f })
    {
        s.set.setParamValue (value);
        EXPECT_NEAR (s.target (0), 0.5011872, 5e-8) << value;
    }

    EXPECT_EQ (s.set.minValue, 0.4f);
    EXPECT_EQ (s.set.maxValue, 0.4f);
}

TEST (IRInterpProcessor, AnEmptySetTurnsBlocksIntoSilence)
{
    // An empty set takes values before and after preparation without effect on the result:
    // processing writes silence over the whole buffer.
    IRInterpProcessor set;
    set.setParamValue (0.3f);
    set.prepare (44100.0, 128, 2);
    set.setParamValue (0.7f);

    juce::AudioBuffer<float> buffer (2, 128);
    const auto signal = morvane::test::makePluckedSignal (128, 44100.0);
    buffer.copyFrom (0, 0, signal.data(), 128);
    buffer.copyFrom (1, 0, signal.data(), 128);

    set.process (buffer);

    // getMagnitude over both channels, so leftover input in either one fails.
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
}

TEST (IRInterpProcessor, DuplicateValuesNeverDivideByZero)
{
    // Between a duplicated value and a neighbour the pair behaves as one element: the first
    // of the two in sorted order takes the pair's weight, the other gets nothing.
    FileBackedSet s;
    // Elements 1 and 2 share 0.3; indices follow this add order.
    for (const auto value : { 0.0f, 0.3f, 0.3f, 1.0f })
        s.add ({ impulse (8, 0, 1.0f) }, value);

    // Columns: the pair's summed weight, then the weights at 0.0 and 1.0. At 0.32 the neighbours
    // are the pair and 1.0, 0.7 apart, so 1.0 takes 0.02 / 0.7. At 0.2 they are 0.0 and the pair,
    // 0.3 apart, so 0.0 takes 0.1 / 0.3.
    const struct { float value; double pair, below, above; } cases[] = {
        { 0.32f, 1.0 - 0.02 / 0.7, 0.0, 0.02 / 0.7 },
        { 0.2f, 1.0 - 0.1 / 0.3, 0.1 / 0.3, 0.0 },
        { 0.3f, 1.0, 0.0, 0.0 },
        { 0.28f, 1.0 - 0.02 / 0.3, 0.02 / 0.3, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        s.set.setParamValue (c.value);
        const auto t = s.targets();

        // Dividing by the zero gap between the duplicates would show up here as an infinite or NaN
        // weight.
        for (const auto target : t)
            EXPECT_TRUE (std::isfinite (target));

        // Only one duplicate may hold weight; which one is left to the sort.
        EXPECT_TRUE (t[1] == 0.0f || t[2] == 0.0f);
        EXPECT_NEAR (t[1] + t[2], c.pair, 1e-6);
        EXPECT_NEAR (t[0], c.below, 1e-6);
        EXPECT_NEAR (t[3], c.above, 1e-6);
    }

    // Two duplicates only: 0.2 clamps to 0.5 and the neighbours' gap is zero, yet the weights
    // still sum to exactly 1.
    FileBackedSet onlyDuplicates;
    onlyDuplicates.add ({ impulse (8, 0, 1.0f) }, 0.5f);
    onlyDuplicates.add ({ impulse (8, 0, 1.0f) }, 0.5f);
    onlyDuplicates.set.setParamValue (0.2f);
    EXPECT_EQ (onlyDuplicates.target (0) + onlyDuplicates.target (1), 1.0f);
}

TEST (IRInterpProcessor, UnevenlySpacedValuesInterpolateBetweenTheNeighboursOnEitherSide)
{
    FileBackedSet s;
    for (const auto value : { 0.0f, 0.4f, 0.5f, 1.0f })
        s.add ({ impulse (8, 0, 1.0f) }, value);

    // The two nearest to 0.6 are 0.5 and 0.4, both below it; the partner is 1.0.
    s.set.setParamValue (0.6f);
    // 0.0 and 0.4 are both below 0.6 but get nothing.
    EXPECT_EQ (s.target (0), 0.0f);
    EXPECT_EQ (s.target (1), 0.0f);
    // The weight at 0.5 is (1.0 - 0.6) / (1.0 - 0.5) = 0.8; the remaining 0.2 goes to 1.0.
    EXPECT_NEAR (s.target (2), 0.8, 1e-6);
    EXPECT_NEAR (s.target (3), 0.2, 1e-6);
}

TEST (IRInterpProcessor, WeightsInterpolateLinearlyAcrossTheWholeRange)
{
    // The third list starts above 0, so its clamp floor is 0.05; the fourth holds a duplicate.
    const std::vector<std::vector<float>> valueSets {
        { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f },
        { 0.0f, 0.4f, 0.5f, 1.0f },
        { 1.0f, 0.05f, 0.9f, 0.2f, 0.21f }, // out of order and uneven
        { 0.0f, 0.3f, 0.3f, 1.0f },
    };

    for (const auto& values : valueSets)
    {
        FileBackedSet s;
        for (const auto value : values)
            s.add ({ impulse (8, 0, 1.0f) }, value);

        // Steps of 0.0025 from -0.1 to 1.1 run past both ends of every range to test clamping.
        for (int step = -40; step <= 440; ++step)
        {
            const auto v = (float) step / 400.0f;
            // The position the weights must describe: the value clamped to the set's range.
            const auto x = juce::jlimit (s.set.minValue, s.set.maxValue, v);
            SCOPED_TRACE ("values from " + std::to_string (values.front()) + " (" + std::to_string (values.size())
                          + " of them), v " + std::to_string (v));

            s.set.setParamValue (v);

            double sum = 0.0, mean = 0.0;
            int nonZero = 0;

            for (size_t i = 0; i < values.size(); ++i)
            {
                const auto t = s.target (i);
                ASSERT_GE (t, 0.0f);
                ASSERT_LE (t, 1.0f);
                sum += t;
                // values[i] is paired with target(i), so weights must follow add order even when
                // the values were added out of order.
                mean += t * (double) values[i];
                nonZero += t != 0.0f ? 1 : 0;
            }

            // Together these pin down linear interpolation: at most two weights, summing to 1,
            // whose weighted mean of the values is the clamped value. In the first list at 0.1025,
            // 0.1 gets 0.975 and 0.2 gets 0.025.
            EXPECT_LE (nonZero, 2);
            EXPECT_NEAR (sum, 1.0, 1e-6);
            EXPECT_NEAR (mean, x, 1e-6);
        }
    }
}

//==============================================================================
namespace
{
// Value 0.0 a unit impulse, value 1.0 an inverted one: with a constant input of 1 the
// output is the weight at 0.0 minus the weight at 1.0, so it shows the ramps directly.
void fillRampProbe (FileBackedSet& s, double sampleRate)
{
    // Both files are written at sampleRate, the rate the test prepares at, so neither is rebuilt;
    // each stays a single sample.
    s.add ({ impulse (16, 0, 1.0f) }, 0.0f, 0.0f, sampleRate);
    s.add ({ impulse (16, 0, -1.0f) }, 1.0f, 0.0f, sampleRate);
}
} // namespace

TEST (IRInterpProcessor, RampsLastFiftyMillisecondsInTheProcessedAudio)
{
    // rampLength is 0.05 s in samples: 44100 x 0.05 = 2205, 48000 gives 2400 and 96000 gives 4800.
    const struct { double sampleRate; int rampLength; } cases[] = { { 44100.0, 2205 }, { 48000.0, 2400 }, { 96000.0, 4800 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        FileBackedSet s;
        fillRampProbe (s, c.sampleRate);
        // Preparation puts the weights on the element at 0.0, so the constant input first gives
        // +1.
        s.set.prepare (c.sampleRate, 512, 1);

        // The value is set again before every block, as the processor does: a ramp that is
        // already heading there must carry on.
        const auto out = run (s.set, { constant (c.rampLength + 1000, 1.0f) }, { 512 }, 1.0f)[0];
        // The run covers the ramp and 1000 samples after it, in 512-sample blocks, so the ramp
        // crosses block boundaries.
        const auto length = (size_t) c.rampLength;

        // Ramp sample i gives the falling weight 1 - (i + 1) / L and the rising one (i + 1) / L,
        // so the output is 1 - 2(i + 1) / L; at 44.1 kHz sample 0 is about 0.99909 and sample 2204
        // is -1.
        for (size_t i = 0; i < length; ++i)
            ASSERT_NEAR (out[i], 1.0 - 2.0 * double (i + 1) / c.rampLength, 2e-4) << "sample " << i;

        // The next-to-last sample has not yet reached -1, so the ramp takes the full L samples and
        // does not end early.
        EXPECT_GT (out[length - 2], -1.0f + 1.0f / (float) c.rampLength);
        EXPECT_NEAR (out[length - 1], -1.0f, 1e-5f);
        // From sample L on, the output holds at -1 with no overshoot.
        EXPECT_NEAR (peak (out, length), 1.0f, 1e-5f);
    }
}

TEST (IRInterpProcessor, ANewValueMidRampRestartsFromWhereTheWeightsStand)
{
    FileBackedSet s;
    fillRampProbe (s, 44100.0);
    s.set.prepare (44100.0, 512, 1);

    // turn = 1024 lies on a 512-sample block boundary, so the new value arrives at the start of
    // the third block.
    constexpr int turn = 1024, rampLength = 2205;
    // 1.0 for the first two blocks, 0.0 from then on.
    const auto out = run (s.set, { constant (turn + rampLength + 500, 1.0f) }, { 512 },
                          [&] (int start) { s.set.setParamValue (start < turn ? 1.0f : 0.0f); })[0];

    // Where the first ramp stood when it turned back, and a fresh full-length ramp from there.
    const auto turnedAt = 1.0 - 2.0 * turn / rampLength;

    // turnedAt is 1 - 2 x 1024 / 2205, about 0.0712. The second ramp climbs from there to 1 over a
    // full 2205 samples, one step being (1 - 0.0712) / 2205, about 4.2e-4.
    for (int i = turn; i < turn + rampLength; ++i)
    {
        const auto expected = turnedAt + (1.0 - turnedAt) * (i - turn + 1) / rampLength;
        ASSERT_NEAR (out[(size_t) i], expected, 2e-4) << "sample " << i;
    }

    // No jump where the ramp turns: the first new sample is one small step from the last old one.
    EXPECT_LT (std::abs (out[turn] - out[turn - 1]), 1e-3f);
    // Still one step short of 1 just before the end, so the restarted ramp lasts its full length
    // and not the time the first one had left.
    EXPECT_GT (1.0f - out[turn + rampLength - 2], 1e-4f);
    EXPECT_NEAR (out[turn + rampLength - 1], 1.0f, 1e-5f);
    EXPECT_NEAR (out.back(), 1.0f, 1e-5f);
}

TEST (IRInterpProcessor, PreparationStartsFromTheResponseAtZeroAloneWithNoOldTail)
{
    FileBackedSet s;
    // Value 0.0 a unit impulse delayed by 5, 0.5 a unit impulse, 1.0 a long noisy tail; only the
    // first can give a lone sample at 5.
    s.add ({ impulse (32, 5, 1.0f) }, 0.0f);
    s.add ({ impulse (32, 0, 1.0f) }, 0.5f);
    s.add ({ decayingNoise (3000, 1000.0, 3) }, 1.0f);

    // A value before preparation is forgotten by it.
    s.set.setParamValue (1.0f);

    // Feeds an impulse on both channels without setting a value and expects only the element at
    // 0.0 to answer.
    const auto expectDelayedImpulseOnly = [&]
    {
        Channels input (2, constant (1024, 0.0f));
        input[0][0] = input[1][0] = 1.0f;

        // The empty lambda leaves the value where preparation put it.
        const auto output = run (s.set, input, { 256 }, [] (int) {});

        for (const auto& channel : output)
            for (size_t i = 0; i < channel.size(); ++i)
                ASSERT_NEAR (channel[i], i == 5 ? 1.0f : 0.0f, 1e-6f) << "sample " << i;
    };

    s.set.prepare (44100.0, 256, 2);
    expectDelayedImpulseOnly();

    // Fill the response at 1.0 with history, then prepare again.
    const auto noise = decayingNoise (4096, 1e9, 4);
    // 4096 samples at 1.0: the 2205-sample ramp ends, and for the rest the noisy response at 1.0
    // fills its history.
    run (s.set, { noise, noise }, { 256 }, 1.0f);
    s.set.prepare (44100.0, 256, 2);

    // Preparation leaves no weight moving and no element marked active.
    for (const auto& element : s.set.convolutions)
        EXPECT_FALSE (element.smoothedGain.isSmoothing() || element.wasActive);

    // Still one sample at 5 only: the noise's tail and the weight at 1.0 are both gone.
    expectDelayedImpulseOnly();
}

TEST (IRInterpProcessor, APreparationWithAStartValueSoundsThatValueFromTheFirstSample)
{
    const auto delayed = impulse (32, 5, 1.0f);
    const auto unit = impulse (32, 0, 1.0f);
    const auto noisy = decayingNoise (3000, 1000.0, 3);

    FileBackedSet s;
    s.add ({ delayed }, 0.0f);
    s.add ({ unit }, 0.5f);
    s.add ({ noisy }, 1.0f);

    // Input: a plucked signal on the left and a 440 Hz sine on the right, 4096 samples each.
    const Channels input { morvane::test::makePluckedSignal (4096, 44100.0, 0.5f, 2),
                           morvane::test::makeSine (4096, 44100.0, 440.0, 0.5f) };

    // Weights of the responses at 0.0, 0.5 and 1.0. Every preparation follows blocks at
    // another value, so no ramp and no old tail may show either.
    const struct { float value, at0, atHalf, at1; } cases[] = {
        { 1.0f, 0.0f, 0.0f, 1.0f }, { 0.75f, 0.0f, 0.5f, 0.5f }, { 0.1f, 0.8f, 0.2f, 0.0f }, { 0.0f, 1.0f, 0.0f, 0.0f },
    };
    // In the table, 0.75 lies halfway between 0.5 and 1.0, so they share equally; at 0.1 the
    // element at 0.0 takes (0.5 - 0.1) / 0.5 = 0.8. Starting from 0.5 means every case's
    // preparation follows blocks at a different value.
    auto previous = 0.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // The blocks at the previous value load the engines with history that the next preparation
        // must discard.
        s.set.prepare (44100.0, 256, 2, previous);
        run (s.set, input, { 256 }, previous);

        // The fourth argument is the value preparation starts from.
        s.set.prepare (44100.0, 256, 2, c.value);

        for (const auto& element : s.set.convolutions)
            EXPECT_FALSE (element.smoothedGain.isSmoothing());

        // From sample 0 the output must be the weighted sum of each response convolved from empty
        // history: a ramp would shift the weights, and a tail from the previous round would add to
        // them.
        const auto output = run (s.set, input, { 256 }, c.value);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto a = convolve (input[ch], delayed), b = convolve (input[ch], unit), d = convolve (input[ch], noisy);
            std::vector<float> expected (a.size());

            for (size_t i = 0; i < a.size(); ++i)
                expected[i] = c.at0 * a[i] + c.atHalf * b[i] + c.at1 * d[i];

            EXPECT_LT (morvane::test::maxAbsDifference (output[ch].data(), expected.data(), (int) expected.size()), 1e-5f) << ch;
        }

        previous = c.value;
    }
}

TEST (IRInterpProcessor, TheUnitImpulseAtTheMiddlePassesTheSignalOnceSettled)
{
    // Laid out as the embedded band: ten noisy stereo responses at +14 dB and a one-second
    // mono unit impulse at full scale at 0.5, all 24-bit.
    FileBackedSet s;
    for (int k = 0; k <= 10; ++k)
    {
        if (k == 5)
        {
            // One second of mono file whose only nonzero sample is the first.
            s.add ({ impulse (44100, 0, 1.0f) }, 0.5f, 0.0f, 44100.0, 24);
        }
        else
        {
            const auto response = decayingNoise (5000, 800.0, k);
            // Stereo noise files at +14 dB, each with its own seed.
            s.add ({ response, response }, (float) k / 10.0f, 14.0f, 44100.0, 24);
        }
    }

    s.set.prepare (44100.0, 512, 2);

    const Channels input { morvane::test::makePluckedSignal (5 * 512 + 8192, 44100.0),
                           morvane::test::makeSine (5 * 512 + 8192, 44100.0, 1000.0, 0.5f) };
    // Value 0.5 from the first block: the weights ramp from the element at 0.0 to the centre.
    const auto output = run (s.set, input, { 512 }, 0.5f);

    // From sample 2560, five blocks in, the 2205-sample ramp has ended, so the noisy elements
    // weigh 0 and the output equals the input within 2e-6.
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 5 * 512; i < input[ch].size(); ++i)
            ASSERT_NEAR (output[ch][i], input[ch][i], 2e-6f) << "channel " << ch << ", sample " << i;
}

TEST (IRInterpProcessor, AFadingElementIsConvolvedUntilItsRampEndsThenResetOnce)
{
    FileBackedSet s;
    // A response at 0.0 that rings long: 8000 samples, decaying by a factor of e every 4000.
    s.add ({ decayingNoise (8000, 4000.0, 7) }, 0.0f);
    s.add ({ impulse (16, 0, 1.0f) }, 1.0f);
    s.set.prepare (44100.0, 512, 1);

    // A reference to the element whose fade is followed; the vector does not grow afterwards, so
    // it stays valid.
    auto& fading = s.set.convolutions[0];
    juce::AudioBuffer<float> buffer (1, 512);

    // Increased before each block, so every block of noise differs.
    int seed = 10;

    // Sets the value, processes one 512-sample block and returns it; with withNoise false the
    // input is silent, so anything heard is a convolution's history under its weight.
    const auto processBlock = [&] (float value, bool withNoise)
    {
        const auto noise = decayingNoise (512, 1e9, ++seed);
        buffer.clear();

        if (withNoise)
            buffer.copyFrom (0, 0, noise.data(), 512);

        s.set.setParamValue (value);
        s.set.process (buffer);
        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    };

    // The response at 0.0 rings for far longer than the fade: fill it with history.
    for (int block = 0; block < 4; ++block)
        processBlock (0.0f, true);

    // Fading out over 2205 samples: four whole blocks and 157 samples of the fifth, during
    // which the old tail keeps sounding under the falling weight.
    for (int block = 1; block <= 4; ++block)
    {
        // Each fade block still carries the old tail, and the element stays marked active.
        EXPECT_GT (peak (processBlock (1.0f, false)), 1e-3f) << "block " << block;
        EXPECT_TRUE (fading.wasActive);
    }

    const auto lastFadeBlock = processBlock (1.0f, false);
    // In the fifth block the ramp is at sample 2048 + i, and the falling weight 1 - (i + 2049) /
    // 2205 reaches 0 at i = 156: 156 samples sound and the rest are silent.
    EXPECT_GT (peak (lastFadeBlock, 0, 156), 1e-3f);
    EXPECT_EQ (peak (lastFadeBlock, 156), 0.0f);
    // The ramp is over, yet the element is still marked active; its reset waits for the next
    // block.
    EXPECT_FALSE (fading.smoothedGain.isSmoothing());
    EXPECT_TRUE (fading.wasActive);

    // The first block at rest resets the convolution; later ones leave it alone.
    EXPECT_EQ (peak (processBlock (1.0f, false)), 0.0f);
    EXPECT_FALSE (fading.wasActive);
    // Another block at rest leaves the flag down, so the reset happens once, not in every block.
    EXPECT_EQ (peak (processBlock (1.0f, false)), 0.0f);
    EXPECT_FALSE (fading.wasActive);

    // Back to 0.0 while the old tail would still ring: the fade-in starts from silence.
    for (int block = 0; block < 6; ++block)
        EXPECT_EQ (peak (processBlock (0.0f, false)), 0.0f) << "block " << block;

    // The six silent blocks above come out exactly 0 while the weight climbs, though a 4000-sample
    // decay would still ring, so the reset cleared the history; the rising weight marks the
    // element active again.
    EXPECT_TRUE (fading.wasActive);
}

TEST (IRInterpProcessor, AFadeOutEndingInsideALongBlockResetsAtTheFirstSliceAtRest)
{
    FileBackedSet s;
    s.add ({ decayingNoise (8000, 4000.0, 7) }, 0.0f);
    s.add ({ impulse (16, 0, 1.0f) }, 1.0f);
    s.set.prepare (44100.0, 512, 1);

    auto& fading = s.set.convolutions[0];
    const auto noise = decayingNoise (4 * 512, 1e9, 3);
    // Four blocks of noise at 0.0 give the element a history to fade.
    run (s.set, { noise }, { 512 }, 0.0f);

    // A host block eight times the announced maximum: the fade-out's 2205 samples end in
    // its fifth slice, and the sixth finds the element at rest.
    juce::AudioBuffer<float> block (1, 8 * 512);
    // 4096 samples of silence in one block, with preparation having announced 512.
    block.clear();
    // One value for the whole host block, set before it is processed.
    s.set.setParamValue (1.0f);
    s.set.process (block);

    // In slices of 512, samples 0 to 2204 carry the fading tail; samples 2205 to 2559 are silent
    // through the zero weight, and the slice from 2560 is the first at rest.
    EXPECT_GT (block.getMagnitude (0, 0, 2205), 1e-3f);
    EXPECT_EQ (block.getMagnitude (0, 2205, 8 * 512 - 2205), 0.0f);
    // The reset already happened inside the long block, so the flag is down when process returns.
    EXPECT_FALSE (fading.wasActive);

    // So the fade-in that follows at once starts from silence, not from the old tail.
    const auto output = run (s.set, Channels (1, constant (4 * 512, 0.0f)), { 512 }, 0.0f);
    // Back to 0.0 at once: four silent blocks during the fade-in stay exactly 0.
    EXPECT_EQ (peak (output[0]), 0.0f);
    EXPECT_TRUE (fading.wasActive);
}

TEST (IRInterpProcessor, LongBlocksSoundExactlyAsTheSameAudioInBlocksOfTheMaximum)
{
    constexpr int longBlock = 4096;
    // One value per 4096-sample stretch: 0.0, 0.3, 1.0, 0.55, 0.0, 0.8, 24576 samples in all.
    const float values[] = { 0.0f, 0.3f, 1.0f, 0.55f, 0.0f, 0.8f };
    const auto numSamples = (int) std::size (values) * longBlock;
    const Channels input { decayingNoise (numSamples, 1e9, 31), decayingNoise (numSamples, 1e9, 32) };

    // The value changes where a long block starts; the weights' ramps (2205 samples)
    // cross the slices of the long blocks and the short blocks alike.
    const auto render = [&] (int maximum, int blockLength)
    {
        // A fresh set per render, prepared with the given maximum. values[start / longBlock]
        // changes only every 4096 samples, so the value timeline is the same for any block length.
        FileBackedSet s;
        s.add ({ decayingNoise (3000, 600.0, 21) }, 0.0f);
        s.add ({ impulse (16, 0, 1.0f) }, 0.5f);
        s.add ({ decayingNoise (2000, 300.0, 22) }, 1.0f);
        s.set.prepare (44100.0, maximum, 2);
        return run (s.set, input, { blockLength }, [&] (int start) { s.set.setParamValue (values[start / longBlock]); });
    };

    // The reference: blocks of 512 with 512 announced.
    const auto expected = render (512, 512);
    // The same announced maximum but host blocks of 4096, which the set must cut so the result is
    // bit-identical.
    const auto sliced = render (512, longBlock);

    // With no length announced the slices are longer, so only the rounding may differ.
    const auto unannounced = render (0, longBlock);

    // Announcing 0 leaves the slice length to the set (sliceLengthFor(0) is checked below), so
    // against the reference only 1e-5 is asked, not exact equality.
    for (size_t ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (morvane::test::maxAbsDifference (sliced[ch].data(), expected[ch].data(), numSamples), 0.0f) << ch;
        EXPECT_LT (morvane::test::maxAbsDifference (unannounced[ch].data(), expected[ch].data(), numSamples), 1e-5f) << ch;
    }
}

TEST (IRInterpProcessor, BlocksShorterThanTheMaximumFollowTheBlockLength)
{
    const auto responseAt0 = decayingNoise (3000, 600.0, 21);
    const auto responseAt1 = decayingNoise (2000, 300.0, 22);

    FileBackedSet s;
    s.add ({ responseAt0 }, 0.0f);
    s.add ({ responseAt1 }, 1.0f);
    s.set.prepare (44100.0, 512, 2);

    const Channels input { morvane::test::makePluckedSignal (6000, 44100.0, 0.5f, 5),
                           morvane::test::makeSine (6000, 44100.0, 220.0, 0.3f) };
    // Block lengths cycle through these, including 1 and 511, none longer than the prepared 512.
    const std::vector<int> irregular { 512, 100, 1, 37, 511, 300, 64 };

    // An exact hit: the response at 0.0 alone.
    {
        // After preparation the weights start on the element at 0.0, so at 0.0 the output is its
        // convolution from sample 0.
        const auto output = run (s.set, input, irregular, 0.0f);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto expected = convolve (input[ch], responseAt0);
            EXPECT_LT (morvane::test::maxAbsDifference (output[ch].data(), expected.data(), (int) expected.size()), 1e-5f);
        }
    }

    // Between the two, once the ramps have settled on silence: 0.75 and 0.25.
    run (s.set, Channels (2, constant (3 * 1024, 0.0f)), { 512 }, 0.25f);
    {
        // The 3072 silent samples just run at 0.25 let the 2205-sample ramp finish and leave both
        // engines with silent histories, so this run starts as from empty.
        const auto output = run (s.set, input, irregular, 0.25f);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto a = convolve (input[ch], responseAt0);
            const auto b = convolve (input[ch], responseAt1);
            std::vector<float> expected (a.size());

            // At 0.25 the weight at 0.0 is 1 - 0.25 = 0.75 and the weight at 1.0 is 0.25.
            for (size_t i = 0; i < a.size(); ++i)
                expected[i] = 0.75f * a[i] + 0.25f * b[i];

            EXPECT_LT (morvane::test::maxAbsDifference (output[ch].data(), expected.data(), (int) expected.size()), 1e-5f);
        }
    }

    // Blocks of one shape reuse the work buffers' storage.
    juce::AudioBuffer<float> buffer (2, 512);
    // Two blocks of the prepared shape, 2 x 512; the second must leave the work buffer's storage
    // address unchanged.
    buffer.clear();
    s.set.process (buffer);
    const auto* storage = s.set.convolutions[0].workBuffer.getReadPointer (0);
    s.set.process (buffer);
    EXPECT_EQ (s.set.convolutions[0].workBuffer.getReadPointer (0), storage);
}

// A host that announces a tiny maximum and sends ordinary blocks would have them run in
// slices that short, each paying a whole transform pair.
TEST (IRInterpProcessor, NoAnnouncedMaximumPreparesSlicesShorterThanTheShortestBlock)
{
    // The smallest slice length the set uses, named by BlockLengthRange.
    constexpr auto shortest = BlockLengthRange::shortest;
    // Pairs of announced maximum and slice length. Non-positive values and values above 512 give
    // 256, values from 1 up to shortest give shortest, and values from shortest to 512 are used as
    // given.
    const std::pair<int, int> cases[] = {
        { std::numeric_limits<int>::min(), 256 }, { 0, 256 }, { 1, shortest }, { 2, shortest }, { 4, shortest },
        { shortest - 1, shortest }, { shortest, shortest }, { shortest + 1, shortest + 1 }, { 512, 512 }, { 513, 256 },
    };

    for (const auto& [announced, slice] : cases)
    {
        EXPECT_EQ (IRInterpProcessor::sliceLengthFor (announced), slice) << announced;
        // usable never goes below shortest, even for INT_MIN.
        EXPECT_GE (BlockLengthRange::usable (announced), shortest) << announced;
    }

    FileBackedSet s;
    s.add ({ impulse (16, 0, 1.0f) }, 0.0f);

    // Announcing 1 or 3 still sizes each element's work buffer to shortest samples.
    for (const auto announced : { 1, 3 })
    {
        s.set.prepare (44100.0, announced, 2);
        EXPECT_EQ (s.set.convolutions[0].workBuffer.getNumSamples(), shortest) << announced;
    }
}

TEST (IRInterpProcessor, ElementsMovedByTheGrowingSetStillLoadTheirResponses)
{
    FileBackedSet s;
    const InterpolatableConvolution* firstElement = nullptr;
    const juce::dsp::Convolution* firstConvolution = nullptr;

    for (int k = 0; k <= 5; ++k)
    {
        // Element k sits at k / 5 with an impulse delayed by k, so the delay of the output tells
        // which response is loaded.
        s.add ({ impulse (16, k, 1.0f) }, (float) k / 5.0f);

        // Addresses of the first element and its convolution object, taken before the vector
        // grows.
        if (k == 0)
        {
            firstElement = s.set.convolutions.data();
            firstConvolution = s.set.convolutions[0].convolution.get();
        }
    }

    // Six additions must have reallocated the vector, or the test stops because it would prove
    // nothing.
    ASSERT_NE (s.set.convolutions.data(), firstElement) << "the elements were expected to move";
    // The convolution object itself kept its address; only the element holding it moved.
    EXPECT_EQ (s.set.convolutions[0].convolution.get(), firstConvolution);

    s.set.prepare (44100.0, 128, 1);

    for (int k = 0; k <= 5; ++k)
    {
        SCOPED_TRACE (k);
        // For each k, 3072 silent samples at k / 5 first finish the 2205-sample ramp onto element
        // k.
        const auto value = (float) k / 5.0f;

        // Let the previous element fade out and this one in, then send an impulse through.
        run (s.set, { constant (3 * 1024, 0.0f) }, { 128 }, value);
        const auto out = run (s.set, { impulse (128, 0, 1.0f) }, { 128 }, value)[0];

        // A single 1 at sample k: element k answers with its own file although it was built at
        // another address.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], (int) i == k ? 1.0f : 0.0f, 1e-6f) << "sample " << i;
    }
}

TEST (IRInterpProcessor, AnElementBuiltAndDestroyedWithoutPreparationIsHarmless)
{
    // Some loads are still waiting when the set goes; the shared loader outlives none of it.
    for (int round = 0; round < 3; ++round)
    {
        FileBackedSet s;
        // Eleven noisy responses per round; each set is destroyed without being prepared.
        for (int k = 0; k <= 10; ++k)
            s.add ({ decayingNoise (4000, 500.0, k) }, (float) k / 10.0f);
    }

    // A set made afterwards still loads and plays.
    FileBackedSet s;
    // An impulse delayed by 3, so output sample 3 must be 1.
    s.add ({ impulse (16, 3, 1.0f) }, 0.0f);
    s.set.prepare (44100.0, 64, 1);
    const auto out = run (s.set, { impulse (64, 0, 1.0f) }, { 64 }, 0.0f)[0];
    EXPECT_NEAR (out[3], 1.0f, 1e-6f);
}

//==============================================================================
// Responses for the processing rate.

namespace
{
// The magnitude in dB at one frequency, by a direct DFT in double precision.
double magnitudeDb (const float* samples, int numSamples, double frequency, double sampleRate)
{
    // Sums x[n] e^(-i 2 pi f n / fs), updating the rotation with one complex multiply per sample.
    // The dB value is relative to a unit sum, so a lone 1 at n = 0 reads 0 dB; a sum of exactly 0
    // gives minus infinity.
    const auto step = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    std::complex<double> rotation (1.0), sum;

    for (int n = 0; n < numSamples; ++n)
    {
        sum += (double) samples[n] * rotation;
        rotation *= step;

        // Keeps the rotation on the unit circle over long responses.
        if ((n & 1023) == 1023)
            rotation /= std::abs (rotation);
    }

    return 20.0 * std::log10 (std::abs (sum));
}

// The same measure over a whole vector.
double magnitudeDb (const std::vector<float>& samples, double frequency, double sampleRate)
{
    return magnitudeDb (samples.data(), (int) samples.size(), frequency, sampleRate);
}

// Copies a buffer's first channel; a buffer with no channels, as forSampleRate returns when it
// cannot load, gives an empty vector.
std::vector<float> samplesOf (const juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 0)
        return {};

    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// Writes the samples as a WAV at fileRate and returns the first channel of what
// ImpulseResponseRate builds from it for sampleRate.
std::vector<float> forRate (const std::vector<float>& samples, double fileRate, double sampleRate, int bits = 32)
{
    const auto& wav = storedWav ({ samples }, fileRate, bits);
    return samplesOf (ImpulseResponseRate::forSampleRate (wav.getData(), wav.getSize(), sampleRate));
}

// Rates both below and above 44.1 kHz and never equal to it, so each one makes a 44.1 kHz file be
// rebuilt.
const double otherRates[] = { 22050.0, 32000.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
} // namespace

TEST (ImpulseResponseRate, AtTheFilesOwnRateOnlyTrailingZerosAreLeftOut)
{
    // Each case gives the samples and how many are kept: only the run of zeros at the end is
    // dropped, and an all-zero response keeps one.
    const struct { const char* name; std::vector<float> samples; size_t kept; } cases[] = {
        { "trailing zeros", { 0.5f, -0.25f, 0.125f, 0.0f, 0.0f, 0.0f }, 3 },
        { "leading silence stays", { 0.0f, 0.0f, 0.5f, 0.0f, 0.1f, 0.0f }, 5 },
        { "a zero inside stays", { 0.5f, 0.0f, 0.0f, 0.25f }, 4 },
        { "all zero keeps one sample", { 0.0f, 0.0f, 0.0f }, 1 },
        { "one sample", { 0.75f }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The file's rate equals the rate asked for, tried at two rates.
        for (const auto rate : { 44100.0, 96000.0 })
        {
            const auto kept = forRate (c.samples, rate, rate);
            ASSERT_EQ (kept.size(), c.kept);
            // The kept samples must equal the source exactly.
            EXPECT_TRUE (std::equal (kept.begin(), kept.end(), c.samples.begin()));
        }
    }

    // Nothing to load: the constructor's request to the framework stays in charge.
    const char notAWav[] = "RIFF....WAVEjunk";
    // Bytes that do not decode, and a null pointer with size 0, both give a buffer with no
    // channels.
    EXPECT_EQ (ImpulseResponseRate::forSampleRate (notAWav, sizeof (notAWav), 48000.0).getNumChannels(), 0);
    EXPECT_EQ (ImpulseResponseRate::forSampleRate (nullptr, 0, 48000.0).getNumChannels(), 0);

    const auto& wav = storedWav ({ impulse (8, 0, 1.0f) });
    // Zero, negative, infinite and NaN rates give no channels as well.
    for (const auto unusable : { 0.0, -44100.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (ImpulseResponseRate::forSampleRate (wav.getData(), wav.getSize(), unusable).getNumChannels(), 0) << unusable;
}

TEST (ImpulseResponseRate, ALoneSampleStaysALoneSampleAtEveryRateAfterTheSameSilence)
{
    // The neutral file's first sample: the largest 24-bit value.
    const auto unit = 8388607.0f / 8388608.0f;

    for (const auto rate : otherRates)
    {
        SCOPED_TRACE (rate);

        // A 44100-sample 24-bit file whose only nonzero sample is the first.
        const auto& wav = storedWav ({ impulse (44100, 0, unit) }, 44100.0, 24);
        double fileRate = 0.0;
        // decodeFirstChannel reports the file's rate through fileRate and returns its samples;
        // sample 0 as decoded is the reference for the exact comparison.
        const auto stored = ImpulseResponseRate::decodeFirstChannel (wav.getData(), wav.getSize(), fileRate).getSample (0, 0);
        const auto atStart = samplesOf (ImpulseResponseRate::forSampleRate (wav.getData(), wav.getSize(), rate));
        // At every other rate a lone first sample comes back as one sample of the same value:
        // nothing spreads it, and the 44099 zeros are dropped.
        ASSERT_EQ (atStart.size(), 1u);
        EXPECT_EQ (atStart[0], stored);
        // The decoded value is within 5e-7 of 1, since 1 - 8388607 / 8388608 is about 1.2e-7.
        EXPECT_NEAR (stored, 1.0f, 5e-7f);

        const auto delayed = forRate (impulse (64, 10, -0.5f), 44100.0, rate);
        // The silence scales with the rate, rounded to the nearest sample: at 48 kHz 10 x 48000 /
        // 44100 = 10.88 gives 11, and at 32 kHz 7.26 gives 7.
        const auto delay = (size_t) std::lround (10.0 * rate / 44100.0);
        // Silence, then the sample, with nothing after it.
        ASSERT_EQ (delayed.size(), delay + 1);
        EXPECT_EQ (delayed[delay], -0.5f);
        EXPECT_EQ (peak (delayed, 0, delay), 0.0f);
    }
}

TEST (ImpulseResponseRate, ARebuiltResponseKeepsItsMagnitudeAndStartsAtOnce)
{
    // A one-pole low-pass (minimum phase), cut where it has decayed below 24-bit level,
    // behind three samples of silence.
    constexpr double pole = 0.97;
    // Three leading zeros, then taps (1 - p) p^n from 0.03 down to the last one above 1e-8, 490 of
    // them; their sum is close to 1, so low frequencies sit near 0 dB.
    std::vector<float> response (3, 0.0f);

    for (double value = 1.0 - pole; value > 1.0e-8; value *= pole)
        response.push_back ((float) value);

    for (const auto rate : otherRates)
    {
        SCOPED_TRACE (rate);
        const auto rebuilt = forRate (response, 44100.0, rate);
        // The leading silence scaled as in the previous test: 3 x 96000 / 44100 = 6.53 rounds to
        // 7.
        const auto delay = (size_t) std::lround (3.0 * rate / 44100.0);

        ASSERT_GT (rebuilt.size(), delay + 1);
        // The rebuilt silence before the onset stays exactly zero.
        EXPECT_EQ (peak (rebuilt, 0, delay), 0.0f);

        // Minimum phase: no latency and no ringing ahead of the onset; the peak comes at
        // once after the silence, within the time of one sample at 44.1 kHz.
        const auto samplesPerFileSample = (size_t) std::ceil (rate / 44100.0);
        // samplesPerFileSample is ceil(rate / 44100): 1 at 22.05 and 32 kHz, 2 at 48 kHz, 5 at 192
        // kHz. The onset sample already holds more than half the peak.
        EXPECT_GT (std::abs (rebuilt[delay]), 0.5f * peak (rebuilt));
        // The peak lies within samplesPerFileSample + 1 samples from the onset.
        EXPECT_EQ (peak (rebuilt, delay, delay + samplesPerFileSample + 1), peak (rebuilt));

        // Cut where the tail stays 120 dB down, and no later.
        EXPECT_GE (std::abs (rebuilt.back()), 0.999e-6f * peak (rebuilt));

        for (const auto frequency : { 20.0, 200.0, 1000.0, 5000.0, 9000.0, 15000.0, 19800.0 })
        {
            // Frequencies above 0.9 x the rate's Nyquist frequency are skipped; at 22.05 kHz that
            // limit is 9922.5 Hz, which leaves out 15000 and 19800.
            if (frequency < 0.9 * rate / 2.0)
            {
                // Each magnitude must stay within 0.02 dB of the original's at the same frequency.
                EXPECT_NEAR (magnitudeDb (rebuilt, frequency, rate), magnitudeDb (response, frequency, 44100.0), 0.02)
                    << "at " << frequency << " Hz";
            }
        }

        // Above the file's Nyquist frequency: held where it was there, no boost.
        if (rate > 44100.0)
        {
            // 24 kHz and 0.9 x Nyquist, e.g. 86.4 kHz at 192 kHz, are compared with the original's
            // magnitude at its own Nyquist frequency, 22.05 kHz, within 0.05 dB.
            for (const auto frequency : { 24000.0, 0.9 * rate / 2.0 })
            {
                EXPECT_NEAR (magnitudeDb (rebuilt, frequency, rate), magnitudeDb (response, 22050.0, 44100.0), 0.05)
                    << "at " << frequency << " Hz";
            }
        }
    }
}

//==============================================================================
namespace
{
// A response as the bands are filled: a name for traces, the file's bytes and size, and the gain
// it is registered with.
struct EmbeddedResponse
{
    const char* name;
    const char* data;
    int size;
    float gainDb;
};

using BandFiles = const std::array<EmbeddedResources::BandResponse, 11>*;

// Both bands as the processor fills them: index k at value k / 10.
const std::array<std::array<EmbeddedResponse, 11>, 2>& embeddedBands()
{
    // Built on the first call; the static local keeps the table for the rest of the run, so every
    // test reads the same one.
    static const auto bands = []
    {
        std::array<std::array<EmbeddedResponse, 11>, 2> result {};
        // Index 0 is the low band, index 1 the high band.
        const std::array<BandFiles, 2> files { &EmbeddedResources::lowBandResponses(), &EmbeddedResources::highBandResponses() };

        for (size_t band = 0; band < 2; ++band)
            for (size_t k = 0; k < 11; ++k)
            {
                const auto& file = (*files[band])[k];
                // The high band's files are stored 14 dB down; the neutral impulse is not.
                result[band][k] = { file.name, file.data, file.size, band == 1 && k != 5 ? 14.0f : 0.0f };
            }

        return result;
    }();
    return bands;
}

// Registers one band's eleven files at 0.0, 0.1 ... 1.0 in index order, so element k is file k.
void fillBand (IRInterpProcessor& set, size_t band)
{
    for (size_t k = 0; k < 11; ++k)
    {
        const auto& r = embeddedBands()[band][k];
        set.setIRForValue (r.data, r.size, (float) k / 10.0f, r.gainDb);
    }
}

// The file's first channel as decoded at its own rate; the rate written to fileRate is not used
// here.
std::vector<float> decodedFile (const EmbeddedResponse& r)
{
    double fileRate = 0.0;
    return samplesOf (ImpulseResponseRate::decodeFirstChannel (r.data, (size_t) r.size, fileRate));
}

/** What an element's own convolution does to a unit impulse: its response as the engine
    holds it, over the given length. */
std::vector<float> convolvedImpulse (InterpolatableConvolution& element, int length, int blockSize)
{
    // Sends a unit impulse straight into the element's convolution, with neither its weight nor
    // its gain, and collects length samples block by block. Callers here prepare the set with the
    // same block length first.
    std::vector<float> out ((size_t) length, 0.0f);
    juce::AudioBuffer<float> buffer (1, blockSize);

    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = std::min (blockSize, length - start);
        // avoidReallocating keeps the storage when the last block is shorter.
        buffer.setSize (1, n, false, false, true);
        buffer.clear();

        // Only the first sample of the first block is 1; later blocks are silent, so the tail
        // rings out.
        if (start == 0)
            buffer.setSample (0, 0, 1.0f);

        juce::dsp::AudioBlock<float> block (buffer);
        element.convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + start);
    }

    return out;
}

/** Every element's response, with its gain applied, as the engines of both bands hold
    them after a preparation at the rate; made once per rate for the tests below. */
const std::array<std::vector<std::vector<float>>, 2>& bandResponsesAt (double sampleRate)
{
    // Keyed by rate: an entry is filled on its first request and reused by later tests at that
    // rate.
    static std::map<double, std::array<std::vector<std::vector<float>>, 2>> cache;
    auto& responses = cache[sampleRate];

    // operator[] makes a new entry empty, and both bands are filled together, so an empty band 0
    // marks an entry not yet filled.
    if (responses[0].empty())
    {
        for (size_t band = 0; band < 2; ++band)
        {
            // A fresh set per band, prepared at the rate with 512-sample blocks and discarded once
            // its responses are copied out.
            IRInterpProcessor set;
            fillBand (set, band);
            set.prepare (sampleRate, 512, 1);

            // The convolutions' length is 0.2 s at the rate, 38400 samples at 192 kHz.
            for (auto& element : set.convolutions)
            {
                // The longest file lasts 0.17 s at 44.1 kHz; rebuilt ones are shorter.
                auto response = convolvedImpulse (element, (int) (0.2 * sampleRate), 512);

                // convolvedImpulse applies no gain, so linearGain is applied here to compare with
                // the file scaled by its dB.
                for (auto& sample : response)
                    sample *= element.linearGain;

                responses[band].push_back (std::move (response));
            }
        }
    }

    return responses;
}

const double tableFrequencies[] = { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 };
} // namespace

TEST (EmbeddedBands, TheEnginesHoldTheProjectsResponseForTheRate)
{
    // Whatever the order in which the constructor's queued read and the preparation's
    // load run, what ends in the engine is the response built for the rate, not the
    // framework's resampling of the file.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto& responses = bandResponsesAt (rate);

        for (size_t band = 0; band < 2; ++band)
        {
            for (size_t k = 0; k < 11; ++k)
            {
                const auto& r = embeddedBands()[band][k];
                SCOPED_TRACE (r.name);
                // What ImpulseResponseRate builds for the rate, scaled by the file's gain, is what
                // the engine must hold.
                const auto expected = samplesOf (ImpulseResponseRate::forSampleRate (r.data, (size_t) r.size, rate));
                const auto gain = juce::Decibels::decibelsToGain (r.gainDb);
                const auto& actual = responses[band][k];

                // The engine's copy runs 0.2 s, at least as long as the built response; past its
                // end it must be silent.
                ASSERT_LE (expected.size(), actual.size());

                for (size_t i = 0; i < actual.size(); ++i)
                    ASSERT_NEAR (actual[i], i < expected.size() ? gain * expected[i] : 0.0f, 2e-6f) << "sample " << i;
            }
        }
    }
}

TEST (EmbeddedBands, EveryResponseKeepsItsMagnitudeAtEveryRate)
{
    for (size_t band = 0; band < 2; ++band)
    {
        for (size_t k = 0; k < 11; ++k)
        {
            const auto& r = embeddedBands()[band][k];
            SCOPED_TRACE (r.name);
            const auto file = decodedFile (r);
            // The gain taken to linear and back to dB, so the offset belongs to the float gain
            // applied to the responses.
            const auto gainDb = (double) juce::Decibels::gainToDecibels (juce::Decibels::decibelsToGain (r.gainDb));

            // The file's magnitudes at 44.1 kHz, with the gain added, are the reference at each
            // table frequency.
            std::vector<double> atFileRate;
            for (const auto frequency : tableFrequencies)
                atFileRate.push_back (magnitudeDb (file, frequency, 44100.0) + gainDb);

            // The loudest of the file's magnitudes at 16 kHz, 20 kHz and its Nyquist frequency is
            // the ceiling for anything above that frequency at higher rates.
            const auto loudestAtTop = std::max ({ magnitudeDb (file, 16000.0, 44100.0), magnitudeDb (file, 20000.0, 44100.0),
                                                  magnitudeDb (file, 22050.0, 44100.0) }) + gainDb;

            for (const auto rate : otherRates)
            {
                SCOPED_TRACE (rate);
                const auto& response = bandResponsesAt (rate)[band][k];
                double worst = 0.0;

                for (size_t f = 0; f < std::size (tableFrequencies); ++f)
                {
                    // At 22.05 kHz the limit is 9922.5 Hz, which drops 10 and 20 kHz.
                    if (tableFrequencies[f] >= 0.9 * rate / 2.0)
                        continue;

                    const auto deviation = magnitudeDb (response, tableFrequencies[f], rate) - atFileRate[f];
                    worst = std::max (worst, std::abs (deviation));
                    // Each must lie within 0.1 dB of the file.
                    EXPECT_LT (std::abs (deviation), 0.1) << "at " << tableFrequencies[f] << " Hz";
                }

                // RecordProperty adds name@rate with the worst deviation, to four places, to
                // gtest's test report.
                RecordProperty (std::string (r.name) + "@" + std::to_string ((int) rate), juce::String (worst, 4).toStdString());

                // Above the file's Nyquist frequency nothing rises.
                if (rate > 44100.0)
                {
                    for (const auto frequency : { 23000.0, 30000.0, 0.9 * rate / 2.0 })
                    {
                        // The last entry always passes this check; 23 and 30 kHz are skipped where
                        // they lie above it, at 48 kHz both of them, since its limit is 21.6 kHz.
                        if (frequency <= 0.9 * rate / 2.0)
                        {
                            EXPECT_LT (magnitudeDb (response, frequency, rate), loudestAtTop + 0.1) << "at " << frequency << " Hz";
                        }
                    }
                }
            }
        }
    }
}

TEST (EmbeddedBands, TheCentrePassesTheSignalUnchangedAtEveryRate)
{
    for (const auto rate : otherRates)
    {
        SCOPED_TRACE (rate);

        for (size_t band = 0; band < 2; ++band)
        {
            IRInterpProcessor set;
            fillBand (set, band);
            set.prepare (rate, 512, 2);

            // The weights ramp from the response at 0.0 to the centre over 0.05 s.
            const auto settled = (int) (0.06 * rate);
            // settled is 0.06 s, 0.01 s past the ramp: 1323 samples at 22.05 kHz, 11520 at 192
            // kHz. Another 4096 samples follow it.
            const auto length = settled + 4096;
            const Channels input { morvane::test::makePluckedSignal (length, rate),
                                   morvane::test::makeSine (length, rate, 1000.0, 0.5f) };
            // 0.5 in every block, a value the centre element holds alone once the ramp has
            // settled.
            const auto output = run (set, input, { 512 }, 0.5f);

            // From settled on, in both bands, the output equals the input within 2e-6 on both
            // channels.
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = (size_t) settled; i < (size_t) length; ++i)
                    ASSERT_NEAR (output[ch][i], input[ch][i], 2e-6f) << "band " << band << ", channel " << ch << ", sample " << i;
        }
    }
}

TEST (EmbeddedBands, HalfwayCrossfadesDoNotCancelNearTheTopOfTheBandAtEveryRate)
{
    for (const auto rate : otherRates)
    {
        SCOPED_TRACE (rate);
        const auto& responses = bandResponsesAt (rate);
        const auto nyquist = rate / 2.0;

        for (size_t band = 0; band < 2; ++band)
        {
            for (size_t k = 0; k + 1 < 11; ++k)
            {
                SCOPED_TRACE (std::string (embeddedBands()[band][k].name) + " with " + embeddedBands()[band][k + 1].name);

                // 0.7 of the lower of the rate's Nyquist frequency and 22.05 kHz, 7717.5 Hz at
                // 22.05 kHz and 15435 Hz from 44.1 kHz up, then fixed high frequencies and 0.9 x
                // Nyquist.
                for (const auto frequency : { 0.7 * std::min (nyquist, 22050.0), 16000.0, 20000.0, 21000.0, 0.9 * nyquist })
                {
                    // At 22.05 kHz only the first and last frequencies remain.
                    if (frequency > 0.9 * nyquist)
                        continue;

                    const auto& a = responses[band][k];
                    const auto& b = responses[band][k + 1];
                    // The two responses mixed at equal weight, the shorter one padded with zeros,
                    // as the set sounds halfway between two values.
                    std::vector<float> half (std::max (a.size(), b.size()), 0.0f);

                    for (size_t i = 0; i < half.size(); ++i)
                        half[i] = 0.5f * ((i < a.size() ? a[i] : 0.0f) + (i < b.size() ? b[i] : 0.0f));

                    const auto quieter = std::min (magnitudeDb (a, frequency, rate), magnitudeDb (b, frequency, rate));
                    // The mix may fall at most 0.25 dB below the quieter of the pair; responses
                    // out of phase there would cancel and fail.
                    EXPECT_GT (magnitudeDb (half, frequency, rate), quieter - 0.25) << "at " << frequency << " Hz";
                }
            }
        }
    }
}

TEST (EmbeddedBands, At44k1TheOutputIsBitIdenticalToTheFilesFullResponses)
{
    // The framework's shared message queue, which a standalone Convolution needs to load its
    // response.
    juce::SharedResourcePointer<juce::dsp::ConvolutionMessageQueue> queue;
    const Channels input { morvane::test::makePluckedSignal (20000, 44100.0),
                           morvane::test::makeSine (20000, 44100.0, 3000.0, 0.5f) };

    for (const auto blockSize : { 64, 512 })
    {
        for (size_t band = 0; band < 2; ++band)
        {
            IRInterpProcessor set;
            fillBand (set, band);
            set.prepare (44100.0, blockSize, 2);

            for (size_t k = 0; k < 11; ++k)
            {
                const auto& r = embeddedBands()[band][k];
                SCOPED_TRACE (std::string (r.name) + ", blocks of " + std::to_string (blockSize));

                // The whole file as the framework reads it, trailing zeros and all.
                juce::dsp::Convolution full (*queue);
                // Stereo::no, Trim::no and Normalise::no load the file whole: one channel,
                // trailing zeros kept, level unchanged.
                full.loadImpulseResponse (r.data, (size_t) r.size, juce::dsp::Convolution::Stereo::no,
                                          juce::dsp::Convolution::Trim::no, 0, juce::dsp::Convolution::Normalise::no);
                // Prepared at 44.1 kHz with the same block length as the set, so both engines see
                // identical blocks.
                full.prepare ({ 44100.0, (juce::uint32) blockSize, 2 });

                juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);

                // Whole blocks only: 20000 samples give 312 blocks of 64 or 39 of 512, 19968
                // samples either way.
                for (int start = 0; start + blockSize <= (int) input[0].size(); start += blockSize)
                {
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        a.copyFrom (ch, 0, input[(size_t) ch].data() + start, blockSize);
                        b.copyFrom (ch, 0, input[(size_t) ch].data() + start, blockSize);
                    }

                    juce::dsp::AudioBlock<float> blockA (a), blockB (b);
                    // The element's engine, with no weight or gain, against the whole file: the
                    // trimmed response must give exactly the same floats.
                    set.convolutions[k].convolution->process (juce::dsp::ProcessContextReplacing<float> (blockA));
                    full.process (juce::dsp::ProcessContextReplacing<float> (blockB));

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << ", sample " << start + i;
                }
            }
        }
    }
}

TEST (EmbeddedBands, RepreparingAtAnotherRateAndBackMatchesAFreshSet)
{
    // 0.15 s of input: the first half at 0.35, between 0.3 and 0.4, the second at 0.62, between
    // 0.6 and 0.7.
    const auto render = [] (IRInterpProcessor& set, double rate)
    {
        const auto length = (int) (0.15 * rate);
        const Channels input { morvane::test::makePluckedSignal (length, rate),
                               morvane::test::makeSine (length, rate, 5000.0, 0.5f) };

        // From value 0.0 to between two responses, then to the centre and beyond it.
        return run (set, input, { 512 }, [&] (int start) { set.setParamValue (start < length / 2 ? 0.35f : 0.62f); });
    };

    for (size_t band = 0; band < 2; ++band)
    {
        IRInterpProcessor reused;
        fillBand (reused, band);

        // Rates in an order that returns to 96 kHz and 44.1 kHz and prepares twice in a row at the
        // same rate.
        for (const auto rate : { 44100.0, 96000.0, 22050.0, 96000.0, 96000.0, 44100.0 })
        {
            SCOPED_TRACE ("band " + std::to_string (band) + ", " + std::to_string (rate));
            // The reused set is only prepared again; the fresh one is filled and prepared from
            // scratch at the same rate.
            reused.prepare (rate, 512, 2);

            IRInterpProcessor fresh;
            fillBand (fresh, band);
            fresh.prepare (rate, 512, 2);

            const auto expected = render (fresh, rate);
            const auto actual = render (reused, rate);

            // Bit-equal output: nothing from an earlier rate may remain in the reused set's
            // engines or weights.
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_EQ (morvane::test::maxAbsDifference (actual[ch].data(), expected[ch].data(), (int) expected[ch].size()), 0.0f)
                    << "channel " << ch;
        }
    }
}

//==============================================================================
// Whatever rate a host asks for.

namespace
{
// A host rate, the rate the set should use for it, and a name that labels the test instance.
struct HostRateCase
{
    const char* name;
    double hostRate;
    double usedRate;

    // gtest prints a parameter through PrintTo, so failures show the case's name.
    friend void PrintTo (const HostRateCase& c, std::ostream* os) { *os << c.name; }
};
} // namespace

// Parameterised fixture with nothing of its own; the cases come from INSTANTIATE_TEST_SUITE_P
// below.
class IRInterpProcessorAtHostRates : public ::testing::TestWithParam<HostRateCase>
{
};

TEST_P (IRInterpProcessorAtHostRates, PreparesAtTheRateInUseAndStaysFinite)
{
    const auto& c = GetParam();
    // SampleRateRange::usable maps the host rate to the rate in use, as the table below lists.
    EXPECT_EQ (SampleRateRange::usable (c.hostRate), c.usedRate);

    // A shaped response at 0.0, so that every rate but the file's own rebuilds it.
    const auto response = decayingNoise (200, 30.0, 5);
    FileBackedSet s;
    // The response at 0.0 is 200 samples decaying by a factor of e every 30 samples.
    s.add ({ response }, 0.0f);
    s.add ({ impulse (16, 0, 1.0f) }, 1.0f);
    // Prepared with the host's rate as given, however unusable.
    s.set.prepare (c.hostRate, 256, 2);

    // The response expected at the rate in use, from a file at 44.1 kHz.
    const auto expected = forRate (response, 44100.0, c.usedRate);
    // 256 samples past the expected end must be silent.
    const auto held = convolvedImpulse (s.set.convolutions[0], (int) expected.size() + 256, 256);

    for (size_t i = 0; i < held.size(); ++i)
        ASSERT_NEAR (held[i], i < expected.size() ? expected[i] : 0.0f, 2e-6f) << "sample " << i;

    // The weights ramp over 0.05 s at the rate in use: a copy of one shows it.
    s.set.setParamValue (1.0f);
    // 400 samples at 8 kHz, 2205 at 44.1 kHz, 38400 at 768 kHz.
    const auto rampLength = (int) (0.05 * c.usedRate);
    // A copy of the element's weight, so running it here leaves the set's own ramp untouched.
    auto weight = s.set.convolutions[0].smoothedGain;
    juce::AudioBuffer<float> frames (1, rampLength - 1);
    frames.clear();
    juce::dsp::AudioBlock<float> block (frames);
    // After rampLength - 1 samples the weight is still moving.
    weight.process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_TRUE (weight.isSmoothing());
    auto lastFrame = block.getSubBlock (0, 1);
    // One more sample ends the ramp: it lasts exactly rampLength samples.
    weight.process (juce::dsp::ProcessContextReplacing<float> (lastFrame));
    EXPECT_FALSE (weight.isSmoothing());

    const auto signal = morvane::test::makePluckedSignal (2 * rampLength, c.usedRate);
    // Blocks alternating 256 and 77 over two ramp lengths; every output sample must be finite.
    const auto output = run (s.set, { signal, signal }, { 256, 77 }, 1.0f);

    for (const auto& channel : output)
        EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }));
}

// Non-finite, zero and negative rates fall back to 44.1 kHz; positive rates below 8 kHz rise to 8
// kHz, and rates above 768 kHz come down to it. The name generator makes each case's name the
// instance's suffix.
INSTANTIATE_TEST_SUITE_P (
    Rates, IRInterpProcessorAtHostRates,
    ::testing::Values (HostRateCase { "notANumber", std::numeric_limits<double>::quiet_NaN(), 44100.0 },
                       HostRateCase { "infinite", std::numeric_limits<double>::infinity(), 44100.0 },
                       HostRateCase { "minusInfinite", -std::numeric_limits<double>::infinity(), 44100.0 },
                       HostRateCase { "zero", 0.0, 44100.0 },
                       HostRateCase { "negative", -48000.0, 44100.0 },
                       HostRateCase { "denormal", std::numeric_limits<double>::denorm_min(), 8000.0 },
                       HostRateCase { "microhertz", 1.0e-6, 8000.0 },
                       HostRateCase { "oneHertz", 1.0, 8000.0 },
                       HostRateCase { "justBelowTheRange", 7999.0, 8000.0 },
                       HostRateCase { "lowestInRange", 8000.0, 8000.0 },
                       HostRateCase { "highestInRange", 768000.0, 768000.0 },
                       HostRateCase { "aboveTheRange", 800000.0, 768000.0 },
                       HostRateCase { "tenMegahertz", 1.0e7, 768000.0 },
                       HostRateCase { "huge", 1.0e300, 768000.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
