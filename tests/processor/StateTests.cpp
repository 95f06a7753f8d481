#include "ProcessorTestSupport.h"

#include "processor/StateTreeReader.h"

#include <cstring>
#include <functional>

using namespace morvane::test;

namespace
{
/** Writes the value-tree stream form by hand, so the layout is checked independently of
    JUCE's writer. */
struct ByteWriter
{
    std::vector<juce::uint8> bytes;

    void raw (std::initializer_list<int> values)
    {
        for (auto v : values)
            bytes.push_back ((juce::uint8) v);
    }

    void string (const char* text)
    {
        for (auto* c = text; *c != 0; ++c)
            bytes.push_back ((juce::uint8) *c);

        bytes.push_back (0);
    }

    void stringValue (const char* text)
    {
        raw ({ 1, (int) std::strlen (text) + 2, 5 });
        string (text);
    }

    void doubleValue (double value)
    {
        raw ({ 1, 9, 4 });
        juce::uint8 payload[8];
        std::memcpy (payload, &value, 8); // little-endian host
        bytes.insert (bytes.end(), payload, payload + 8);
    }
};

const char* const childOrder[] = { "drivetype", "highband", "lowband", "os", "postgain", "poweR power", "predrive" };

std::vector<juce::uint8> toVector (const juce::MemoryBlock& block)
{
    auto* data = static_cast<const juce::uint8*> (block.getData());
    return { data, data + block.getSize() };
}

void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

void restore (juce::AudioProcessor& processor, const std::vector<juce::uint8>& bytes)
{
    processor.setStateInformation (bytes.data(), (int) bytes.size());
}

juce::ValueTree makeStateTree (const juce::String& type, std::initializer_list<std::pair<const char*, juce::var>> params)
{
    juce::ValueTree tree (type);
    tree.setProperty ("Current_Selected_Preset", "Stored", nullptr);
    tree.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    for (const auto& [id, value] : params)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);

        if (! value.isVoid())
            child.setProperty ("value", value, nullptr);

        tree.appendChild (child, nullptr);
    }

    return tree;
}

/** Changes every parameter to a value that differs from its default. */
void changeEverything (GuipluginAudioProcessor& processor)
{
    setParameter (processor, ParameterIDs::highBand, 4.5f);
    setParameter (processor, ParameterIDs::lowBand, -11.25f);
    setParameter (processor, ParameterIDs::preDrive, -3.5f);
    setParameter (processor, ParameterIDs::postGain, -20.0f);
    setParameter (processor, ParameterIDs::driveType, 1.0f);
    setParameter (processor, ParameterIDs::power, 1.0f);
    setParameter (processor, ParameterIDs::oversampling, 3.0f);
}

std::vector<float> allValues (GuipluginAudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* id : childOrder)
        values.push_back (getParameter (processor, id));

    return values;
}

/** State bytes of a root "Morvane" that holds only what fill puts in it. */
juce::MemoryBlock rootHolding (const std::function<void (juce::ValueTree&)>& fill)
{
    juce::ValueTree root ("Morvane");
    fill (root);
    return treeBytes (root);
}

juce::var numbers (int count)
{
    juce::Array<juce::var> elements;

    for (int i = 0; i < count; ++i)
        elements.add (i);

    return elements;
}

/** A root "Morvane" with one text property of bytes that are not UTF-8, which JUCE's own
    writer never makes: each becomes three bytes of U+FFFD when read. */
juce::MemoryBlock rootWithStrayByteText (size_t numBytes)
{
    juce::MemoryOutputStream out;
    out.write ("Morvane", 8);
    out.writeCompressedInt (1);
    out.write ("t", 2);
    out.writeCompressedInt ((int) numBytes + 2);
    out.writeByte (5);
    out.writeRepeatedByte (0xff, numBytes);
    out.writeByte (0);
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

/** Whether the bytes read back whole: read within the reader's limits and written again,
    they are the same bytes. */
bool readsBackWhole (const juce::MemoryBlock& bytes)
{
    return treeBytes (StateTreeReader::read (bytes.getData(), bytes.getSize())) == bytes;
}
} // namespace

