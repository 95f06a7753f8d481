/*
 * Checks the processor's seven parameters as a host sees them: their order, IDs, names and labels,
 * the float ranges and defaults, grid snapping, value texts, text parsing, and the layout of the
 * fresh state tree. Each test reaches the parameters in one of two ways: through the processor's
 * host-order list, or by ID through the support helpers parameter, getParameter and setParameter.
 * getParameter and setParameter deal in plain values, while setValueNotifyingHost, getText and
 * getValueForText deal in normalised ones. The tables below hold the expected values, and each
 * failing expectation reports the ID or index that failed.
 */
#include "ProcessorTestSupport.h"

using namespace morvane::test;

namespace
{
// One expected float parameter: its ID, its name and label, and the plain start, end and snapping
// interval of its range.
struct ParameterRow
{
    const char* id;
    const char* name;
    const char* label;
    float start, end, interval; // floats only
    float normalisedDefault;
};

// Expected ranges of the five float parameters, listed in the same order as the host list gives
// them.
const ParameterRow floatRows[] = {
    { "highband", "HiBand", "HighBand", -15.0f, 15.0f, 0.001f, 0.5f },
    { "lowband", "LoBand", "LowBand", -15.0f, 15.0f, 0.001f, 0.5f },
    { "predrive", "PreAmp", "PreDrive", -10.0f, 0.0f, 0.001f, 1.0f },
    { "postgain", "Post Gain", "PostGain", -48.0f, 0.0f, 0.001f, 1.0f },
    { "drivetype", "Drive Switch", "DriveType", 0.0f, 1.0f, 0.5f, 0.0f },
};
} // namespace

// Pins index i to each ID, name and label below, so any reordering of the parameter layout moves
// indexes and fails here.
TEST_F (ProcessorTest, SevenParametersInHostOrderWithExactIdsNamesAndLabels)
{
    const auto& params = processor->getParameters();
    // ASSERT stops the test before the loop reads params[i] out of range when the count differs.
    ASSERT_EQ (params.size(), 7);

    // IDs are compared byte for byte, including the capital R and the inner space of the power ID.
    const char* ids[] = { "highband", "lowband", "predrive", "postgain", "drivetype", "poweR power", "os" };
    const char* names[] = { "HiBand", "LoBand", "PreAmp", "Post Gain", "Drive Switch", "Main Power", "OverSampling" };
    const char* labels[] = { "HighBand", "LowBand", "PreDrive", "PostGain", "DriveType", "poweR Power", "Oversampling Factor" };

    for (int i = 0; i < 7; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr) << i;
        EXPECT_EQ (withId->paramID, ids[i]) << i;
        EXPECT_EQ (withId->getVersionHint(), 0) << i;
        // getName is given 100 characters, which is more than any name here needs, so none is
        // shortened.
        EXPECT_EQ (params[i]->getName (100), names[i]) << i;
        EXPECT_EQ (params[i]->getLabel(), labels[i]) << i;
        EXPECT_EQ (params[i]->getParameterIndex(), i);
        EXPECT_TRUE (params[i]->isAutomatable()) << i;
        EXPECT_FALSE (params[i]->isMetaParameter()) << i;
        EXPECT_EQ (params[i]->getCategory(), juce::AudioProcessorParameter::genericParameter) << i;
    }

    // Indexes 0 to 4 are floats, index 5 is the power switch and index 6 is the oversampling
    // choice.
    for (int i = 0; i < 5; ++i)
        EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (params[i]), nullptr) << i;

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[5]), nullptr);
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (params[6]);
    ASSERT_NE (choice, nullptr);
    // Choice index 0 to 3 maps to these texts in this order, and later tests rely on index 2 being
    // 4x.
    EXPECT_EQ (choice->choices, juce::StringArray ({ "off", "2x", "4x", "8x" }));
}

