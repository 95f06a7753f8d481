/*
 * Tests that ClientPrivateState::readBypass reads the Bypass property from serialised
 * "JUCEPrivateData" tree bytes. privateTree builds those bytes and readBypass hands their data and
 * size to the reader. One test maps stored values of several types to a bypass state. The other
 * swaps the tree's trailing child count for damaged ones and expects the stored true to survive.
 */
#include "processor/ClientPrivateState.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
juce::MemoryBlock privateTree (const juce::var& bypass)
{
    juce::ValueTree tree ("JUCEPrivateData");

    // A void value leaves the property out, which gives the "missing" case that must read as not
    // bypassed.
    if (! bypass.isVoid())
        tree.setProperty ("Bypass", bypass, nullptr);

    return morvane::test::treeBytes (tree);
}

bool readBypass (const juce::MemoryBlock& bytes)
{
    return ClientPrivateState::readBypass (bytes.getData(), bytes.getSize());
}
} // namespace

TEST (ClientPrivateState, ReadsTheStoredBypassAsTheFrameworkDoes)
{
    const struct
    {
        const char* name;
        juce::var stored;
        bool bypassed;
    } cases[] = {
        { "true", true, true },
        { "false", false, false },
        { "missing", juce::var(), false },
        { "int 1", 1, true },
        { "double 0", 0.0, false },
        { "text yes", "yes", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readBypass (privateTree (c.stored)), c.bypassed) << c.name;
}

TEST (ClientPrivateState, DamagedChildCountsKeepTheStoredBypass)
{
    // Null data with zero size must read as not bypassed rather than fail.
    EXPECT_FALSE (ClientPrivateState::readBypass (nullptr, 0));

    // The framework's reader would trust the first two: near 2^31 its int overflows, near
    // 10^9 it reserves gigabytes. It reads the third, -2^31, by negating INT_MIN.
    for (const auto count : { std::initializer_list<unsigned char> { 0x04, 0xff, 0xff, 0xff, 0x7f },
                              std::initializer_list<unsigned char> { 0x04, 0x00, 0xca, 0x9a, 0x3b },
                              std::initializer_list<unsigned char> { 0x84, 0x00, 0x00, 0x00, 0x80 } })
    {
        auto tree = privateTree (true);
        // Trimming only the final byte leaves the Bypass property intact, so each damaged count
        // below is the sole change.
        tree.setSize (tree.getSize() - 1); // the child count, 0
        tree.append (count.begin(), count.size());
        EXPECT_TRUE (readBypass (tree));
    }
}