TEST_F (ProcessorTest, FreshStateIsExactly359BytesInTheFrameworkLayout)
{
    ByteWriter expected;
    expected.string ("Morvane");
    expected.raw ({ 0x01, 0x02 });
    expected.string ("Current_Selected_Preset");
    expected.stringValue ("Default");
    expected.string ("Preset_Has_Been_Modified");
    expected.raw ({ 0x01, 0x01, 0x03 });
    expected.raw ({ 0x01, 0x07 });

    for (auto* id : childOrder)
    {
        expected.string ("PARAM");
        expected.raw ({ 0x01, 0x02 });
        expected.string ("id");
        expected.stringValue (id);
        expected.string ("value");
        expected.doubleValue ((double) getParameter (*processor, id));
        expected.raw ({ 0x00 });
    }

    const auto saved = saveState (*processor);
    ASSERT_EQ (saved.getSize(), 359u);
    EXPECT_EQ (toVector (saved), expected.bytes);
}

TEST_F (ProcessorTest, SavingReplacesWhateverTheBlockHeld)
{
    juce::MemoryBlock block (1000, false);
    block.fillWith (0xAB);

    processor->getStateInformation (block);

    EXPECT_EQ (toVector (block), toVector (saveState (*processor)));
    EXPECT_EQ (block.getSize(), 359u);
}

TEST_F (ProcessorTest, RoundTripBringsBackEveryValueAndTheSameBytes)
{
    changeEverything (*processor);
    processor->apvts->state.setProperty ("Current_Selected_Preset", "Crunch", nullptr);
    processor->apvts->state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    // Copying the values into the tree is the framework timer's job; copyState does it now.
    processor->apvts->copyState();
    const auto saved = saveState (*processor);
    const auto expectedValues = allValues (*processor);

    auto other = makeProcessor();
    restore (*other, saved);

    EXPECT_EQ (allValues (*other), expectedValues);
    EXPECT_EQ (other->apvts->state["Current_Selected_Preset"].toString(), "Crunch");
    EXPECT_TRUE ((bool) other->apvts->state["Preset_Has_Been_Modified"]);
    EXPECT_EQ (toVector (saveState (*other)), toVector (saved));
}

TEST_F (ProcessorTest, EmptyOrTypelessBytesRestoreNothing)
{
    changeEverything (*processor);
    const auto before = toVector (saveState (*processor));
    const auto values = allValues (*processor);

    const std::vector<std::vector<juce::uint8>> cases = {
        {},
        { 0x00 },
        { 0x00, 'M', 'o', 'r', 'v', 0x00, 0x01, 0x02 },
        { 0x00, 0xFF, 0xFF, 0xFF },
    };

    processor->setStateInformation (nullptr, 0);
    processor->setStateInformation (before.data(), 0);
    processor->setStateInformation (before.data(), -5);

    for (const auto& bytes : cases)
        restore (*processor, bytes);

    EXPECT_EQ (toVector (saveState (*processor)), before);
    EXPECT_EQ (allValues (*processor), values);
}

TEST_F (ProcessorTest, ForeignRootTypeIsAcceptedAndSavedAgain)
{
    restore (*processor, treeBytes (makeStateTree ("SomethingElse", { { "predrive", -4.0 } })));

    EXPECT_FLOAT_EQ (getParameter (*processor, ParameterIDs::preDrive), -4.0f);
    EXPECT_EQ (processor->apvts->state.getType().toString(), "SomethingElse");

    const auto saved = saveState (*processor);
    EXPECT_EQ (juce::String (static_cast<const char*> (saved.getData())), "SomethingElse");
}