TEST_F (ProcessorTest, FloatRangesAndDefaults)
{
    for (const auto& row : floatRows)
    {
        // parameter looks up by ID and returns a reference. The cast yields null for any other
        // parameter type, so the assertion guards the range reads.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&parameter (*processor, row.id));
        ASSERT_NE (p, nullptr) << row.id;

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.start) << row.id;
        EXPECT_EQ (range.end, row.end) << row.id;
        EXPECT_EQ (range.interval, row.interval) << row.id;
        // A skew of 1 without symmetric skew keeps the normalised-to-plain mapping linear: for
        // example, 0.5 on postgain gives -48 + 0.5 × 48 = -24.
        EXPECT_EQ (range.skew, 1.0f) << row.id;
        EXPECT_FALSE (range.symmetricSkew) << row.id;

        EXPECT_FALSE (p->isDiscrete()) << row.id;
        // Even with a 0.5 interval, drivetype reports itself as continuous and uses the default
        // step count rather than three steps.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps()) << row.id;
    }

    // The grid of 0.001 steps from -15 does not hit 0.0 exactly in single precision.
    for (auto* id : { ParameterIDs::highBand, ParameterIDs::lowBand })
    {
        // After snapping, the plain value is -15 + 15000 × 0.001, which lands within 2e-6 of zero.
        // The normalised default is 0.5, the middle of the 30 dB span.
        EXPECT_NEAR (getParameter (*processor, id), 0.0f, 0.000002f) << id;
        EXPECT_NEAR (parameter (*processor, id).getDefaultValue(), 0.5f, 0.0000001f) << id;
    }

    // Each of these starts at plain value 0: the top of predrive and postgain, the lowest drive
    // type, power off, and oversampling index 0.
    for (auto* id : { ParameterIDs::preDrive, ParameterIDs::postGain, ParameterIDs::driveType, ParameterIDs::power, ParameterIDs::oversampling })
        EXPECT_EQ (getParameter (*processor, id), 0.0f) << id;

    // A normalised 1.0 is the top of the ranges -10..0 and -48..0, so both plain defaults are 0.
    EXPECT_EQ (parameter (*processor, ParameterIDs::preDrive).getDefaultValue(), 1.0f);
    EXPECT_EQ (parameter (*processor, ParameterIDs::postGain).getDefaultValue(), 1.0f);
    EXPECT_EQ (parameter (*processor, ParameterIDs::driveType).getDefaultValue(), 0.0f);
    EXPECT_EQ (parameter (*processor, ParameterIDs::power).getDefaultValue(), 0.0f);
    EXPECT_EQ (parameter (*processor, ParameterIDs::oversampling).getDefaultValue(), 0.0f);

    auto& postGain = parameter (*processor, ParameterIDs::postGain);
    // Moves postgain away from its default, then sets the default back through the normalised
    // path, where 1.0 maps to -48 + 1.0 × 48 = 0.
    setParameter (*processor, ParameterIDs::postGain, -30.0f);
    postGain.setValueNotifyingHost (postGain.getDefaultValue());
    EXPECT_EQ (getParameter (*processor, ParameterIDs::postGain), 0.0f);
}

TEST_F (ProcessorTest, DiscreteParametersReportTheirSteps)
{
    auto& power = parameter (*processor, ParameterIDs::power);
    auto& os = parameter (*processor, ParameterIDs::oversampling);

    EXPECT_TRUE (power.isDiscrete());
    EXPECT_TRUE (power.isBoolean());
    // The power switch has two steps, and the choice has one step per entry, four in all.
    EXPECT_EQ (power.getNumSteps(), 2);
    EXPECT_TRUE (os.isDiscrete());
    EXPECT_EQ (os.getNumSteps(), 4);
}

TEST_F (ProcessorTest, FloatsSnapToTheirGrid)
{
    struct Case
    {
        const char* id;
        float normalised;
        float expected;
    };

    // Each case sets a normalised value and expects the snapped plain one. With range 0..1 and
    // interval 0.5, drivetype rounds halves upward: 0.25 gives 0.5 and 0.75 gives 1.0, while 0.74
    // gives 0.5. The end cases check that 0 and 1 map exactly to the range ends.
    const Case cases[] = {
        { "drivetype", 0.2f, 0.0f },
        { "drivetype", 0.25f, 0.5f },
        { "drivetype", 0.3f, 0.5f },
        { "drivetype", 0.74f, 0.5f },
        { "drivetype", 0.75f, 1.0f },
        { "drivetype", 1.0f, 1.0f },
        { "predrive", 0.0f, -10.0f },
        { "predrive", 1.0f, 0.0f },
        { "postgain", 0.0f, -48.0f },
        { "highband", 0.0f, -15.0f },
        { "highband", 1.0f, 15.0f },
    };

    for (const auto& c : cases)
    {
        parameter (*processor, c.id).setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (getParameter (*processor, c.id), c.expected) << c.id << " at " << c.normalised;
    }

    // Any other value lands on the 0.001 grid.
    setParameter (*processor, ParameterIDs::lowBand, 3.14159f);
    // 3.14159 becomes 3.142, the nearest grid point, with float error allowed for.
    EXPECT_NEAR (getParameter (*processor, ParameterIDs::lowBand), 3.142f, 0.00001f);
    // A plain value above the range is clamped: 7 becomes 0, the top of predrive's -10..0.
    setParameter (*processor, ParameterIDs::preDrive, 7.0f);
    EXPECT_EQ (getParameter (*processor, ParameterIDs::preDrive), 0.0f);
}

