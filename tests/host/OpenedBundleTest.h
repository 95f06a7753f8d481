#pragma once

#include "HostTestSupport.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <memory>

namespace morvane::test
{
/** A suite whose cases share the built bundle, opened once for the suite as a host loads
    a module once for all its instances. */
class OpenedBundleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::String error;
        module = Vst3Module::open (getBuiltBundle(), error);
        ASSERT_NE (module, nullptr) << error;
    }

    static void TearDownTestSuite() { module.reset(); }

    static inline std::unique_ptr<Vst3Module> module;
};
} // namespace morvane::test
