// Counts the heap allocations of the built bundle's process call, as a host makes it,
// while the knobs move through the host's parameter changes. This executable replaces
// the C library's allocation functions, so it is kept apart from the other host tests.

#include "support/AllocationCounting.h"
#include "HostTestSupport.h"
#include "OpenedBundleTest.h"
#include "Vst3Processing.h"

#include <gtest/gtest.h>

namespace morvane::test
{
namespace
{
using namespace Steinberg;

constexpr int32 announcedMaximum = 512;
constexpr int longestBlock = 4096;

class HostAllocations : public OpenedBundleTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE (module, nullptr);
        juce::String error;
        instance = Vst3Instance::create (*module, error);
        ASSERT_NE (instance, nullptr) << error;
        ASSERT_TRUE (instance->start (announcedMaximum, 48000.0));

        juce::Random random (3);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < longestBlock; ++i)
                input.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    }

    /** Every knob a little elsewhere than in the previous call, the switches included. */
    void moveKnobs (int block)
    {
        changes.clear();
        changes.add (Vst3Instance::parameterId ("highband"), (double) ((block * 7) % 31) / 30.0);
        changes.add (Vst3Instance::parameterId ("lowband"), (double) ((block * 11) % 31) / 30.0);
        changes.add (Vst3Instance::parameterId ("predrive"), (double) (block % 11) / 10.0);
        changes.add (Vst3Instance::parameterId ("postgain"), (double) (block % 49) / 58.0);
        changes.add (Vst3Instance::parameterId ("drivetype"), 0.5 * (double) (block % 3));
        changes.add (Vst3Instance::parameterId ("poweR power"), (block / 10) % 2 == 0 ? 0.0 : 1.0);
    }

    tresult process (int numSamples)
    {
        const float* in[2] = { input.getReadPointer (0), input.getReadPointer (1) };
        float* out[2] = { output.getWritePointer (0), output.getWritePointer (1) };
        return instance->process (in, out, numSamples, &changes);
    }

    /** Processes a first block of each length uncounted, then counts every further one. */
    void expectNoAllocationAfterTheFirstBlockOfEachLength (std::initializer_list<int> lengths, int blocksPerLength)
    {
        int block = 0;

        for (const auto length : lengths)
        {
            moveKnobs (block++);
            ASSERT_EQ (process (length), kResultOk);

            for (int i = 0; i < blocksPerLength; ++i, ++block)
            {
                moveKnobs (block);
                ScopedAllocationCount counting;
                ASSERT_EQ (process (length), kResultOk);
                ASSERT_EQ (counting.count(), 0) << "blocks of " << length << ", block " << block;
            }
        }
    }

    std::unique_ptr<Vst3Instance> instance;
    Vst3ParameterChanges changes;
    juce::AudioBuffer<float> input { 2, longestBlock };
    juce::AudioBuffer<float> output { 2, longestBlock };
};

TEST_F (HostAllocations, CountingSeesTheBundlesOwnAllocations)
{
    // Preparing sizes the client's and the processor's buffers inside the bundle.
    ScopedAllocationCount counting;
    ASSERT_TRUE (instance->start (1024, 44100.0));
    EXPECT_GT (counting.count(), 10);
}

TEST_F (HostAllocations, BlocksOfTheAnnouncedLengthAllocateNothing)
{
    expectNoAllocationAfterTheFirstBlockOfEachLength ({ announcedMaximum }, 200);
}

TEST_F (HostAllocations, BlocksOfChangingLengthAllocateNothingAfterTheFirstOfEachLength)
{
    // Shorter, longer (sliced: 1024 in two slices of the prepared length, 700 in two of
    // different lengths) and empty blocks.
    expectNoAllocationAfterTheFirstBlockOfEachLength ({ 512, 64, 333, 1, 1024, 700, 0, 4096, 512 }, 30);
}

TEST_F (HostAllocations, CallsInChannelsTheClientWasNotPreparedForAllocateNothing)
{
    // Stereo played, then mono arranged without a new activation: every stereo call is refused.
    expectNoAllocationAfterTheFirstBlockOfEachLength ({ announcedMaximum }, 2);
    instance->getProcessor().setProcessing (false);
    instance->getComponent().setActive (false);
    auto mono = Vst::SpeakerArr::kMono;
    auto monoOut = mono;
    ASSERT_EQ (instance->getProcessor().setBusArrangements (&mono, 1, &monoOut, 1), kResultTrue);

    for (const auto length : { 512, 4096, 0 })
    {
        moveKnobs (length);
        ScopedAllocationCount counting;
        ASSERT_EQ (process (length), kResultFalse);
        ASSERT_EQ (counting.count(), 0) << "a block of " << length;
    }
}
} // namespace
} // namespace morvane::test
