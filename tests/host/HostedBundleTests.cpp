// The built bundle hosted through JUCE's VST3 hosting, the way a JUCE-based DAW loads it,
// and its audio compared with the processor run in-process.

#include "HostTestSupport.h"
#include "HostedPlugin.h"

#include "processor/PluginProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <iterator>
#include <map>
#include <ostream>
#include <vector>

namespace morvane::test
{
namespace
{
using morvane::host::HostedPlugin;

// Both render paths and most tests use this rate and block size, so hosted and in-process runs
// split the input at the same sample boundaries.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Loads a new instance of the built bundle for each call. A failed load is recorded together with
// the host's error text, but the null pointer is still returned, so callers must check it before
// use.
std::unique_ptr<HostedPlugin> loadBundle()
{
    juce::String error;
    auto plugin = HostedPlugin::load (getBuiltBundle(), error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

/** Normalised values by parameter ID. */
using Settings = std::map<juce::String, float>;

// One row of the hosted-versus-in-process comparison. numChannels picks a mono or stereo layout,
// settings are applied before the first block and change between blocks. A changeAtBlock of -1
// never equals a block index, so its change is never applied.
struct RenderCase
{
    const char* name;
    int numChannels;
    Settings settings;
    // Applied before block changeAtBlock, to check that both reach the same block.
    int changeAtBlock;
    Settings change;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo (const RenderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Plays the input through the hosted bundle in blockSize pieces; the last piece is shorter when
// the length is not a multiple. If loading or preparing fails it returns an empty buffer, which
// the caller's sample-count assertion then reports.
juce::AudioBuffer<float> renderHosted (const RenderCase& c, const juce::AudioBuffer<float>& input)
{
    auto plugin = loadBundle();

    if (plugin == nullptr || ! plugin->prepare (sampleRate, blockSize, c.numChannels))
    {
        ADD_FAILURE() << "could not host the bundle with " << c.numChannels << " channels";
        return {};
    }

    // An ID the host cannot find fails the test here; the mid-render change further down is
    // applied without that check.
    for (const auto& [id, value] : c.settings)
        EXPECT_TRUE (plugin->setParameter (id, value)) << id;

    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);

    // index counts blocks from 0 alongside start, so a changeAtBlock of 40 applies its settings
    // just before the block that starts at sample 20480.
    for (int start = 0, index = 0; start < input.getNumSamples(); start += blockSize, ++index)
    {
        if (index == c.changeAtBlock)
            for (const auto& [id, value] : c.change)
                plugin->setParameter (id, value);

        const auto n = juce::jmin (blockSize, input.getNumSamples() - start);
        // The view borrows the block's channel pointers but is only n samples long, so the plug-in
        // gets a buffer of exactly this piece's length and nothing is reallocated per block.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            view.copyFrom (ch, 0, input, ch, start, n);

        plugin->processBlock (view);

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            output.copyFrom (ch, start, view, ch, 0, n);
    }

    return output;
}

// Runs the same blocks through a GuipluginAudioProcessor built in this process, with matching
// buses and a presets folder inside the test home. The only difference from renderHosted is the
// path through the hosting layer.
juce::AudioBuffer<float> renderInProcess (const RenderCase& c, const juce::AudioBuffer<float>& input)
{
    GuipluginAudioProcessor processor (getTestPresetsFolder());

    // canonicalChannelSet gives mono for 1 channel and stereo for 2; the same set goes on both
    // buses, because the bundle refuses mixed layouts.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (c.numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (processor.setBusesLayout (layout));

    // The rate and block size are recorded on the processor before prepareToPlay is called with
    // the same values.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // setValueNotifyingHost takes normalised values, the same units that
    // HostedPlugin::setParameter receives, so one Settings map drives both sides.
    const auto apply = [&processor] (const Settings& settings)
    {
        for (const auto& [id, value] : settings)
            processor.apvts->getParameter (id)->setValueNotifyingHost (value);
    };

    apply (c.settings);

    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);
    // An empty MIDI buffer is passed because the processor takes no MIDI, as the scan test checks.
    juce::MidiBuffer midi;

    for (int start = 0, index = 0; start < input.getNumSamples(); start += blockSize, ++index)
    {
        if (index == c.changeAtBlock)
            apply (c.change);

        const auto n = juce::jmin (blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            view.copyFrom (ch, 0, input, ch, start, n);

        processor.processBlock (view, midi);

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            output.copyFrom (ch, start, view, ch, 0, n);
    }

    return output;
}

//==============================================================================
TEST (HostedBundle, ScansAsAStereoHollowmereEffect)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    // The description fields come from the host's scan of the bundle; the checks on instance below
    // ask the loaded plug-in itself.
    const auto& description = plugin->getDescription();

    EXPECT_EQ (description.name, "Morvane");
    EXPECT_EQ (description.manufacturerName, "Hollowmere");
    EXPECT_EQ (description.version, "1.01");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    auto& instance = plugin->getInstance();
    EXPECT_FALSE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
    EXPECT_FALSE (instance.supportsDoublePrecisionProcessing());
    // A latency of zero lets the comparison tests line up hosted and in-process output sample for
    // sample with no offset.
    EXPECT_EQ (instance.getLatencySamples(), 0);
}

TEST (HostedBundle, ParametersAreFoundByTheirIdStringsAndConvertTextTheirOwnWay)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->getInstance();

    // Eight parameters: the seven the processor declares, then the bypass at index 7, which is
    // also found by the ID "byps".
    ASSERT_EQ (instance.getParameters().size(), 8);
    ASSERT_NE (instance.getBypassParameter(), nullptr);
    EXPECT_EQ (instance.getBypassParameter(), plugin->findParameter ("byps"));
    EXPECT_EQ (instance.getBypassParameter(), instance.getParameters()[7]);

    // IDs must match exactly, including the case and the space in "poweR power"; the failed lookup
    // of "power power" below shows that case is not ignored.
    const char* ids[] = { "highband", "lowband", "predrive", "postgain", "drivetype", "poweR power", "os" };
    const char* names[] = { "HiBand", "LoBand", "PreAmp", "Post Gain", "Drive Switch", "Main Power", "OverSampling" };

    for (int i = 0; i < 7; ++i)
    {
        auto* parameter = plugin->findParameter (ids[i]);
        ASSERT_NE (parameter, nullptr) << ids[i];
        EXPECT_EQ (parameter, instance.getParameters()[i]) << ids[i];
        // A maximum length of 100 is long enough for every name in full, so no truncation hides a
        // mismatch.
        EXPECT_EQ (parameter->getName (100), names[i]);
    }

    EXPECT_EQ (plugin->findParameter ("power power"), nullptr);

    // Text typed into the host goes through the plug-in's own parsing and snapping.
    const struct
    {
        const char* id;
        const char* text;
        float normalised;
        const char* shown;
    } cases[] = {
        { "highband", "-15", 0.0f, "-15.000" },
        { "postgain", "-60", 0.0f, "-48.000" },
        { "drivetype", "0.74", 0.5f, "0.5" },
        { "os", "4x", 2.0f / 3.0f, "4x" },
        { "os", "4X", 0.0f, "off" },
        { "poweR power", "YES", 1.0f, "On" },
        { "poweR power", "2", 1.0f, "On" },
        { "poweR power", "maybe", 0.0f, "Off" },
    };

    // Each case types text, reads back the normalised value, then asks for that value's text.
    // "-60" clamps to the post gain floor shown as "-48.000", and "0.74" snaps to the 0.5 step.
    // "4X" does not match "4x" and lands on 0, shown as "off". "YES" and "2" both turn power on,
    // while "maybe" leaves it Off.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.text);
        ASSERT_TRUE (plugin->setParameterFromText (c.id, c.text));
        EXPECT_NEAR (plugin->getParameter (c.id), c.normalised, 1.0e-6f);

        auto* parameter = plugin->findParameter (c.id);
        EXPECT_EQ (parameter->getText (parameter->getValue(), 100), c.shown);
    }
}

TEST (HostedBundle, StateRestoredThroughJuceHostingReachesParametersAndSavesBack)
{
    auto source = loadBundle();
    ASSERT_NE (source, nullptr);
    // A new instance saves 419 bytes: a 359-byte processor tree followed by 60 bytes written by
    // the wrapper.
    const auto fresh = source->getState();
    ASSERT_EQ (fresh.getSize(), 419u);

    // Same-sized edit of the processor's part; the wrapper's trailer stays as it was.
    auto edited = fresh;
    // Only the first 359 bytes are parsed as the tree. The assertion below checks that the
    // rewritten tree is still 359 bytes, so copyFrom overwrites the processor part in place and
    // leaves the last 60 bytes as they were.
    auto tree = juce::ValueTree::readFromData (fresh.getData(), 359);
    tree.getChildWithProperty ("id", "predrive").setProperty ("value", -5.0, nullptr);
    tree.getChildWithProperty ("id", "drivetype").setProperty ("value", 1.0, nullptr);
    juce::MemoryOutputStream processorPart;
    tree.writeToStream (processorPart);
    ASSERT_EQ (processorPart.getDataSize(), 359u);
    edited.copyFrom (processorPart.getData(), 0, 359);

    auto target = loadBundle();
    ASSERT_NE (target, nullptr);
    target->setState (edited);

    // predrive is stored as -5 in its own units and reads back as 0.5 normalised. postgain was not
    // edited and keeps its default of 1.0.
    EXPECT_NEAR (target->getParameter ("predrive"), 0.5f, 1.0e-6f);
    EXPECT_NEAR (target->getParameter ("drivetype"), 1.0f, 1.0e-6f);
    EXPECT_NEAR (target->getParameter ("postgain"), 1.0f, 1.0e-6f);
    // Saved again, the target returns the edited blob unchanged, trailer included.
    EXPECT_EQ (target->getState(), edited);
}

TEST (HostedBundle, BypassPassesAudioUnchangedAndReleasingItProcessesAgain)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->prepare (sampleRate, blockSize, 2));

