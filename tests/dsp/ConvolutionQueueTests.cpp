// The framework's convolution queue as the build mends it: a load that finds the queue
// full is not lost to the preparation that follows. (Many writers at once are the
// hostile suite's business: HostileThreads.)

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST (ConvolutionQueue, ALoadThatFoundTheQueueFullArrivesByTheEndOfPreparation)
{
    // Room for three commands. The loads are queued far faster than the queue's loader
    // thread runs them, so most find it full and wait in their convolutions.
    juce::dsp::ConvolutionMessageQueue queue (4);
    std::vector<std::unique_ptr<juce::dsp::Convolution>> convolutions;

    const auto load = [&] (size_t index, int length) { morvane::test::loadUnitImpulse (*convolutions[index], length, 48000.0); };

    for (size_t i = 0; i < 12; ++i)
    {
        convolutions.push_back (std::make_unique<juce::dsp::Convolution> (queue));
        load (i, 10 + (int) i);
    }

    // A second load replaces the first where both wait, and follows it where the first
    // got into the queue.
    for (size_t i = 0; i < 12; i += 2)
        load (i, 100 + (int) i);

    // Each preparation leaves its convolution with the engine of its newest load.
    for (size_t i = 0; i < 12; ++i)
    {
        convolutions[i]->prepare ({ 48000.0, 64, 1 });
        EXPECT_EQ (convolutions[i]->getCurrentIRSize(), (i % 2 == 0 ? 100 : 10) + (int) i) << "convolution " << i;
    }
}