TEST_F (ProcessorTest, OutOfRangeAndOffGridValuesAreFitted)
{
    restore (*processor, treeBytes (makeStateTree ("Morvane", { { "predrive", 5.0 },
                                                                 { "postgain", -60.0 },
                                                                 { "drivetype", 0.3 },
                                                                 { "highband", 99.0 },
                                                                 { "os", 7.0 },
                                                                 { "poweR power", 0.7 } })));

    EXPECT_EQ (getParameter (*processor, ParameterIDs::preDrive), 0.0f);
    EXPECT_EQ (getParameter (*processor, ParameterIDs::postGain), -48.0f);
    EXPECT_EQ (getParameter (*processor, ParameterIDs::driveType), 0.5f);
    EXPECT_EQ (getParameter (*processor, ParameterIDs::highBand), 15.0f);
    EXPECT_EQ (getParameter (*processor, ParameterIDs::oversampling), 3.0f);
    EXPECT_EQ (getParameter (*processor, ParameterIDs::power), 1.0f);

    // Values that moved are written back into the tree as fitted.
    const auto driveChild = processor->apvts->state.getChildWithProperty ("id", "drivetype");
    EXPECT_EQ ((double) driveChild["value"], 0.5);
}

TEST_F (ProcessorTest, MissingChildIsAppendedWithTheDefaultValue)
{
    // The framework appends the missing child with its "id" only and reads it back like
    // any added child, so the parameter falls back to its default.
    setParameter (*processor, ParameterIDs::oversampling, 2.0f);

    restore (*processor, treeBytes (makeStateTree ("Morvane", { { "drivetype", 0.5 },
                                                                 { "highband", 1.0 },
                                                                 { "lowband", -1.0 },
                                                                 { "postgain", -6.0 },
                                                                 { "poweR power", 0.0 },
                                                                 { "predrive", -2.0 } })));

    EXPECT_EQ (getParameter (*processor, ParameterIDs::oversampling), 0.0f);
    EXPECT_NEAR (getParameter (*processor, ParameterIDs::postGain), -6.0f, 0.00001f);

    const auto& state = processor->apvts->state;
    ASSERT_EQ (state.getNumChildren(), 7);
    EXPECT_EQ (state.getChild (6)["id"].toString(), "os");
    EXPECT_EQ ((double) state.getChild (6)["value"], 0.0);
}

TEST_F (ProcessorTest, ChildWithoutValueGivesTheDefaultAndForeignChildrenStay)
{
    setParameter (*processor, ParameterIDs::preDrive, -5.0f);

    auto tree = makeStateTree ("Morvane", { { "predrive", juce::var() } });
    juce::ValueTree extra ("EXTRA");
    extra.setProperty ("anything", 42, nullptr);
    tree.appendChild (extra, nullptr);

    restore (*processor, treeBytes (tree));

    EXPECT_EQ (getParameter (*processor, ParameterIDs::preDrive), 0.0f);
    EXPECT_TRUE (processor->apvts->state.getChildWithName ("EXTRA").isValid());
}

TEST_F (ProcessorTest, TreeWithoutPresetPropertiesLeavesThemUnset)
{
    juce::ValueTree tree ("Morvane");
    restore (*processor, treeBytes (tree));

    EXPECT_FALSE (processor->apvts->state.hasProperty ("Current_Selected_Preset"));
    EXPECT_FALSE (processor->apvts->state.hasProperty ("Preset_Has_Been_Modified"));
    EXPECT_EQ (processor->apvts->state.getNumChildren(), 7);
}

TEST_F (ProcessorTest, TruncatedBytesRestoreWhatIsComplete)
{
    auto source = makeProcessor();
    changeEverything (*source);
    source->apvts->copyState();
    const auto full = toVector (saveState (*source));

    // The first three children are "drivetype" (42 bytes), "highband" (41), "lowband" (40).
    const size_t headerSize = 8 + 2 + 24 + 11 + 25 + 3 + 2;
    const size_t cut = headerSize + 42 + 41 + 40 + 10;
    ASSERT_GT (full.size(), cut);

    const auto freshValues = allValues (*processor);
    restore (*processor, std::vector<juce::uint8> (full.begin(), full.begin() + (long) cut));

    EXPECT_EQ (getParameter (*processor, ParameterIDs::driveType), getParameter (*source, ParameterIDs::driveType));
    EXPECT_EQ (getParameter (*processor, ParameterIDs::highBand), getParameter (*source, ParameterIDs::highBand));
    EXPECT_EQ (getParameter (*processor, ParameterIDs::lowBand), getParameter (*source, ParameterIDs::lowBand));
    EXPECT_EQ (getParameter (*processor, ParameterIDs::postGain), freshValues[4]);
    EXPECT_EQ (getParameter (*processor, ParameterIDs::preDrive), freshValues[6]);

    // The cut falls inside the fourth child: its type is complete, so it stays (with a
    // name but no value), and the four parameters not found are appended.
    EXPECT_EQ (processor->apvts->state.getNumChildren(), 8);

    // Every prefix restores without harm.
    for (size_t length = 0; length <= full.size(); ++length)
        restore (*processor, std::vector<juce::uint8> (full.begin(), full.begin() + (long) length));

    EXPECT_EQ (allValues (*processor), allValues (*source));
}

