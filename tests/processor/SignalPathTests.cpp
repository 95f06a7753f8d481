/*
 * Tests the processor's audio path. They check how band knobs map to weights across each band's
 * impulse set and how the pre and post gains ramp and settle. They also check that the drive
 * models, halving and power switch match a chain built from the same parts, that a new preparation
 * leaves no history, and that short announced block sizes still size the bands for the shortest
 * block. Further tests check that MIDI passes through unchanged and that output stays finite.
 * SignalPathTest can swap both bands for the neutral impulse, so the rest of the chain can be
 * compared sample by sample with ReferenceChain, which has no bands.
 */
#include "ProcessorTestSupport.h"

#include "dsp/BlockLengthRange.h"

#include <EmbeddedResources.h>

#include <cmath>
#include <ostream>

using namespace morvane::test;
using Access = GuipluginAudioProcessorTestAccess;

namespace
{
/** The chain built from its parts: gains, drive models and halving, no bands. */
struct ReferenceChain
{
    ReferenceChain (double sampleRate, int numChannels) : channels (numChannels)
    {
        // 512 is the largest block the tests feed it.
        const juce::dsp::ProcessSpec spec { sampleRate, 512, (juce::uint32) numChannels };

        for (auto* gain : { &pre, &post })
        {
            gain->prepare (spec);
            // Uses the same 20 ms ramps the tests below expect from the processor, which is 882
            // samples at 44.1 kHz.
            gain->setRampDurationSeconds (0.02);
        }

        juce::MemoryInputStream text (EmbeddedResources::driveModelJson, (size_t) EmbeddedResources::driveModelJsonSize, false);
        // The same embedded weights are loaded into both channels' models, and each channel keeps
        // its own model state.
        const auto weights = nlohmann::json::parse (text.readEntireStreamAsString().toStdString());

        for (auto* model : { &left, &right })
        {
            model->model.reset();
            model->load_json3 (weights);
        }
    }

