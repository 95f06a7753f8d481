// State bytes from damaged projects and preset files written by other tools: whatever a
// stored value holds, the parameters stay inside their ranges and the audio finite.

#include "HostileTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace morvane::hostile
{
namespace
{
using morvane::test::treeBytes;

/** The processor's own state with one parameter's stored value replaced. */
juce::MemoryBlock stateWithValue (GuipluginAudioProcessor& processor, const char* id, const juce::var& value)
{
    auto tree = processor.apvts->copyState();
    tree.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
    return treeBytes (tree);
}
} // namespace

struct StoredValueCase
{
    const char* name;
    const char* id;
    juce::var value;

    friend void PrintTo (const StoredValueCase& c, std::ostream* os) { *os << c.name; }
};

class HostileStoredValues : public ::testing::TestWithParam<StoredValueCase>
{
protected:
    TemporaryFolder presets;
};

TEST_P (HostileStoredValues, KeepParametersInRangeAndAudioFinite)
{
    auto processor = makeProcessor (presets.get());
    prepare (*processor, 48000.0, 256, 2);

    const auto bytes = stateWithValue (*processor, GetParam().id, GetParam().value);
    processor->setStateInformation (bytes.getData(), (int) bytes.getSize());

    for (auto* parameter : processor->getParameters())
    {
        const auto normalised = parameter->getValue();
        EXPECT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << parameter->getName (64) << " = " << normalised;
    }

    const auto raw = processor->apvts->getRawParameterValue (GetParam().id)->load();
    const auto& range = processor->apvts->getParameter (GetParam().id)->getNormalisableRange();
    EXPECT_TRUE (raw >= range.start && raw <= range.end) << raw;

    const auto output = render (*processor, makeSignal (2, 4800, 48000.0), { 256 });
    EXPECT_TRUE (allFinite (output));
}

INSTANTIATE_TEST_SUITE_P (
    Values, HostileStoredValues,
    ::testing::Values (StoredValueCase { "notANumberGain", "predrive", std::numeric_limits<double>::quiet_NaN() },
                       StoredValueCase { "notANumberBand", "highband", std::numeric_limits<double>::quiet_NaN() },
                       StoredValueCase { "notANumberDriveType", "drivetype", std::numeric_limits<double>::quiet_NaN() },
                       StoredValueCase { "notANumberText", "lowband", "nan" },
                       StoredValueCase { "infiniteBand", "lowband", std::numeric_limits<double>::infinity() },
                       StoredValueCase { "negativeInfiniteGain", "postgain", -std::numeric_limits<double>::infinity() },
                       StoredValueCase { "hugeChoice", "os", 1.0e300 },
                       StoredValueCase { "hugeInteger", "poweR power", (juce::int64) 1 << 62 },
                       StoredValueCase { "text", "predrive", "loud" },
                       StoredValueCase { "hugeExponentText", "postgain", "-0000000e1831159581354.3" },
                       StoredValueCase { "emptyText", "highband", "" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// JUCE turns a parameter's id and the preset name into text, which a NaN number cannot
// become (the sanitizer build reports the attempt). Such a NaN names nothing: the
// parameter whose id it replaced is left without a stored child and takes its default.
TEST (HostileStoredText, NotANumberWhereTextBelongsNamesNothing)
{
    TemporaryFolder presets;
    auto processor = makeProcessor (presets.get());
    prepare (*processor, 48000.0, 256, 2);

    auto* highBand = processor->apvts->getParameter ("highband");
    highBand->setValueNotifyingHost (0.9f);

    const auto notANumber = std::numeric_limits<double>::quiet_NaN();
    auto tree = processor->apvts->copyState();
    tree.setProperty ("Current_Selected_Preset", notANumber, nullptr);
    tree.getChildWithProperty ("id", "highband").setProperty ("id", notANumber, nullptr);

    const auto bytes = treeBytes (tree);
    processor->setStateInformation (bytes.getData(), (int) bytes.getSize());

    EXPECT_FALSE (processor->apvts->state.hasProperty ("Current_Selected_Preset"));

    for (const auto& child : processor->apvts->state)
        EXPECT_FALSE (child.getProperty ("id").isDouble());

    EXPECT_EQ (highBand->getValue(), highBand->getDefaultValue());
    EXPECT_TRUE (allFinite (render (*processor, makeSignal (2, 4800, 48000.0), { 256 })));
}

// A value stored as text is read as JUCE reads text, even with an exponent that
// overflows JUCE's own reader (found by fuzzing); out of a float's range it takes the
// parameter to the nearer end of its range, like a stored number that large. The tree
// then holds the number, not the text.
TEST (HostileStoredText, NumbersWrittenAsTextReadAsJuceReadsThem)
{
    const struct
    {
        const char* id;
        const char* text;
        float expected;
    } cases[] = {
        { "postgain", "-0000000e1831159581354.3", -48.0f },
        { "highband", "1e1831159581354", 15.0f },
        { "lowband", "-7.5e-99999999999", 0.0f },
        { "predrive", " -3.25dB", -3.25f },
        { "drivetype", "1e400", 1.0f },
        { "os", "2", 2.0f },
        { "poweR power", "-inf", 0.0f },
    };

    TemporaryFolder presets;
    auto processor = makeProcessor (presets.get());
    prepare (*processor, 48000.0, 256, 2);

    for (const auto& c : cases)
    {
        // From a value that differs from the expected one, so the restore must move it.
        setParameter (*processor, c.id, c.expected == 0.0f ? 1.0f : 0.0f);

        const auto bytes = stateWithValue (*processor, c.id, c.text);
        processor->setStateInformation (bytes.getData(), (int) bytes.getSize());

        // Within the float noise of fitting a value to a range and step.
        EXPECT_NEAR (processor->apvts->getRawParameterValue (c.id)->load(), c.expected, 1.0e-4f) << c.text;
        const auto& stored = processor->apvts->state.getChildWithProperty ("id", c.id).getProperty ("value");
        EXPECT_TRUE (stored.isDouble()) << c.text;
    }

    EXPECT_TRUE (allFinite (render (*processor, makeSignal (2, 4800, 48000.0), { 256 })));
}
} // namespace morvane::hostile