    // The length, 4196 samples, is not a multiple of the block size.
    const auto input = makeTestSignal (2, blockSize * 8 + 100, sampleRate);

    plugin->setBypassed (true);
    const auto bypassed = plugin->render (input);

    // Bypass must pass the input through bit for bit, so the comparison uses memcmp rather than a
    // tolerance.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (bypassed.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * (size_t) input.getNumSamples()), 0)
            << "channel " << ch;

    plugin->setBypassed (false);
    const auto processed = plugin->render (input);
    // Only channel 0 is checked: a difference above 1e-3 shows the chain is processing again and
    // no longer passing audio through.
    EXPECT_GT (maxAbsDifference (processed.getReadPointer (0), input.getReadPointer (0), input.getNumSamples()), 1.0e-3f);
}

TEST (HostedBundle, RefusesMixedLayoutsAndRunsMono)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->getInstance();

    juce::AudioProcessor::BusesLayout mixed;
    mixed.inputBuses.add (juce::AudioChannelSet::mono());
    mixed.outputBuses.add (juce::AudioChannelSet::stereo());
    // A mono input with a stereo output must be refused; only matching layouts are accepted.
    EXPECT_FALSE (instance.checkBusesLayoutSupported (mixed));

    ASSERT_TRUE (plugin->prepare (sampleRate, blockSize, 1));
    EXPECT_EQ (instance.getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance.getTotalNumOutputChannels(), 1);
}