TEST_F (ProcessorTest, DamagedBytesWithHugeCountsRestoreAtOnce)
{
    const auto before = allValues (*processor);

    // Property count 0x7FFFFFFF, child count 0x7FFFFFFF, and a var array of that length,
    // each followed by a few KB of filler.
    std::vector<std::vector<juce::uint8>> blobs;

    for (auto filler : { 0x00, 0x01, 0x41 })
    {
        std::vector<juce::uint8> props { 'M', 'o', 'r', 'v', 'a', 'n', 'e', 0, 0x04, 0xFF, 0xFF, 0xFF, 0x7F };
        props.resize (props.size() + 4096, (juce::uint8) filler);
        blobs.push_back (props);

        std::vector<juce::uint8> children { 'M', 'o', 'r', 'v', 'a', 'n', 'e', 0, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0x7F };
        children.resize (children.size() + 4096, (juce::uint8) filler);
        blobs.push_back (children);
    }

    std::vector<juce::uint8> array { 'M', 'o', 'r', 'v', 'a', 'n', 'e', 0, 0x01, 0x01, 'x', 0, 0x01, 0x05, 0x07, 0x04, 0xFF, 0xFF, 0xFF, 0x7F };
    array.resize (array.size() + 4096, 0);
    blobs.push_back (array);

    std::vector<juce::uint8> binary { 'M', 'o', 'r', 'v', 'a', 'n', 'e', 0, 0x01, 0x01, 'x', 0, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0x08 };
    binary.resize (binary.size() + 4096, 0);
    blobs.push_back (binary);

    // Children nested far deeper than any state the plug-in writes.
    std::vector<juce::uint8> deep;

    for (int level = 0; level < 20000; ++level)
        deep.insert (deep.end(), { 'a', 0, 0x00, 0x01, 0x01 });

    blobs.push_back (deep);

    for (const auto& blob : blobs)
    {
        restore (*processor, blob);
        EXPECT_TRUE (processor->apvts->state.isValid());
        EXPECT_EQ (processor->apvts->state.getNumChildren() >= 7, true);
    }

    EXPECT_EQ (allValues (*processor), before);
}

// The parameter-state object copies values into its tree on a timer; a save between a
// change and the next tick holds the change all the same, and leaves the tree alone.
TEST_F (ProcessorTest, SaveHoldsEveryValueOfItsMomentAndLeavesTheTreeAlone)
{
    changeEverything (*processor);

    const auto treeBefore = processor->apvts->state.createCopy();
    ChangeCounter listener (processor->apvts->state);
    const auto saved = saveState (*processor);

    EXPECT_TRUE (processor->apvts->state.isEquivalentTo (treeBefore));
    EXPECT_TRUE (listener.changes.isEmpty()) << "a save tells the tree's listeners nothing";

    auto other = makeProcessor();
    restore (*other, saved);
    EXPECT_EQ (allValues (*other), allValues (*processor));

    // Once the timer has copied the values, the tree saves the very same bytes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    EXPECT_FALSE (listener.changes.isEmpty());
    EXPECT_EQ (toVector (saveState (*processor)), toVector (saved));
}