    void process (juce::AudioBuffer<float>& buffer, float preDb, float postDb, float drive, bool power)
    {
        const auto n = buffer.getNumSamples();
        pre.setGainDecibels (preDb);
        // The post stage gets postDb minus preDb, so the settled overall gain is postDb. For
        // example, pre -3 dB and post -1 dB give a +2 dB post stage and -1 dB overall.
        post.setGainDecibels (postDb - preDb);

        juce::dsp::AudioBlock<float> block (buffer);
        pre.process (juce::dsp::ProcessContextReplacing<float> (block));

        // Power on bypasses the drive models, so halving is skipped as well.
        if (! power)
        {
            left.process (buffer.getReadPointer (0), drive, buffer.getWritePointer (0), n);

            // In mono the right model never runs, which the lastCondition checks below rely on.
            if (channels > 1)
                right.process (buffer.getReadPointer (1), drive, buffer.getWritePointer (1), n);

            // Halving applies only at drive exactly 1.0, and only after the models ran.
            if (drive == 1.0f)
                buffer.applyGain (0.5f);
        }

        post.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    int channels;
    juce::dsp::Gain<float> pre, post;
    RT_LSTM left, right;
};

// Passing c + 1 gives each channel a different signal, so a channel mix-up shows in the
// comparisons.
std::vector<std::vector<float>> makeInput (int numChannels, int numSamples)
{
    std::vector<std::vector<float>> audio;

    for (int c = 0; c < numChannels; ++c)
        audio.push_back (makePluckedSignal (numSamples, 44100.0, 0.7f, c + 1));

    return audio;
}

class SignalPathTest : public ProcessorTest
{
protected:
    /** Prepares a processor whose bands pass the signal through. */
    void prepareNeutral (GuipluginAudioProcessor& p, double sampleRate, int blockSize, int channels)
    {
        // Must come before prepare, because the neutral impulse has to be in place when the bands
        // are prepared.
        Access::makeBandsNeutral (p);
        prepare (p, sampleRate, blockSize, channels);
    }
};
} // namespace

TEST (BandMapping, KnobToBandValue)
{
    // The expected values follow (knob + 15) / 30, compared exactly in float. For example, -12
    // gives 0.1, and 0.000001 rounds to 0.50000006, just above the middle.
    const std::pair<float, float> cases[] = {
        { -15.0f, 0.0f }, { -12.0f, 0.100000001f }, { -7.5f, 0.25f }, { 0.0f, 0.5f }, { 15.0f, 1.0f },
        { 0.000001f, 0.50000006f },
    };

    for (const auto& [knob, value] : cases)
        EXPECT_EQ (GuipluginAudioProcessor::bandValueForKnob (knob), value) << knob;
}

TEST_F (SignalPathTest, EachBandKnobDrivesItsOwnSet)
{
    prepare (*processor, 44100.0, 512, 2);
    // Eleven elements a tenth apart mean value 0 (knob -15) falls wholly on element 0 and value
    // 0.6 (knob 3) wholly on element 6, leaving every other element's gain at 0.
    setParameter (*processor, ParameterIDs::highBand, -15.0f);
    setParameter (*processor, ParameterIDs::lowBand, 3.0f); // value 0.6

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    const auto plus14dB = juce::Decibels::decibelsToGain (14.0f);
    auto& high = Access::highBand (*processor).convolutions;
    auto& low = Access::lowBand (*processor).convolutions;

    for (size_t k = 0; k < 11; ++k)
    {
        EXPECT_FLOAT_EQ (high[k].smoothedGain.getGainLinear(), k == 0 ? plus14dB : 0.0f) << k;
        // The low set uses a tolerance because 0.6 * 10 is not exact in float.
        EXPECT_NEAR (low[k].smoothedGain.getGainLinear(), k == 6 ? 1.0f : 0.0f, 0.00001f) << k;
    }
}

TEST_F (SignalPathTest, FreshBandKnobsSitJustAboveTheNeutralMiddle)
{
    prepare (*processor, 44100.0, 512, 2);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    auto& low = Access::lowBand (*processor).convolutions;
    // A band value of 0.50000006 times 10 is 5.0000006, so element 6 gets 0.0000006 and element 5
    // the remaining 0.9999994.
    EXPECT_NEAR (low[5].smoothedGain.getGainLinear(), 0.9999994f, 0.0000002f);
    EXPECT_NEAR (low[6].smoothedGain.getGainLinear(), 0.0000006f, 0.0000002f);
}

TEST_F (SignalPathTest, GainsRampFromSilenceOverTwentyMillisecondsAcrossBlocks)
{
    // At 44.1 kHz the neutral impulse is used as stored, so the bands pass the ramp exactly.
    setParameter (*processor, ParameterIDs::power, 1.0f);
    // With power on the drive models are bypassed. Pre -10 dB gives a gain of 0.3162278 and the
    // post stage +10 dB gives 3.162278, so together they settle at unity.
    setParameter (*processor, ParameterIDs::preDrive, -10.0f);
    setParameter (*processor, ParameterIDs::postGain, 0.0f);
    prepareNeutral (*processor, 44100.0, 512, 2);

    // DC input over four 512-sample blocks, so the 882-sample ramp crosses a block boundary.
    std::vector<std::vector<float>> audio (2, std::vector<float> (2048, 1.0f));
    processInBlocks (*processor, audio, 512);

    const auto preTarget = 0.3162278f;
    const auto postTarget = 3.162278f;

    for (int i = 0; i < 882; ++i)
    {
        const auto fraction = (float) (i + 1) / 882.0f;
        // Both gains ramp linearly over the same samples, so the output grows as the square of the
        // fraction. Sample 440 expects (441/882)^2 = 0.25.
        const auto expected = preTarget * fraction * postTarget * fraction;

        for (size_t c = 0; c < 2; ++c)
            ASSERT_NEAR (audio[c][(size_t) i], expected, 0.00002f) << "sample " << i;
    }

    // At sample 880 the fraction is 881/882 and its square is about 0.9977, which shows the ramp
    // is not shorter than 882 samples.
    EXPECT_LT (audio[0][880], 0.998f);

    for (size_t i = 882; i < audio[0].size(); ++i)
        ASSERT_NEAR (audio[0][i], 1.0f, 0.00002f) << "sample " << i;
}

TEST_F (SignalPathTest, GainRampLengthFollowsTheSampleRate)
{
    // Away from 44.1 kHz the bands' impulses are resampled, which changes their level and
    // smooths the corners of the ramp a little; its length still shows where the output
    // settles.
    const std::pair<double, int> rates[] = { { 48000.0, 960 }, { 88200.0, 1764 }, { 96000.0, 1920 } };

    for (const auto& [sampleRate, rampLength] : rates)
    {
        auto p = makeProcessor();
        setParameter (*p, ParameterIDs::power, 1.0f);
        prepareNeutral (*p, sampleRate, 512, 2);

        std::vector<std::vector<float>> audio (2, std::vector<float> ((size_t) rampLength * 2, 1.0f));
        processInBlocks (*p, audio, 512);

        // The resampled impulses change the level, so the settled last sample serves as the
        // reference instead of 1.
        const auto settled = audio[0].back();
        ASSERT_GT (settled, 0.1f) << sampleRate;

        // Five percent before the ramp ends. At 48 kHz this is sample 912, which expects
        // (913/960)^2 of the settled level, about 0.904.
        const auto before = (size_t) rampLength - (size_t) rampLength / 20;
        const auto expectedBefore = std::pow ((float) (before + 1) / (float) rampLength, 2.0f) * settled;
        EXPECT_NEAR (audio[0][before], expectedBefore, 0.002f) << sampleRate;
        // Halfway through the ramp the squared fraction is about 0.25.
        EXPECT_NEAR (audio[0][(size_t) rampLength / 2], 0.25f * settled, 0.002f) << sampleRate;

        // From five percent past the ramp's end onward, the smoothed corners have died out.
        for (auto i = (size_t) rampLength + (size_t) rampLength / 20; i < audio[0].size(); ++i)
            ASSERT_NEAR (audio[0][i], settled, 0.0005f) << sampleRate << " Hz, sample " << i;
    }
}

TEST_F (SignalPathTest, SettledGainsAmountToThePostGain)
{
    // The overall gain is the post gain alone, whatever the pre drive: 0 dB gives 1, -48 dB gives
    // 0.003981071 and -12 dB gives 0.25118864.
    const std::tuple<float, float, float> cases[] = { { -10.0f, 0.0f, 1.0f }, { 0.0f, -48.0f, 0.003981071f }, { -6.0f, -12.0f, 0.25118864f } };

    for (const auto& [pre, post, overall] : cases)
    {
        auto p = makeProcessor();
        setParameter (*p, ParameterIDs::power, 1.0f);
        setParameter (*p, ParameterIDs::preDrive, pre);
        setParameter (*p, ParameterIDs::postGain, post);
        prepare (*p, 44100.0, 512, 2); // the real bands, at their fresh middle

        // Only samples after the first second are compared, once the ramps and band transients
        // have passed. The tolerance scales with the expected gain.
        auto audio = makeInput (2, 44100 + 4096);
        const auto input = audio;
        processInBlocks (*p, audio, 512);

        for (size_t i = 44100; i < audio[0].size(); ++i)
            for (size_t c = 0; c < 2; ++c)
                ASSERT_NEAR (audio[c][i], input[c][i] * overall, 0.0005f * overall + 0.000001f) << pre << "/" << post << " sample " << i;
    }
}

TEST_F (SignalPathTest, DriveModelsHalvingAndPowerSwitchMatchTheChainBuiltByHand)
{
    struct Case
    {
        int channels;
        float drive;
        bool power;
    };

    // Mono and stereo at drive 0, 0.5 and 1 with the models running, plus two cases with power on
    // where the models are bypassed.
    const Case cases[] = {
        { 2, 0.0f, false }, { 2, 0.5f, false }, { 2, 1.0f, false },
        { 1, 0.0f, false }, { 1, 0.5f, false }, { 1, 1.0f, false },
        { 2, 1.0f, true }, { 1, 0.5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, drive " << c.drive << ", power " << c.power);

        auto p = makeProcessor();
        setParameter (*p, ParameterIDs::driveType, c.drive);
        setParameter (*p, ParameterIDs::power, c.power ? 1.0f : 0.0f);
        setParameter (*p, ParameterIDs::preDrive, -3.0f);
        setParameter (*p, ParameterIDs::postGain, -1.0f);
        prepareNeutral (*p, 44100.0, 512, c.channels);

        ReferenceChain reference (44100.0, c.channels);
        const auto input = makeInput (c.channels, 8192);
        auto output = input;
        processInBlocks (*p, output, 512);

        juce::AudioBuffer<float> block (c.channels, 512);

        // The reference is fed in the same 512-sample blocks as processInBlocks, so both chains
        // advance in the same steps.
        for (int start = 0; start < 8192; start += 512)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                block.copyFrom (ch, 0, input[(size_t) ch].data() + start, 512);

            reference.process (block, -3.0f, -1.0f, c.drive, c.power);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_NEAR (output[(size_t) ch][(size_t) (start + i)], block.getSample (ch, i), 0.0002f)
                        << "channel " << ch << " sample " << start + i;
        }

        // A model that does not run keeps its conditioning where it was.
        EXPECT_EQ (Access::lstmLeft (*p).lastCondition, c.power ? 0.0f : c.drive);
        // The right model runs only in stereo with power off. Otherwise its conditioning stays at
        // the 0 this test expects.
        EXPECT_EQ (Access::lstmRight (*p).lastCondition, (c.power || c.channels == 1) ? 0.0f : c.drive);
    }
}

TEST_F (SignalPathTest, LaterPreparationKeepsTheGainsAndTheBandsAtRest)
{
    setParameter (*processor, ParameterIDs::power, 1.0f);
    setParameter (*processor, ParameterIDs::preDrive, -4.0f);
    setParameter (*processor, ParameterIDs::postGain, -4.0f);
    // Pre -4 dB and post -4 dB leave a 0 dB post stage, so the chain settles at -4 dB overall.
    prepareNeutral (*processor, 44100.0, 512, 2);

    std::vector<std::vector<float>> audio (2, std::vector<float> (4096, 1.0f));
    processInBlocks (*processor, audio, 512);

    // After the second preparation, the very first block must already sit at -4 dB rather than
    // ramp again from silence.
    processor->prepareToPlay (44100.0, 512);
    std::vector<std::vector<float>> again (2, std::vector<float> (512, 1.0f));
    processInBlocks (*processor, again, 512);

    const auto expected = juce::Decibels::decibelsToGain (-4.0f);

    for (size_t i = 0; i < 512; ++i)
        ASSERT_NEAR (again[0][i], expected, 0.00002f) << i;

    // With the real bands, every preparation puts each at rest where its knob stands, also
    // after a knob moved while the processor was inactive.
    auto p = makeProcessor();
    prepare (*p, 44100.0, 512, 2);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const auto expectAtRest = [&]
    {
        for (auto* band : { &Access::lowBand (*p), &Access::highBand (*p) })
            for (const auto& element : band->convolutions)
                EXPECT_FALSE (element.smoothedGain.isSmoothing());
    };

    // The low knob goes through 0, 9 and -15 while the high knob takes the opposite value.
    for (const auto knob : { 0.0f, 9.0f, -15.0f })
    {
        SCOPED_TRACE (knob);
        setParameter (*p, ParameterIDs::lowBand, knob);
        setParameter (*p, ParameterIDs::highBand, -knob);
        // The knobs were moved while inactive, and preparation alone must leave every element at
        // rest at the new position.
        p->prepareToPlay (44100.0, 512);
        expectAtRest();
        buffer.clear();
        p->processBlock (buffer, midi);
        expectAtRest();
    }
}

struct ReactivationCase
{
    const char* name;
    float high, low;
    float power, drive;
};

// GoogleTest finds PrintTo through argument lookup and uses it to show each case by name in
// failure output.
[[maybe_unused]] void PrintTo (const ReactivationCase& c, std::ostream* os)
{
    *os << c.name;
}

class SignalPathAfterReactivation : public SignalPathTest,
                                    public ::testing::WithParamInterface<ReactivationCase>
{
};

// Hosts prepare again at every activation: a bounce, a new buffer size or rate. From its
// first sample on, the audio is then that of the settled chain whose convolutions and
// drive models have no history, as a preparation leaves them.
TEST_P (SignalPathAfterReactivation, SoundsAsTheSettledChainFromTheFirstSample)
{
    constexpr double rate = 48000.0;
    // At 48 kHz this plays 14400 samples before reactivation and then compares 2880 samples.
    constexpr int played = (int) (0.3 * rate), compared = (int) (0.06 * rate);
    const auto& c = GetParam();

    const auto setUp = [&] (GuipluginAudioProcessor& p)
    {
        setParameter (p, ParameterIDs::highBand, c.high);
        setParameter (p, ParameterIDs::lowBand, c.low);
        setParameter (p, ParameterIDs::power, c.power);
        setParameter (p, ParameterIDs::driveType, c.drive);
        prepare (p, rate, 512, 2);
    };

    auto reactivated = makeProcessor();
    setUp (*reactivated);
    auto before = makeInput (2, played);
    processInBlocks (*reactivated, before, 512);
    // A second preparation after real audio is what the host does at reactivation.
    reactivated->prepareToPlay (rate, 512);

    auto settled = makeProcessor();
    setUp (*settled);
    std::vector<std::vector<float>> silence (2, std::vector<float> ((size_t) played, 0.0f));
    // Silence for the same length lets the settled processor's smoothed gains reach their targets.
    processInBlocks (*settled, silence, 512);
    // The drive models make a little offset of silence, which the bands' history holds.
    Access::lstmLeft (*settled).model.reset();
    Access::lstmRight (*settled).model.reset();

    // Clearing each convolution's history matches the state a preparation leaves.
    for (auto* band : { &Access::lowBand (*settled), &Access::highBand (*settled) })
        for (auto& element : band->convolutions)
            element.convolution->reset();

    auto expected = makeInput (2, compared);
    auto actual = expected;
    processInBlocks (*settled, expected, 512);
    // Both processors then receive the same fresh input.
    processInBlocks (*reactivated, actual, 512);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (expected[ch].data(), compared);
        const auto peak = juce::jmax (-range.getStart(), range.getEnd());
        // The input must be loud enough for the tolerance, relative to the peak, to mean
        // something.
        EXPECT_GT (peak, 0.05f);
        EXPECT_LE (maxAbsDifference (actual[ch].data(), expected[ch].data(), compared), 1.0e-5f * peak) << "channel " << ch;
    }
}

