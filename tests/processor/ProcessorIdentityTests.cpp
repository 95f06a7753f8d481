/*
 * Checks the processor's fixed identity: which bus layouts it accepts, its single stereo input and
 * output, its name, MIDI and latency answers, its one unchangeable program, and what construction
 * sets up. GuipluginAudioProcessorTestAccess exposes the two convolution sets so the tests can
 * read their response values and gains. The last two tests build processors without the fixture:
 * one checks construction when the presets folder cannot be made, the other checks where the
 * default presets folder lies.
 */
#include "ProcessorTestSupport.h"

using namespace morvane::test;
using Access = GuipluginAudioProcessorTestAccess;

namespace
{
// A proposed layout and whether checkBusesLayoutSupported should accept it. The has-bus flags
// allow a bus to be left out of the layout altogether.
struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool hasInputBus;
    bool hasOutputBus;
    bool accepted;
};

// Adds each bus only when its flag is set, so a case can have zero input or output buses.
juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;

    if (c.hasInputBus)
        layout.inputBuses.add (c.input);

    if (c.hasOutputBus)
        layout.outputBuses.add (c.output);

    return layout;
}
} // namespace

TEST_F (ProcessorTest, BusLayoutsPairMonoWithMonoAndStereoWithStereoOnly)
{
    using Set = juce::AudioChannelSet;
    // Only matching mono or matching stereo passes, and a missing, disabled, mismatched or
    // multichannel bus is refused.
    const LayoutCase cases[] = {
        { "mono/mono", Set::mono(), Set::mono(), true, true, true },
        { "stereo/stereo", Set::stereo(), Set::stereo(), true, true, true },
        { "mono/stereo", Set::mono(), Set::stereo(), true, true, false },
        { "stereo/mono", Set::stereo(), Set::mono(), true, true, false },
        { "no input bus/stereo", {}, Set::stereo(), false, true, false },
        { "disabled input/stereo", Set::disabled(), Set::stereo(), true, true, false },
        { "stereo/disabled output", Set::stereo(), Set::disabled(), true, true, false },
        { "stereo/no output bus", Set::stereo(), {}, true, false, false },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), true, true, false },
        { "quadro/quadro", Set::quadraphonic(), Set::quadraphonic(), true, true, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor->checkBusesLayoutSupported (makeLayout (c)), c.accepted) << c.name;
}

TEST_F (ProcessorTest, BusesAreOneStereoInputAndOneStereoOutput)
{
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor->getBus (false, 0)->isEnabledByDefault());
    // There is exactly one bus in each direction, and it can be neither added to nor removed.
    EXPECT_FALSE (processor->canAddBus (true));
    EXPECT_FALSE (processor->canRemoveBus (false));
}

TEST_F (ProcessorTest, FixedAnswers)
{
    EXPECT_EQ (processor->getName(), "Morvane");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
}

TEST_F (ProcessorTest, OneProgramNamedDefaultThatCannotBeChanged)
{
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "Default");

    // Out-of-range indexes give an empty name.
    for (int index : { -1, 1, 7 })
        EXPECT_EQ (processor->getProgramName (index), "") << index;

    // Switching to another index and renaming are both ignored.
    processor->setCurrentProgram (3);
    processor->setCurrentProgram (-2);
    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "Default");
}

TEST_F (ProcessorTest, DisplayValuesStartAtZeroAndStayThereWhileAudioRuns)
{
    // Covers the lamp and all four meters, each with a dim and a full value.
    const auto expectAllZero = [this]
    {
        EXPECT_EQ (processor->lampValue.load(), 0.0f);

        for (auto* level : { &processor->meterALeft, &processor->meterARight, &processor->meterBLeft, &processor->meterBRight })
        {
            EXPECT_EQ (level->dimValue.load(), 0.0f);
            EXPECT_EQ (level->fullValue.load(), 0.0f);
        }
    };

    expectAllZero();

    prepare (*processor, 44100.0, 512, 2);
    // Two channels of 0.8-amplitude sines, 4096 samples each, processed as eight blocks of 512.
    std::vector<std::vector<float>> audio { makeSine (4096, 44100.0, 440.0, 0.8f), makeSine (4096, 44100.0, 220.0, 0.8f) };
    processInBlocks (*processor, audio, 512);

    expectAllZero();
}

TEST_F (ProcessorTest, ConstructionFillsBothBandsWithElevenResponsesInValueOrder)
{
    EXPECT_NE (processor->apvts, nullptr);
    EXPECT_NE (processor->presetManager, nullptr);
    EXPECT_EQ (processor->apvts->state.getType().toString(), "Morvane");
    EXPECT_EQ (Access::oversamplingChoices (*processor), juce::StringArray ({ "off", "2x", "4x", "8x" }));

    // Each band holds 11 responses spread over 0..1.
    for (auto* set : { &Access::lowBand (*processor), &Access::highBand (*processor) })
    {
        ASSERT_EQ (set->convolutions.size(), 11u);
        EXPECT_EQ (set->minValue, 0.0f);
        EXPECT_EQ (set->maxValue, 1.0f);

        // Response k sits at k × 0.1, compared exactly as floats.
        const float values[] = { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f };

        for (size_t k = 0; k < 11; ++k)
            EXPECT_EQ (set->convolutions[k].paramValue, values[k]) << k;
    }

    // The high band's files are stored 14 dB down; the neutral middle is not.
    const auto plus14dB = juce::Decibels::decibelsToGain (14.0f);

    // The high band's responses carry a gain of +14 dB, about 5.01, except index 5, which stays at
    // 1.
    for (size_t k = 0; k < 11; ++k)
    {
        EXPECT_EQ (Access::lowBand (*processor).convolutions[k].linearGain, 1.0f) << k;
        EXPECT_EQ (Access::highBand (*processor).convolutions[k].linearGain, k == 5 ? 1.0f : plus14dB) << k;
    }
}

TEST_F (ProcessorTest, TwoInstancesKeepSeparateState)
{
    auto second = makeProcessor();

    // Changes made on the fixture's processor must not show up on the second one.
    setParameter (*processor, ParameterIDs::preDrive, -7.0f);
    processor->apvts->state.setProperty ("Current_Selected_Preset", "Mine", nullptr);

    EXPECT_EQ (getParameter (*second, ParameterIDs::preDrive), 0.0f);
    EXPECT_EQ (second->apvts->state["Current_Selected_Preset"].toString(), "Default");
}

TEST (ProcessorConstruction, SucceedsWhenThePresetsFolderCannotBeCreated)
{
    TemporaryFolder temporary;
    const auto blocker = temporary.get().getChildFile ("not-a-folder");
    // A plain file sits where the presets folder's parent should be, so creating the folder fails.
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    GuipluginAudioProcessor processor (blocker.getChildFile ("Presets"));

    EXPECT_NE (processor.apvts, nullptr);
    EXPECT_NE (processor.presetManager, nullptr);
    // Construction still gives the fresh preset properties and all seven parameters.
    EXPECT_EQ (processor.apvts->state["Current_Selected_Preset"].toString(), "Default");
    EXPECT_FALSE (processor.apvts->state["Preset_Has_Been_Modified"]);
    EXPECT_EQ (processor.getParameters().size(), 7);
}

TEST (ProcessorConstruction, DefaultPresetsFolderIsUnderTheUsersApplicationData)
{
    // The user's application data folder as JUCE reports it, followed by three nested folder
    // names.
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Hollowmere").getChildFile ("Presets").getChildFile ("Morvane");
    EXPECT_EQ (GuipluginAudioProcessor::getDefaultPresetsFolder(), expected);
}
