// A host automating parameters from one thread and restoring state on the message
// thread while its audio thread processes, and a session whose instances play on
// threads of their own while others are added and removed. Nothing may crash, produce a
// non-finite sample, leave a parameter outside its range or lose a response; under
// ThreadSanitizer (tools/sanitize.sh thread) no data race may be reported in the
// project's code.

#include "HostileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

// Reads the bands' engines back, as the processor tests do.
struct GuipluginAudioProcessorTestAccess
{
    /** The length of the response each element's engine holds: high band, then low band. */
    static std::vector<int> responseLengths (GuipluginAudioProcessor& p)
    {
        std::vector<int> lengths;

        for (auto* set : { &p.highBandIR, &p.lowBandIR })
            for (auto& element : set->convolutions)
                lengths.push_back (element.convolution->getCurrentIRSize());

        return lengths;
    }
};

namespace morvane::hostile
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr auto duration = std::chrono::seconds (2);

juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** State blobs of every kind a project may hold: valid, damaged, empty and garbage. */
std::vector<juce::MemoryBlock> makeBlobs (GuipluginAudioProcessor& processor)
{
    std::vector<juce::MemoryBlock> blobs;
    blobs.push_back (saveState (processor));

    setParameter (processor, "highband", 12.0f);
    setParameter (processor, "drivetype", 1.0f);
    setParameter (processor, "predrive", -9.0f);
    processor.apvts->copyState(); // copies the parameter values into the state tree now
    blobs.push_back (saveState (processor));

    auto truncated = blobs.back();
    truncated.setSize (truncated.getSize() / 2);
    blobs.push_back (truncated);

    juce::MemoryBlock garbage (4096);
    juce::Random random (11);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());
    static_cast<char*> (garbage.getData())[0] = 'M';
    blobs.push_back (garbage);

    blobs.emplace_back();
    return blobs;
}
} // namespace

TEST (HostileThreads, AutomationAndStateRestoreWhileAudioRuns)
{
    TemporaryFolder presets;
    auto processor = makeProcessor (presets.get());
    const auto blobs = makeBlobs (*processor);
    prepare (*processor, rate, blockSize, 2);

    std::atomic<bool> stop { false };
    std::atomic<int> nonFiniteBlocks { 0 };
    std::atomic<int> blocks { 0 };
    std::atomic<int> changes { 0 };

    std::thread audio ([&]
                       {
                           const auto signal = makeSignal (2, blockSize, rate);
                           juce::AudioBuffer<float> buffer (2, blockSize);
                           juce::MidiBuffer midi;

                           while (! stop)
                           {
                               buffer.makeCopyOf (signal, true);
                               processor->processBlock (buffer, midi);

                               if (! allFinite (buffer))
                                   ++nonFiniteBlocks;

                               ++blocks;
                           }
                       });

    std::thread automation ([&]
                            {
                                juce::Random random (5);
                                const auto parameters = processor->getParameters();

                                while (! stop)
                                {
                                    auto* parameter = parameters[random.nextInt (parameters.size())];
                                    parameter->beginChangeGesture();
                                    parameter->setValueNotifyingHost (random.nextFloat());
                                    parameter->endChangeGesture();
                                    ++changes;
                                    std::this_thread::sleep_for (std::chrono::microseconds (50));
                                }
                            });

    // This thread is the message thread: restores, saves, and the parameter-state
    // object's timer that copies parameter values into the state tree.
    const auto end = std::chrono::steady_clock::now() + duration;
    int restores = 0;

    while (std::chrono::steady_clock::now() < end)
    {
        const auto& blob = blobs[(size_t) restores % blobs.size()];
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        saveState (*processor);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        ++restores;
    }

    stop = true;
    audio.join();
    automation.join();

    EXPECT_EQ (nonFiniteBlocks.load(), 0);
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (changes.load(), 10);
    EXPECT_GT (restores, 10);

    for (auto* parameter : processor->getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->getName (64);
    }

    // The instance is still whole: a saved state restores to itself.
    processor->apvts->copyState(); // copies the parameter values into the state tree now
    const auto saved = saveState (*processor);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (saveState (*processor), saved);
}

namespace
{
using Access = GuipluginAudioProcessorTestAccess;

/** A few seconds in CI; MORVANE_STRESS_SECONDS sets another length for long runs. */
std::chrono::milliseconds stressDuration()
{
    const auto seconds = juce::SystemStats::getEnvironmentVariable ("MORVANE_STRESS_SECONDS", {}).getDoubleValue();
    return std::chrono::milliseconds ((int) (1000.0 * (seconds > 0.0 ? seconds : 3.0)));
}

/** Plays instances as a host's audio threads do: both band knobs move every block, as
    automation does, so responses fade in and out and their convolutions are reset, and
    every preparation is checked for the responses it must leave in the engines. */
class Session
{
public:
    static constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
    static constexpr int blockSize = 256;

    explicit Session (const juce::File& presetsFolder) : presets (presetsFolder)
    {
        // Each element's response has a length of its own at each rate (but the unit
        // impulse in the middle, the same at every rate), and the framework's resampling
        // of the file another: the lengths the engines hold tell whether each element
        // holds the response built for the rate.
        for (const auto sampleRate : rates)
        {
            auto fresh = makeProcessor (presets);
            prepare (*fresh, sampleRate, blockSize, 2);
            expectedLengths[sampleRate] = Access::responseLengths (*fresh);
        }
    }

    std::unique_ptr<GuipluginAudioProcessor> makeInstance() const { return makeProcessor (presets); }

