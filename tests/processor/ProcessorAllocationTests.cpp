// Counts heap allocations made by processBlock. This executable replaces the C library's
// allocation functions (support/AllocationCounting.cpp), so it is kept apart from the
// other processor tests.

#include "ProcessorTestSupport.h"
#include "support/AllocationCounting.h"

#include <iterator>

using namespace morvane::test;

namespace
{
// Volatile, so the write that uses the allocated objects cannot be removed, and the allocations
// are kept with it.
volatile size_t benchmarkSink = 0;

// Fills every channel with uniform noise in [-1, 1).
void fill (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);
}
} // namespace

TEST_F (ProcessorTest, CountingSeesEveryKindOfAllocation)
{
    ScopedAllocationCount counting;
    auto p = std::make_unique<std::vector<int>> (100, 3);
    juce::HeapBlock<float> block (256);
    juce::AudioBuffer<float> buffer (2, 64);
    benchmarkSink = p->size() + (size_t) block.get()[0] + (size_t) buffer.getNumChannels();
    // At least four allocations are expected: the vector object and its storage, the HeapBlock,
    // and the AudioBuffer's storage.
    EXPECT_GE (counting.count(), 4);
}

TEST_F (ProcessorTest, ProcessBlockAllocatesNothingAfterPreparationWhateverTheBlockLengths)
{
    // Lengths change at every block: shorter than announced, single samples, empty, and
    // longer than announced (which hosts send although they should not).
    const int lengths[] = { 1024, 64, 1, 333, 0, 1025, 4096, 2, 1024, 17, 8192, 511 };

    // Runs stereo and mono, each prepared with a typical, a zero and a small announced block size.
    for (const auto& layout : { 2, 1 })
    {
        for (const auto announced : { 1024, 0, 64 })
        {
            auto p = makeProcessor();
            prepare (*p, 48000.0, announced, layout);

            juce::Random random (3);
            juce::MidiBuffer midi;
            // Storage for the longest length is allocated before counting starts. Each block wraps
            // its pointers, so building the buffer allocates nothing.
            juce::AudioBuffer<float> storage (layout, 8192);

            // The 240 blocks go through the 12 lengths 20 times, with different parameter values
            // each time.
            for (int block = 0; block < 240; ++block)
            {
                // Every parameter moves now and then, the power switch and drive type included.
                setParameter (*p, ParameterIDs::highBand, (float) ((block * 7) % 31 - 15));
                // Band values cycle through whole decibels in -15..15: for example, block 3 gives
                // 33 % 31 - 15 = -13 for the low band.
                setParameter (*p, ParameterIDs::lowBand, (float) ((block * 11) % 31 - 15));
                setParameter (*p, ParameterIDs::preDrive, -(float) (block % 11));
                setParameter (*p, ParameterIDs::postGain, -(float) (block % 49));
                setParameter (*p, ParameterIDs::driveType, 0.5f * (float) (block % 3));
                // Power flips every ten blocks: off for blocks 0–9, on for 10–19, and so on.
                setParameter (*p, ParameterIDs::power, (block / 10) % 2 == 0 ? 0.0f : 1.0f);

                const auto length = lengths[(size_t) block % std::size (lengths)];
                juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), layout, length);
                fill (buffer, random);

                // Only processBlock runs inside the counted scope.
                ScopedAllocationCount counting;
                p->processBlock (buffer, midi);
                ASSERT_EQ (counting.count(), 0) << layout << " channels, announced " << announced
                                                << ", " << length << " samples, block " << block;
            }
        }
    }
}

TEST_F (ProcessorTest, EmptyBlocksDoNotCostTheNextBlockAnAllocation)
{
    prepare (*processor, 48000.0, 256, 2);

    juce::Random random (5);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);
    // Two channels and no samples.
    juce::AudioBuffer<float> empty (2, 0);

    fill (buffer, random);
    processor->processBlock (buffer, midi);

    for (int i = 0; i < 10; ++i)
    {
        ScopedAllocationCount counting;
        processor->processBlock (empty, midi);
        processor->processBlock (buffer, midi);
        // The empty block and the full block after it must both run without allocating.
        ASSERT_EQ (counting.count(), 0) << i;
    }
}
