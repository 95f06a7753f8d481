// A host automating parameters from one thread and restoring state on the message
// thread while its audio thread processes. Nothing may crash, produce a non-finite
// sample or leave a parameter outside its range; under ThreadSanitizer
// (tools/sanitize.sh thread) no data race may be reported in the project's code.

#include "HostileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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
} // namespace morvane::hostile