TEST_F (ProcessorTest, SaveWritesEachValueIntoTheChildItsParameterIsBoundTo)
{
    setParameter (*processor, ParameterIDs::driveType, 0.5f);
    processor->apvts->copyState(); // as the timer would, before the restore

    auto tree = makeStateTree ("Morvane", { { "predrive", -2.0 }, { "highband", juce::var() }, { "drivetype", 0.3 } });
    juce::ValueTree extra ("EXTRA");
    extra.setProperty ("id", "predrive", nullptr);
    extra.setProperty ("value", -4.0, nullptr);
    tree.appendChild (extra, nullptr);
    restore (*processor, treeBytes (tree));
    ASSERT_NEAR (getParameter (*processor, ParameterIDs::preDrive), -4.0f, 1.0e-5f) << "the last child of an id wins";

    setParameter (*processor, ParameterIDs::preDrive, -7.0f);
    const auto saved = saveState (*processor);
    const auto written = juce::ValueTree::readFromData (saved.getData(), saved.getSize());

    EXPECT_EQ ((double) written.getChild (0)["value"], -2.0) << "a child no parameter is bound to keeps its value";
    EXPECT_EQ (written.getChild (3).getType().toString(), "EXTRA");
    EXPECT_FLOAT_EQ ((float) written.getChild (3)["value"], -7.0f);

    // Where the timer leaves a child as it is, because its parameter did not change, the
    // save still writes the parameter's value: into a child without one (the parameter
    // took its default, which it held), and in place of one that the parameter fitted
    // to its step (0.3 -> 0.5, which it held).
    const auto& state = processor->apvts->state;
    EXPECT_FALSE (state.getChild (1).hasProperty ("value"));
    ASSERT_TRUE (written.getChild (1).hasProperty ("value"));
    EXPECT_EQ ((float) written.getChild (1)["value"], getParameter (*processor, ParameterIDs::highBand));
    EXPECT_EQ ((double) state.getChild (2)["value"], 0.3);
    EXPECT_EQ ((double) written.getChild (2)["value"], 0.5);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    EXPECT_EQ (toVector (saveState (*processor)), toVector (saved));
}

// Each blob is within what one read takes, but leaves too little of it for the
// parameters that the restore appends, or grows when saved again.
TEST_F (ProcessorTest, WhateverWasRestoredTheNextSaveRestoresInFull)
{
    constexpr auto maxNames = StateTreeReader::maxNames;
    constexpr auto maxValues = StateTreeReader::maxValues;
    constexpr auto maxBytes = (int) StateTreeReader::maxBytes;

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "extra properties", rootHolding ([] (auto& root)
          {
              for (int i = 0; i < maxNames - 1; ++i)
                  root.setProperty ("p" + juce::String (i).paddedLeft ('0', 5), i, nullptr);
          }) },
        { "extra values", rootHolding ([] (auto& root) { root.setProperty ("a", numbers (maxValues - 2), nullptr); }) },
        // "Morvane" and "b" take eight of the bytes.
        { "binary", rootHolding ([] (auto& root) { root.setProperty ("b", juce::MemoryBlock ((size_t) maxBytes - 8 - 16, true), nullptr); }) },
        { "text of stray bytes", rootWithStrayByteText ((size_t) maxBytes - 64) },
        { "oversized preset name", rootHolding ([] (auto& root)
          {
              root.setProperty ("Current_Selected_Preset", juce::String::repeatedString ("x", maxBytes - 64), nullptr);
          }) },
        { "preset name that is no text", rootHolding ([] (auto& root)
          {
              root.setProperty ("Current_Selected_Preset", numbers (maxValues - 2), nullptr);
          }) },
        { "extra children", rootHolding ([] (auto& root)
          {
              for (int i = 0; i < maxNames - 6; ++i)
                  root.appendChild (juce::ValueTree ("x"), nullptr);
          }) },
        // Sixty levels of a type and 67 properties each.
        { "nested trees", rootHolding ([] (auto& root)
          {
              auto parent = root;

              for (int level = 0; level < 60; ++level)
              {
                  juce::ValueTree child ("n");

                  for (int i = 0; i < 67; ++i)
                      child.setProperty ("q" + juce::String (i), level, nullptr);

                  parent.appendChild (child, nullptr);
                  parent = child;
              }
          }) },
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);

        auto first = makeProcessor();
        restore (*first, bytes);

        // What the preset menu adds once the user chooses and changes things.
        auto& state = first->apvts->state;

        if (! state.hasProperty ("Current_Selected_Preset"))
            state.setProperty ("Current_Selected_Preset", "Crunch", nullptr);

        state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
        changeEverything (*first);
        first->apvts->copyState();

        const auto saved = saveState (*first);
        EXPECT_TRUE (readsBackWhole (saved));

        auto second = makeProcessor();
        restore (*second, saved);

        EXPECT_EQ (allValues (*second), allValues (*first));

        for (auto* id : { "Current_Selected_Preset", "Preset_Has_Been_Modified" })
        {
            EXPECT_EQ (second->apvts->state.hasProperty (id), first->apvts->state.hasProperty (id)) << id;
            EXPECT_EQ (second->apvts->state[id], first->apvts->state[id]) << id;
        }
    }
}

