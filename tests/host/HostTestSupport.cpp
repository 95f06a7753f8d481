#include "HostTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace morvane::test
{
namespace
{
    /** Every instance of the plug-in writes a default preset into the user's
        application-data folder. The hosted bundle reaches that folder through HOME, so
        the whole run gets a home of its own and the user's presets stay untouched.

        The plug-in's framework also opens an X display for its message thread, falling
        back to ":0" when DISPLAY is unset. On a build machine that can be another job's
        short-lived virtual display, whose end would take this process with it; these
        tests need no display, so an unset DISPLAY is pointed at one that cannot exist. */
    class TemporaryHome : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            ::setenv ("DISPLAY", ":-1", 0);

            if (const char* existing = std::getenv ("HOME"))
                previousHome = existing;

            home = createTemporaryFolder ("morvane-host-tests-");
            ASSERT_TRUE (home.isDirectory());
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        void TearDown() override
        {
            if (previousHome.isNotEmpty())
                ::setenv ("HOME", previousHome.toRawUTF8(), 1);

            home.deleteRecursively();
        }

        juce::File home;
        juce::String previousHome;
    };

    TemporaryHome* const temporaryHome =
        static_cast<TemporaryHome*> (::testing::AddGlobalTestEnvironment (new TemporaryHome()));
} // namespace

juce::File getBuiltBundle()
{
    // The build passes the binary inside the bundle: Morvane.vst3/Contents/<arch>/Morvane.so.
    return juce::File (MORVANE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::File getTestPresetsFolder()
{
    return temporaryHome->home.getChildFile ("in-process-presets");
}

juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto signal = makePluckedSignal (numSamples, sampleRate, 0.6f, 7 + ch);
        buffer.copyFrom (ch, 0, signal.data(), numSamples);
    }

    return buffer;
}
void expectAudibleAndEqualWithinRounding (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected)
{
    ASSERT_EQ (output.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (output.getNumSamples(), expected.getNumSamples());

    float peak = 0.0f;
    float difference = 0.0f;

    for (int ch = 0; ch < output.getNumChannels(); ++ch)
    {
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto sample = output.getSample (ch, i);
            ASSERT_TRUE (std::isfinite (sample)) << "channel " << ch << ", sample " << i;
            peak = juce::jmax (peak, std::abs (sample));
            difference = juce::jmax (difference, std::abs (sample - expected.getSample (ch, i)));
        }
    }

    EXPECT_GT (peak, 0.05f);
    EXPECT_LE (difference, 1.0e-5f * peak) << "peak " << peak;
}
} // namespace morvane::test