    void prepareAndCheck (GuipluginAudioProcessor& processor, double sampleRate)
    {
        prepare (processor, sampleRate, blockSize, 2);
        ++preparations;

        if (Access::responseLengths (processor) != expectedLengths.at (sampleRate))
            ++wrongResponses;
    }

    void play (GuipluginAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int block)
    {
        // Both knobs sweep the whole range every 40 blocks, in opposite directions.
        const auto phase = (float) (block % 40) / 40.0f;
        const auto knob = -15.0f + 30.0f * (phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase);
        setParameter (processor, "highband", knob);
        setParameter (processor, "lowband", -knob);

        buffer.makeCopyOf (signal, true);
        processor.processBlock (buffer, midi);

        if (! allFinite (buffer))
            ++nonFiniteBlocks;
    }

    const juce::File presets;
    std::map<double, std::vector<int>> expectedLengths;
    const juce::AudioBuffer<float> signal = makeSignal (2, blockSize, 48000.0);
    juce::MidiBuffer midi; // never read or written by the processor
    std::atomic<int> preparations { 0 }, wrongResponses { 0 }, nonFiniteBlocks { 0 };
};

/** True when a load queued now reaches the convolution within the time given, with no
    preparation to run it: only the shared loader thread can. */
bool loaderThreadRunsLoads (juce::dsp::ConvolutionMessageQueue& queue, std::chrono::seconds patience)
{
    constexpr int length = 77;
    juce::dsp::Convolution probe (queue);
    probe.prepare ({ 48000.0, 256, 1 });

    test::loadUnitImpulse (probe, length, 48000.0);

    // The convolution takes a new engine over while it processes.
    juce::AudioBuffer<float> block (1, 256);
    const auto end = std::chrono::steady_clock::now() + patience;

    while (probe.getCurrentIRSize() != length && std::chrono::steady_clock::now() < end)
    {
        block.clear();
        juce::dsp::AudioBlock<float> audio (block);
        probe.process (juce::dsp::ProcessContextReplacing<float> (audio));
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return probe.getCurrentIRSize() == length;
}
} // namespace

// Every convolution of every instance in the process shares one queue and one loader
// thread. Instances play on threads of their own, their knobs moving and their
// preparations alternating between rates, while the message thread adds, prepares,
// plays and removes further instances; now and then a burst of more loads than the queue
// holds stands in for a session that creates dozens of instances at once.
TEST (HostileThreads, InstancesPlayOnTheirOwnThreadsWhileOthersComeAndGo)
{
    juce::SharedResourcePointer<juce::dsp::ConvolutionMessageQueue> queue; // the one every instance uses
    TemporaryFolder presetsFolder;
    Session session (presetsFolder.get());
    ASSERT_NE (session.expectedLengths.at (44100.0), session.expectedLengths.at (48000.0));

    std::vector<std::unique_ptr<juce::dsp::Convolution>> burst;

    for (int i = 0; i < 1200; ++i)
        burst.push_back (std::make_unique<juce::dsp::Convolution> (*queue));

    const auto queueBurst = [&]
    {
        for (auto& convolution : burst)
            test::loadUnitImpulse (*convolution, 1, 44100.0);
    };

    constexpr int numPlayers = 3;
    constexpr int blocksPerPreparation = 32;
    std::vector<std::unique_ptr<GuipluginAudioProcessor>> players;

    for (int i = 0; i < numPlayers; ++i)
        players.push_back (session.makeInstance());

    std::atomic<bool> stop { false };
    std::atomic<int> playerPreparations[numPlayers] {};
    std::vector<std::thread> audioThreads;

    for (size_t i = 0; i < players.size(); ++i)
    {
        audioThreads.emplace_back ([&, i]
                                   {
                                       auto& player = *players[i];
                                       juce::AudioBuffer<float> buffer;

                                       for (int block = 0; ! stop; ++block)
                                       {
                                           if (block % blocksPerPreparation == 0)
                                           {
                                               session.prepareAndCheck (player, Session::rates[(i + (size_t) (block / blocksPerPreparation)) % 3]);
                                               ++playerPreparations[i];
                                           }

                                           session.play (player, buffer, block);
                                       }
                                   });
    }

    // This thread is the message thread, where a host adds and removes instances. The
    // stress lasts its duration, and a few rounds on every thread however slow the build
    // (ThreadSanitizer).
    static constexpr int minimumRounds = 3;
    const auto end = std::chrono::steady_clock::now() + stressDuration();
    int visits = 0;

    const auto enoughRounds = [&]
    {
        return visits >= minimumRounds
            && std::all_of (std::begin (playerPreparations), std::end (playerPreparations),
                            [] (const std::atomic<int>& count) { return count.load() >= minimumRounds; });
    };

    for (; std::chrono::steady_clock::now() < end || ! enoughRounds(); ++visits)
    {
        if (visits % 4 == 0)
            queueBurst();

        auto visitor = session.makeInstance();
        auto unprepared = session.makeInstance();
        session.prepareAndCheck (*visitor, Session::rates[visits % 3]);
        juce::AudioBuffer<float> buffer;

        for (int block = 0; block < 8; ++block)
            session.play (*visitor, buffer, block);

        visitor.reset();
        unprepared.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop = true;

    for (auto& thread : audioThreads)
        thread.join();

    EXPECT_TRUE (loaderThreadRunsLoads (*queue, std::chrono::seconds (10))) << "the shared loader thread has stopped";
    EXPECT_EQ (session.wrongResponses.load(), 0) << "of " << session.preparations.load() << " preparations";
    EXPECT_EQ (session.nonFiniteBlocks.load(), 0);
    RecordProperty ("preparations", session.preparations.load());
    RecordProperty ("visits", visits);
}
} // namespace morvane::hostile