//==============================================================================
namespace
{
// Eleven tones from 20 Hz to 18 kHz. At 44.1 kHz all of them lie below the 22.05 kHz Nyquist
// limit, so every rate is measured at the same frequencies.
const double toneFrequencies[] = { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 15000.0, 18000.0 };

/** The gain in dB of the hosted bundle at each tone frequency, drive model out (so the
    chain is linear), band knobs in their own units. All tones sound at once; each is
    read off the settled output through a Hann window, against the same window on the
    input. */
std::vector<double> hostedGainsDb (double rate, float highKnob, float lowKnob)
{
    juce::String error;
    auto plugin = HostedPlugin::load (getBuiltBundle(), error);

    // A failure here is reported once with the rate and the error text. The empty vector it
    // returns then fails the caller's size assertion.
    if (plugin == nullptr || ! plugin->prepare (rate, blockSize, 2))
    {
        ADD_FAILURE() << "could not host the bundle at " << rate << " Hz: " << error;
        return {};
    }

    // Main Power is set to 1. The band knobs span -15 to +15 in their own units and map linearly
    // onto 0..1: -9 gives 0.2, +6 gives 0.7, +4.5 gives 0.65 and -13.5 gives 0.05.
    plugin->setParameter ("poweR power", 1.0f);
    plugin->setParameter ("highband", (highKnob + 15.0f) / 30.0f);
    plugin->setParameter ("lowband", (lowKnob + 15.0f) / 30.0f);

    // Past the gain ramps, the bands' crossfades and the longest response's tail.
    const auto settle = (int) (0.3 * rate), window = (int) (0.5 * rate);
    // At 44.1 kHz this is 13230 settling samples and a 22050-sample window; at 192 kHz it is 57600
    // and 96000.
    juce::AudioBuffer<float> input (2, settle + window);

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        double sum = 0.0;

        for (const auto f : toneFrequencies)
            sum += 0.05 * std::sin (juce::MathConstants<double>::twoPi * f * i / rate + f);

        input.setSample (0, i, (float) sum);
        input.setSample (1, i, (float) sum);
    }

