// The built bundle in a host: the framework's VST3 client between the host and the
// processor. Odd blocks and sample-rate changes through the client, and the state blobs
// a host may hand back from older, damaged or foreign projects.

#include "HostileTestSupport.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstring>

namespace morvane::hostile
{
namespace
{
constexpr char marker[] = "JUCEPrivateData";
constexpr size_t markerSize = sizeof (marker) - 1;

class HostileBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = host::HostedPlugin::load (juce::File (MORVANE_VST3_BUNDLE), error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    void expectParametersInRange()
    {
        for (auto* parameter : plugin->getInstance().getParameters())
        {
            const auto value = parameter->getValue();
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->getName (64);
        }
    }

    /** The instance still works: it processes finite audio and its saved state restores
        to itself. */
    void expectStillWorking()
    {
        expectParametersInRange();

        ASSERT_TRUE (plugin->prepare (48000.0, 256, 2));
        const auto output = plugin->render (makeSignal (2, 4800, 48000.0));
        EXPECT_TRUE (allFinite (output));
        plugin->release();

        const auto saved = plugin->getState();
        ASSERT_GE (saved.getSize(), 60u);
        plugin->setState (saved);
        const auto again = plugin->getState();
        plugin->setState (again);
        EXPECT_EQ (plugin->getState(), again);
    }

    static juce::MemoryBlock withTrailerSize (const juce::MemoryBlock& blob, juce::uint64 size)
    {
        auto copy = blob;
        const auto position = copy.getSize() - markerSize - sizeof (size);
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (size);
        copy.copyFrom (&littleEndian, (int) position, sizeof (littleEndian));
        return copy;
    }

    std::unique_ptr<host::HostedPlugin> plugin;
};
} // namespace

TEST_F (HostileBundle, OddBlocksAndEverySampleRateThroughTheClient)
{
    // Every rate, mono and stereo, with the host's usual blocks...
    for (const auto sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, channels: " + juce::String (channels));
            ASSERT_TRUE (plugin->prepare (sampleRate, 512, channels));
            const auto output = plugin->render (makeSignal (channels, 4096, sampleRate));
            EXPECT_TRUE (allFinite (output));
            EXPECT_GT (rms (output, 2048, 4096), 1.0e-3f);
            plugin->release();
        }
    }

    // ...and odd block sizes, each prepared as its own maximum (every block passes the
    // whole hosting layer, so the tiny ones are kept short).
    for (const auto blockSize : { 1, 3, 17, 4096 })
    {
        SCOPED_TRACE ("blocks of " + juce::String (blockSize));
        ASSERT_TRUE (plugin->prepare (44100.0, blockSize, 2));
        const auto output = plugin->render (makeSignal (2, juce::jmax (2048, blockSize * 2), 44100.0));
        EXPECT_TRUE (allFinite (output));
        plugin->release();
    }
}

TEST_F (HostileBundle, StateBlobsFromOldDamagedAndForeignProjects)
{
    const auto fresh = plugin->getState();
    ASSERT_GT (fresh.getSize(), 60u);
    ASSERT_EQ (std::memcmp (static_cast<const char*> (fresh.getData()) + fresh.getSize() - markerSize, marker, markerSize), 0);

    juce::MemoryBlock processorPart (fresh.getData(), fresh.getSize() - 60);
    juce::MemoryBlock noise (4096);
    juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());

    // Noise that ends in the marker, with a size field that fits and with a random one.
    juce::MemoryBlock noiseWithMarker (noise);
    const auto fittingSize = juce::ByteOrder::swapIfBigEndian ((juce::uint64) 100);
    noiseWithMarker.append (&fittingSize, sizeof (fittingSize));
    noiseWithMarker.append (marker, markerSize);
    juce::MemoryBlock noiseWithMarkerOnly (noise);
    noiseWithMarkerOnly.append (marker, markerSize);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> blobs {
        { "valid", fresh },
        { "without the trailer (an older build)", processorPart },
        { "truncated", juce::MemoryBlock (fresh.getData(), fresh.getSize() / 2) },
        { "trailer only", juce::MemoryBlock (static_cast<const char*> (fresh.getData()) + fresh.getSize() - 60, 60) },
        { "trailer size zero", withTrailerSize (fresh, 0) },
        { "trailer size at the limit", withTrailerSize (fresh, fresh.getSize() - 31) },
        { "noise", noise },
        { "noise ending in the marker", noiseWithMarker },
        { "noise ending in the marker, any size field", noiseWithMarkerOnly },
        { "one byte", juce::MemoryBlock ("M", 1) },
    };

    for (const auto& [name, blob] : blobs)
    {
        SCOPED_TRACE (name);
        plugin->setState (blob);
        expectStillWorking();
    }
}

// A size field larger than the blob once made the framework's client read outside the
// blob (its restore is patched in the build); now the blob goes whole to the processor,
// whose reader takes its own tree.
TEST_F (HostileBundle, OversizedTrailerSizeFieldRestoresTheProcessorPart)
{
    const auto fresh = plugin->getState();
    plugin->setState (withTrailerSize (fresh, 0x7ffffff0));
    EXPECT_EQ (plugin->getState(), fresh);
    expectStillWorking();
}

// A blob within what one read takes whose own content, saved again with the parameters
// appended, would leave no room for them: the project saved next restores every one.
TEST_F (HostileBundle, ExtraContentOfARestoredBlobDoesNotCrowdOutTheParameters)
{
    juce::ValueTree root ("Morvane");

    for (int i = 0; i < 4095; ++i)
        root.setProperty ("p" + juce::String (i).paddedLeft ('0', 5), i, nullptr);

    plugin->setState (morvane::test::treeBytes (root));

    const std::pair<const char*, float> settings[] = {
        { "highband", 0.3f }, { "lowband", 0.3f }, { "predrive", 0.3f }, { "postgain", 0.3f },
        { "drivetype", 1.0f }, { "poweR power", 1.0f }, { "os", 1.0f },
    };

    for (const auto& [id, value] : settings)
        ASSERT_TRUE (plugin->setParameter (id, value)) << id;

    // The values reach the processor with a block, and its tree with the parameter-state
    // object's timer (within 500 ms).
    ASSERT_TRUE (plugin->prepare (48000.0, 256, 2));
    plugin->render (makeSignal (2, 512, 48000.0));
    plugin->release();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);

    juce::String error;
    auto next = host::HostedPlugin::load (juce::File (MORVANE_VST3_BUNDLE), error);
    ASSERT_NE (next, nullptr) << error;
    next->setState (plugin->getState());

    for (const auto& [id, value] : settings)
        EXPECT_NEAR (next->getParameter (id), value, 1.0e-4f) << id;
}
} // namespace morvane::hostile