// Foreign content stays while the saved state has room to spare; beside content that
// would take half of what one read takes, only the plug-in's own content is kept.
TEST_F (ProcessorTest, OversizedStateKeepsOnlyThePluginsOwnContent)
{
    const auto stored = [] (bool withBulk, const juce::String& type)
    {
        juce::ValueTree root (type);

        if (withBulk)
            root.setProperty ("bulk", juce::MemoryBlock (StateTreeReader::maxBytes / 2, true), nullptr);

        root.setProperty ("Current_Selected_Preset", "Crunch", nullptr);
        root.setProperty ("other", 1, nullptr);
        root.setProperty ("Preset_Has_Been_Modified", true, nullptr);

        const auto child = [&root] (const char* childType, const char* id, const juce::var& value)
        {
            juce::ValueTree c (childType);
            c.setProperty ("id", id, nullptr);
            c.setProperty ("value", value, nullptr);
            c.setProperty ("note", "x", nullptr);
            root.appendChild (c, nullptr);
        };

        root.appendChild (juce::ValueTree ("EXTRA"), nullptr);
        child ("PARAM", "predrive", -2.0);
        child ("Knob", "highband", 5.0);
        child ("PARAM", "os", juce::Array<juce::var> { 1, 2 });
        child ("PARAM", "predrive", -4.0);
        return treeBytes (root);
    };

    setParameter (*processor, ParameterIDs::oversampling, 2.0f);
    restore (*processor, stored (false, "Foreign"));

    const auto& state = processor->apvts->state;
    EXPECT_EQ (state.getNumProperties(), 3);
    EXPECT_EQ (state.getNumChildren(), 5 + 4);

    restore (*processor, stored (true, "Foreign"));

    EXPECT_EQ (state.getType().toString(), "Foreign");
    ASSERT_EQ (state.getNumProperties(), 2);
    EXPECT_EQ (state.getPropertyName (0).toString(), "Current_Selected_Preset");
    EXPECT_EQ (state["Current_Selected_Preset"].toString(), "Crunch");
    EXPECT_TRUE ((bool) state["Preset_Has_Been_Modified"]);

    // The bound children in their stored order, the later "predrive" winning, then the
    // four the restore appends.
    const char* const order[] = { "highband", "os", "predrive", "drivetype", "lowband", "postgain", "poweR power" };
    ASSERT_EQ (state.getNumChildren(), 7);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (state.getChild (i).getType().toString(), "PARAM");
        EXPECT_EQ (state.getChild (i)["id"].toString(), order[i]);
        EXPECT_FALSE (state.getChild (i).hasProperty ("note"));
    }

    EXPECT_NEAR (getParameter (*processor, ParameterIDs::preDrive), -4.0f, 1.0e-5f);
    EXPECT_EQ (getParameter (*processor, ParameterIDs::highBand), 5.0f);
    EXPECT_EQ (getParameter (*processor, ParameterIDs::oversampling), 0.0f); // an array reads as 0

    // A root type too long to carry becomes the plug-in's own.
    restore (*processor, stored (true, juce::String::repeatedString ("T", 5000)));
    EXPECT_EQ (state.getType().toString(), "Morvane");
    EXPECT_NEAR (getParameter (*processor, ParameterIDs::preDrive), -4.0f, 1.0e-5f);
}