    const auto output = plugin->render (input);

    // A Hann-windowed single-bin DFT at f, taken over the window after the settle: it gives the
    // complex amplitude at that frequency, with leakage from the other tones reduced by the
    // window. Dividing the output bin by the input bin cancels the window's own gain, which leaves
    // the chain's gain at f.
    const auto windowed = [&] (const juce::AudioBuffer<float>& b, int channel, double f)
    {
        std::complex<double> acc;

        for (int i = 0; i < window; ++i)
        {
            const auto hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / window);
            acc += hann * (double) b.getSample (channel, settle + i)
                   * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * i / rate);
        }

        return acc;
    };

    std::vector<double> gains;

    for (const auto f : toneFrequencies)
    {
        // Both channels go through the same bands.
        EXPECT_NEAR (std::abs (windowed (output, 0, f)), std::abs (windowed (output, 1, f)), 1.0e-6 * window);
        // 20·log10 of the magnitude ratio: a ratio of 2 reads as about +6.02 dB and 0.5 as about
        // -6.02 dB.
        gains.push_back (20.0 * std::log10 (std::abs (windowed (output, 0, f) / windowed (input, 0, f))));
    }

    return gains;
}
} // namespace

TEST (HostedBundle, BandsSoundTheSameAtEveryRateAsAt44k1)
{
    // The settings cover the centre, the high band at its +15 top, and mixed signs. Each one is
    // measured at 48, 88.2, 96 and 192 kHz against the 44.1 kHz reference.
    const struct { const char* name; float high, low; } settings[] = {
        { "defaults (centre)", 0.0f, 0.0f },
        { "high +15, low centre", 15.0f, 0.0f },
        { "high -9, low +6", -9.0f, 6.0f },
        { "high +4.5, low -13.5", 4.5f, -13.5f },
    };

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.name);
        const auto reference = hostedGainsDb (44100.0, setting.high, setting.low);
        ASSERT_EQ (reference.size(), std::size (toneFrequencies));

        for (const auto rate : { 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (rate);
            const auto gains = hostedGainsDb (rate, setting.high, setting.low);
            ASSERT_EQ (gains.size(), reference.size());

            double worst = 0.0;

            for (size_t i = 0; i < gains.size(); ++i)
            {
                EXPECT_NEAR (gains[i], reference[i], 0.5) << "at " << toneFrequencies[i] << " Hz";
                worst = std::max (worst, std::abs (gains[i] - reference[i]));
            }

            // The largest deviation for each setting and rate is recorded as a test property with
            // four decimals, so reports show how close each rate came and not only whether it
            // passed.
            RecordProperty (std::string (setting.name) + " @ " + std::to_string ((int) rate), juce::String (worst, 4).toStdString());
        }
    }
}