// The lambda turns each case's name into the test name. "endsDriveHalved" is the only case with
// drive 1 and power off, so it is the one where halving applies.
INSTANTIATE_TEST_SUITE_P (Settings, SignalPathAfterReactivation,
                          ::testing::Values (ReactivationCase { "defaultsDriveOut", 0.0f, 0.0f, 1.0f, 0.0f },
                                             ReactivationCase { "defaultsDriveIn", 0.0f, 0.0f, 0.0f, 0.0f },
                                             ReactivationCase { "shapedDriveOut", 6.0f, -3.0f, 1.0f, 0.0f },
                                             ReactivationCase { "shapedDriveIn", 6.0f, -3.0f, 0.0f, 0.5f },
                                             ReactivationCase { "endsDriveHalved", 15.0f, -15.0f, 0.0f, 1.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (SignalPathTest, ShortAnnouncedMaximaPrepareTheBandsForTheShortestBlock)
{
    // Each announced size here is below BlockLengthRange::shortest, and every band's work buffer
    // must still have that shortest length.
    for (const auto announced : { 1, 2, 4 })
    {
        prepare (*processor, 48000.0, announced, 2);

        for (auto* band : { &Access::lowBand (*processor), &Access::highBand (*processor) })
            for (const auto& element : band->convolutions)
                ASSERT_EQ (element.workBuffer.getNumSamples(), BlockLengthRange::shortest) << announced;
    }
}

TEST_F (SignalPathTest, MidiPassesUntouched)
{
    prepare (*processor, 44100.0, 256, 2);

    juce::MidiBuffer midi;
    // Events at 3, 100 and 255 fill the 256-sample block to its last sample. They are compared by
    // position and raw bytes.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 64), 100);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 255);
    const auto before = midi;

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    processor->processBlock (buffer, midi);

    ASSERT_EQ (midi.getNumEvents(), before.getNumEvents());

    for (auto a = midi.begin(), b = before.begin(); a != midi.end(); ++a, ++b)
    {
        const auto ma = (*a).getMessage();
        const auto mb = (*b).getMessage();
        EXPECT_EQ ((*a).samplePosition, (*b).samplePosition);
        EXPECT_EQ (juce::MemoryBlock (ma.getRawData(), (size_t) ma.getRawDataSize()),
                   juce::MemoryBlock (mb.getRawData(), (size_t) mb.getRawDataSize()));
    }
}

TEST_F (SignalPathTest, OutputStaysFiniteForTenSecondsOfLoudInputAtEverySetting)
{
    const float bandKnobs[] = { -15.0f, -12.0f, -7.5f, 0.0f, 4.2f, 7.5f, 15.0f };
    const float preDrives[] = { -10.0f, -5.0f, 0.0f };
    const float postGains[] = { -48.0f, -20.0f, 0.0f };

    for (const auto power : { 0.0f, 1.0f })
    {
        for (const auto drive : { 0.0f, 0.5f, 1.0f })
        {
            auto p = makeProcessor();
            setParameter (*p, ParameterIDs::power, power);
            setParameter (*p, ParameterIDs::driveType, drive);
            prepare (*p, 44100.0, 512, 2);

            // A fixed seed makes any failure repeat.
            juce::Random random (7);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            int block = 0;

            // 441000 samples is ten seconds at 44.1 kHz, run as 862 blocks.
            for (int done = 0; done < 441000; done += 512, ++block)
            {
                // A new combination of the other settings every 50 ms.
                if (block % 4 == 0)
                {
                    // Every four blocks, about 46 ms, the settings change. The high knob steps
                    // each time, the low knob every 7 steps, the post gain every 3 and the pre
                    // drive every 49. Step 50, for example, gives high -12, low -15, pre -5 and
                    // post -20.
                    const auto step = block / 4;
                    setParameter (*p, ParameterIDs::highBand, bandKnobs[step % 7]);
                    setParameter (*p, ParameterIDs::lowBand, bandKnobs[(step / 7) % 7]);
                    setParameter (*p, ParameterIDs::preDrive, preDrives[(step / 49) % 3]);
                    setParameter (*p, ParameterIDs::postGain, postGains[(step / 3) % 3]);
                }

                // Full-scale noise with bursts well above it.
                const auto level = (block % 40) < 20 ? 1.0f : 4.0f;

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));

                p->processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)))
                            << "power " << power << " drive " << drive << " block " << block;
            }
        }
    }
}