TEST_F (ProcessorTest, ValueTextsForTheHost)
{
    struct Case
    {
        const char* id;
        float normalised;
        int maxLength;
        const char* text;
    };

    // Float texts show as many decimals as their interval has: three for 0.001 and one for 0.5. A
    // maxLength of 4 shortens 15.000 to 15.0. The choice cases pass normalised 2/3 and 1, which
    // select indexes 2 and 3.
    const Case cases[] = {
        { "highband", 1.0f, 1024, "15.000" },
        { "highband", 0.0f, 1024, "-15.000" },
        { "predrive", 0.0f, 1024, "-10.000" },
        { "postgain", 1.0f, 1024, "0.000" },
        { "drivetype", 0.5f, 1024, "0.5" },
        { "drivetype", 1.0f, 1024, "1.0" },
        { "highband", 1.0f, 4, "15.0" },
        { "poweR power", 1.0f, 1024, "On" },
        { "poweR power", 0.0f, 1024, "Off" },
        { "os", 2.0f / 3.0f, 1024, "4x" },
        { "os", 1.0f, 1024, "8x" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parameter (*processor, c.id).getText (c.normalised, c.maxLength), c.text) << c.id << " at " << c.normalised;
}

TEST_F (ProcessorTest, TextTypedByTheUser)
{
    struct Case
    {
        const char* id;
        const char* text;
        float normalised;
    };

    // Power reads several words for true in upper, lower or mixed case, and the number 2 also
    // reads as on, while an unknown word reads as off. Choice texts match case-sensitively, so 4X
    // and unknown words fall back to index 0. Float texts take the leading number and ignore a
    // trailing unit, and the result is clamped and snapped.
    const Case cases[] = {
        { "poweR power", "YES", 1.0f },
        { "poweR power", "on", 1.0f },
        { "poweR power", "True", 1.0f },
        { "poweR power", "2", 1.0f },
        { "poweR power", "off", 0.0f },
        { "poweR power", "No", 0.0f },
        { "poweR power", "FALSE", 0.0f },
        { "poweR power", "maybe", 0.0f },
        { "poweR power", "0", 0.0f },
        { "os", "4x", 2.0f / 3.0f },
        { "os", "8x", 1.0f },
        { "os", "4X", 0.0f },
        { "os", "sixteen", 0.0f },
        { "postgain", "abc", 1.0f },          // no number reads as 0 dB, the top
        { "predrive", "-20 dB", 0.0f },       // limited to the range
        { "drivetype", "0.3", 0.5f },         // snapped to the grid
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (parameter (*processor, c.id).getValueForText (c.text), c.normalised) << c.id << " '" << c.text << "'";

    // getValueForText gives a normalised 2/3, which the choice stores as index 2 and reads back as
    // its text.
    auto& os = parameter (*processor, ParameterIDs::oversampling);
    os.setValueNotifyingHost (os.getValueForText ("4x"));
    EXPECT_EQ (getParameter (*processor, ParameterIDs::oversampling), 2.0f);
    EXPECT_EQ (os.getCurrentValueAsText(), "4x");

    auto& band = parameter (*processor, ParameterIDs::highBand);
    // -7.2345 snaps to a neighbouring point on the 0.001 grid, and the tolerance of 0.0011 accepts
    // either -7.234 or -7.235 plus float error.
    EXPECT_NEAR (band.convertFrom0to1 (band.getValueForText ("-7.2345 dB")), -7.234f, 0.0011f);
}

TEST_F (ProcessorTest, ChoiceRoundsToTheNearestIndex)
{
    auto& os = parameter (*processor, ParameterIDs::oversampling);
    // Normalised values are scaled by three and rounded to the nearest index: 0.1 gives 0.3 and so
    // 0, 0.2 gives 0.6 and so 1, 0.5 gives 1.5 and so 2 (a half goes up), and 0.9 gives 2.7 and so
    // 3.
    const std::pair<float, float> cases[] = { { 0.1f, 0.0f }, { 0.2f, 1.0f }, { 0.5f, 2.0f }, { 0.9f, 3.0f } };

    for (const auto& [normalised, index] : cases)
    {
        os.setValueNotifyingHost (normalised);
        EXPECT_EQ (getParameter (*processor, ParameterIDs::oversampling), index) << normalised;
    }
}

TEST_F (ProcessorTest, LookupsByIdAreExact)
{
    // Only the exact ID finds the parameter.
    EXPECT_NE (processor->apvts->getParameter ("poweR power"), nullptr);

    // Each near miss differs in case, whitespace or spacing, and both the parameter lookup and the
    // raw value lookup must return null for it.
    for (auto* wrong : { "power power", "Power power", "POWER POWER", "poweR  power", "poweRpower", "Highband", "OS" })
    {
        EXPECT_EQ (processor->apvts->getParameter (wrong), nullptr) << wrong;
        EXPECT_EQ (processor->apvts->getRawParameterValue (wrong), nullptr) << wrong;
    }
}

TEST_F (ProcessorTest, FreshStateTreeHasOneChildPerParameterInIdOrder)
{
    const auto& state = processor->apvts->state;
    // Children are ordered by ID in ascending byte order, which differs from the host order
    // checked in the first test.
    const char* order[] = { "drivetype", "highband", "lowband", "os", "postgain", "poweR power", "predrive" };

    ASSERT_EQ (state.getNumChildren(), 7);

    for (int i = 0; i < 7; ++i)
    {
        const auto child = state.getChild (i);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        EXPECT_EQ (child["id"].toString(), order[i]);
        // The stored value is read as a double and narrowed to float, so it compares exactly with
        // the plain parameter value.
        EXPECT_EQ ((float) (double) child["value"], getParameter (*processor, order[i])) << order[i];
        EXPECT_EQ (child.getNumChildren(), 0);
    }
}
