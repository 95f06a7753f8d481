// The built bundle's state as a host saves it through JUCE's VST3 hosting: a project
// saved right after automation or a control-surface move, with no message loop running
// in between, must hold the values the plug-in is playing with.

#include "HostTestSupport.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace morvane::test
{
namespace
{
using morvane::host::HostedPlugin;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const char* const parameterIds[] = { "highband", "lowband", "predrive", "postgain", "drivetype", "poweR power", "os" };

/** Normalised values by parameter ID, each away from its default. */
using Settings = std::map<juce::String, float>;

struct SaveCase
{
    const char* name;
    Settings settings;
};

[[maybe_unused]] void PrintTo (const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

std::unique_ptr<HostedPlugin> loadBundle()
{
    juce::String error;
    auto plugin = HostedPlugin::load (getBuiltBundle(), error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

class HostedSaveRightAfterAChange : public ::testing::TestWithParam<SaveCase>
{
};

TEST_P (HostedSaveRightAfterAChange, RestoresEveryValueInANewInstance)
{
    const auto& c = GetParam();
    auto source = loadBundle();
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (source->prepare (sampleRate, blockSize, 2));

    const auto signal = makeTestSignal (2, blockSize, sampleRate);
    const auto play = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            auto block = signal;
            source->processBlock (block);
        }
    };

    play (4);

    Settings expected;

    for (const auto* id : parameterIds)
        expected[id] = source->getParameter (id);

    for (const auto& [id, value] : c.settings)
    {
        ASSERT_TRUE (source->setParameter (id, value)) << id;
        ASSERT_NE (expected[id], value) << id << " starts where the case sets it";
        expected[id] = value;
    }

    // The processor takes the changes with its next block; the host saves at once.
    play (2);
    const auto saved = source->getState();

    auto target = loadBundle();
    ASSERT_NE (target, nullptr);
    target->setState (saved);

    for (const auto& [id, value] : expected)
        EXPECT_NEAR (target->getParameter (id), value, 1.0e-6f) << id;
}

INSTANTIATE_TEST_SUITE_P (
    EachParameterAndAll,
    HostedSaveRightAfterAChange,
    ::testing::Values (
        SaveCase { "highband", { { "highband", 0.2f } } },
        SaveCase { "lowband", { { "lowband", 0.8f } } },
        SaveCase { "predrive", { { "predrive", 0.2f } } },
        SaveCase { "postgain", { { "postgain", 0.5f } } },
        SaveCase { "drivetype", { { "drivetype", 1.0f } } },
        SaveCase { "power", { { "poweR power", 1.0f } } },
        SaveCase { "os", { { "os", 1.0f } } },
        SaveCase { "allSeven", { { "highband", 0.2f }, { "lowband", 0.8f }, { "predrive", 0.2f }, { "postgain", 0.5f },
                                 { "drivetype", 1.0f }, { "poweR power", 1.0f }, { "os", 1.0f } } }),
    [] (const ::testing::TestParamInfo<SaveCase>& param) { return std::string (param.param.name); });
} // namespace
} // namespace morvane::test