// Hosts prepare again at every activation: a bounce, a new buffer size or rate. From its
// first sample on, the audio is then that of the settled chain whose convolutions have no
// history, as a preparation leaves them. The drive stays out: a preparation also empties
// the drive models, which a host cannot do to a settled instance.
TEST (HostedBundle, AReactivationSoundsAsTheSettledChainFromTheFirstSample)
{
    // Power is set to 1 in both cases. By the same -15..+15 mapping, 0.7 and 0.4 on the band knobs
    // are +6 and -3 in their own units.
    const struct { const char* name; Settings settings; } cases[] = {
        { "defaults", { { "poweR power", 1.0f } } },
        { "high +6, low -3", { { "poweR power", 1.0f }, { "highband", 0.7f }, { "lowband", 0.4f } } },
    };

    // At 48 kHz, played is 14400 samples; the compared part is the 2880 samples (0.06 s) of the
    // same signal that follow it.
    const auto played = (int) (0.3 * sampleRate);
    const auto input = makeTestSignal (2, played + (int) (0.06 * sampleRate), sampleRate);
    juce::AudioBuffer<float> before (2, played), silence (2, played), compared (2, input.getNumSamples() - played);
    silence.clear();

    for (int ch = 0; ch < 2; ++ch)
    {
        before.copyFrom (ch, 0, input, ch, 0, played);
        compared.copyFrom (ch, 0, input, ch, played, compared.getNumSamples());
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto reactivated = loadBundle();
        auto settled = loadBundle();
        ASSERT_TRUE (reactivated != nullptr && settled != nullptr);

        for (auto* plugin : { reactivated.get(), settled.get() })
        {
            ASSERT_TRUE (plugin->prepare (sampleRate, blockSize, 2));

            for (const auto& [id, value] : c.settings)
                EXPECT_TRUE (plugin->setParameter (id, value)) << id;
        }

        // The reactivated instance first plays real audio, then is released and prepared again.
        // The settled instance plays silence for the same length instead, which reaches settled
        // gains and crossfades without any history to carry over, so the two must agree from the
        // first compared sample.
        reactivated->render (before);
        reactivated->release();
        ASSERT_TRUE (reactivated->prepare (sampleRate, blockSize, 2));
        settled->render (silence);

        const auto expected = settled->render (compared);
        const auto actual = reactivated->render (compared);
        // A peak above 0.05 stops the check from passing on near-silent output; a tolerance of
        // 1e-5 of that peak leaves room only for convolution rounding.
        const auto peak = expected.getMagnitude (0, expected.getNumSamples());
        EXPECT_GT (peak, 0.05f);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (maxAbsDifference (actual.getReadPointer (ch), expected.getReadPointer (ch), expected.getNumSamples()), 1.0e-5f * peak)
                << "channel " << ch;
    }
}

//==============================================================================
class HostedMatchesInProcess : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P (HostedMatchesInProcess, SampleBySample)
{
    const auto& c = GetParam();
    // 1.5 s plus 77 samples is 72077 samples: 140 full blocks and a final block of 397. The
    // changes at blocks 40 and 30 therefore land well inside the render.
    const auto input = makeTestSignal (c.numChannels, (int) (1.5 * sampleRate) + 77, sampleRate);

    const auto hosted = renderHosted (c, input);
    const auto inProcess = renderInProcess (c, input);
    ASSERT_EQ (hosted.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (inProcess.getNumSamples(), input.getNumSamples());

    for (int ch = 0; ch < c.numChannels; ++ch)
    {
        // Not silence: a hosted plug-in that never ran would match an idle one too.
        EXPECT_GT (inProcess.getMagnitude (ch, 0, inProcess.getNumSamples()), 0.01f);

        // The same code on both sides; only the two separately compiled copies of the
        // framework's FFT and convolution could round differently.
        EXPECT_LE (maxAbsDifference (hosted.getReadPointer (ch), inProcess.getReadPointer (ch), input.getNumSamples()), 1.0e-6f)
            << "channel " << ch;
    }
}

// Five cases: the defaults; every knob moved; top drive with drive, band and gain changes at block
// 40; power on with drive at its top and predrive at 0; and mono with power switched on at block
// 30. The name lambda makes each case's name the test suffix.
INSTANTIATE_TEST_SUITE_P (
    Settings,
    HostedMatchesInProcess,
    ::testing::Values (
        RenderCase { "defaults", 2, {}, -1, {} },
        RenderCase { "everyStage", 2,
                     { { "highband", 0.7f }, { "lowband", 0.2f }, { "predrive", 0.6f }, { "postgain", 0.875f }, { "drivetype", 0.5f } },
                     -1, {} },
        RenderCase { "topDriveThenChanges", 2, { { "drivetype", 1.0f } }, 40,
                     { { "drivetype", 0.0f }, { "highband", 0.0f }, { "postgain", 0.5f } } },
        RenderCase { "powerOn", 2, { { "poweR power", 1.0f }, { "drivetype", 1.0f }, { "predrive", 0.0f } }, -1, {} },
        RenderCase { "mono", 1, { { "drivetype", 1.0f }, { "lowband", 1.0f }, { "highband", 0.0f } }, 30,
                     { { "poweR power", 1.0f } } }),
    [] (const ::testing::TestParamInfo<RenderCase>& param) { return std::string (param.param.name); });
} // namespace
} // namespace morvane::test
