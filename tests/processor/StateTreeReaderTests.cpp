#include "processor/StateTreeReader.h"
#include "processor/Utf8Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace
{
/** JUCE's own reader, stopped where it would go wrong: when a count promises more items
    than the data could still hold (where it would loop or allocate for a long time), and
    at text that is not UTF-8 (which it turns into strings that read past their buffers).
    The comparison covers every input JUCE reads safely and in reasonable time. */
class GuardedInputStream : public juce::MemoryInputStream
{
public:
    struct Unsafe {};

    using juce::MemoryInputStream::MemoryInputStream;

    int readCompressedInt() override
    {
        const auto value = juce::MemoryInputStream::readCompressedInt();

        if (value > getNumBytesRemaining() + 64)
            throw Unsafe {};

        markerNext = true;
        return value;
    }

    char readByte() override
    {
        const auto byte = juce::MemoryInputStream::readByte();
        textNext = std::exchange (markerNext, false) && byte == stringMarker;
        return byte;
    }

    int read (void* destination, int numBytes) override
    {
        const auto numRead = juce::MemoryInputStream::read (destination, numBytes);

        if (std::exchange (textNext, false))
            check (static_cast<const char*> (destination), (size_t) juce::jmax (0, numRead));

        return numRead;
    }

    juce::String readString() override
    {
        markerNext = false;
        std::string text;

        for (char c; (c = juce::MemoryInputStream::readByte()) != 0;)
            text += c;

        check (text.data(), text.size());
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

private:
    static constexpr char stringMarker = 5;

    static void check (const char* text, size_t maxBytes)
    {
        if (! Utf8Text::isStrict (text, strnlen (text, maxBytes)))
            throw Unsafe {};
    }

    bool markerNext = false, textNext = false;
};

std::optional<juce::ValueTree> readWithJuce (const std::vector<juce::uint8>& bytes)
{
    GuardedInputStream input (bytes.data(), bytes.size(), false);

    try
    {
        return juce::ValueTree::readFromStream (input);
    }
    catch (const GuardedInputStream::Unsafe&)
    {
        return std::nullopt;
    }
}

juce::ValueTree readBounded (const std::vector<juce::uint8>& bytes)
{
    return StateTreeReader::read (bytes.data(), bytes.size());
}

std::vector<juce::uint8> toBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    auto* data = static_cast<const juce::uint8*> (out.getData());
    return { data, data + out.getDataSize() };
}

/** State bytes written piece by piece, for data too long to list. */
struct StateBytes
{
    std::vector<juce::uint8> bytes;

    StateBytes& raw (std::initializer_list<juce::uint8> more)
    {
        bytes.insert (bytes.end(), more.begin(), more.end());
        return *this;
    }

    StateBytes& repeat (juce::uint8 byte, size_t count)
    {
        bytes.insert (bytes.end(), count, byte);
        return *this;
    }

    StateBytes& text (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        return raw ({ 0x00 });
    }

    StateBytes& count (int n)
    {
        juce::MemoryOutputStream out;
        out.writeCompressedInt (n);
        auto* data = static_cast<const juce::uint8*> (out.getData());
        bytes.insert (bytes.end(), data, data + out.getDataSize());
        return *this;
    }

    StateBytes& trueValue()
    {
        return raw ({ 0x01, 0x01, 0x02 });
    }

    /** A text (0x05) or binary (0x08) value of size bytes of the given byte. */
    StateBytes& value (juce::uint8 marker, juce::uint8 byte, size_t size)
    {
        return count ((int) size + 1).raw ({ marker }).repeat (byte, size);
    }

    /** An array value claiming numClaimed elements, of which numVoids follow, as void. */
    StateBytes& voidArray (int numClaimed, int numVoids)
    {
        return raw ({ 0x01, 0x01, 0x07 }).count (numClaimed).repeat (0x00, (size_t) numVoids);
    }
};

/** Trees are the same when they are both invalid or serialise to the same bytes (which
    also compares the kinds of the values, unlike var's loose equality). */
void expectSameTree (const juce::ValueTree& expected, const juce::ValueTree& actual, const std::string& what)
{
    ASSERT_EQ (expected.isValid(), actual.isValid()) << what;

    if (expected.isValid())
    {
        EXPECT_EQ (toBytes (expected), toBytes (actual)) << what;
    }
}

juce::ValueTree makeTree (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties,
                          std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree tree (type);

    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);

    for (const auto& child : children)
        tree.appendChild (child, nullptr);

    return tree;
}

juce::ValueTree makeRichTree()
{
    juce::ValueTree root ("Root");
    root.setProperty ("int", 42, nullptr);
    root.setProperty ("negative", -7, nullptr);
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("true", true, nullptr);
    root.setProperty ("false", false, nullptr);
    root.setProperty ("double", 3.25, nullptr);
    root.setProperty ("string", juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f")), nullptr);
    root.setProperty ("empty", "", nullptr);
    root.setProperty ("binary", juce::var (juce::MemoryBlock ("\x01\x02\x00\x03", 4)), nullptr);

    juce::Array<juce::var> inner { 1, "two", 3.0 };
    juce::Array<juce::var> outer { juce::var (inner), juce::var(), false };
    root.setProperty ("array", outer, nullptr);

    juce::ValueTree child ("Child");
    child.setProperty ("id", "first", nullptr);
    juce::ValueTree grandchild ("Grandchild");
    grandchild.setProperty ("value", 0.5, nullptr);
    child.appendChild (grandchild, nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("Empty"), nullptr);

    return root;
}

juce::ValueTree makeStateLikeTree()
{
    juce::ValueTree root ("Morvane");
    root.setProperty ("Current_Selected_Preset", "Default", nullptr);
    root.setProperty ("Preset_Has_Been_Modified", false, nullptr);

    for (auto* id : { "drivetype", "highband", "lowband", "os", "postgain", "poweR power", "predrive" })
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", 0.125, nullptr);
        root.appendChild (param, nullptr);
    }

    return root;
}
} // namespace

TEST (StateTreeReader, MatchesJuceOnWellFormedTreesAndEveryTruncation)
{
    for (const auto& tree : { makeRichTree(), makeStateLikeTree(), juce::ValueTree ("Lonely") })
    {
        const auto bytes = toBytes (tree);

        expectSameTree (tree, readBounded (bytes), "whole " + tree.getType().toString().toStdString());

        for (size_t length = 0; length < bytes.size(); ++length)
        {
            const std::vector<juce::uint8> prefix (bytes.begin(), bytes.begin() + (long) length);
            const auto reference = readWithJuce (prefix);

            // Cut inside a character, the text is not UTF-8 any more.
            if (! reference.has_value())
                continue;

            expectSameTree (*reference, readBounded (prefix), "prefix of " + std::to_string (length));
        }
    }
}

TEST (StateTreeReader, MatchesJuceOnHandMadeOddities)
{
    struct Case
    {
        const char* name;
        std::vector<juce::uint8> bytes;
    };

    // Counts are compressed ints: 0x00 is 0, 0x01 n is n (up to 255), 0x81 n is -n.
    const Case cases[] = {
        { "empty", {} },
        { "empty type", { 0x00, 0x01, 0x02 } },
        { "type only", { 'T', 0x00 } },
        { "negative property count", { 'T', 0x00, 0x81, 0x01, 'a', 0x00, 0x01, 0x01, 0x02 } },
        { "empty name skips without value", { 'T', 0x00, 0x01, 0x02, 0x00, 'a', 0x00, 0x01, 0x01, 0x02, 0x00 } },
        { "duplicate names keep the last value", { 'T', 0x00, 0x01, 0x02, 'a', 0x00, 0x01, 0x01, 0x02, 'a', 0x00, 0x01, 0x01, 0x03, 0x00 } },
        { "unknown marker skips its bytes", { 'T', 0x00, 0x01, 0x02, 'a', 0x00, 0x01, 0x03, 0x63, 0x01, 0x02, 'b', 0x00, 0x01, 0x01, 0x02, 0x00 } },
        { "int with short length reads four bytes", { 'T', 0x00, 0x01, 0x01, 'a', 0x00, 0x01, 0x01, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00 } },
        { "zero-length value is void", { 'T', 0x00, 0x01, 0x01, 'a', 0x00, 0x00, 0x00 } },
        { "negative child count", { 'T', 0x00, 0x00, 0x81, 0x02, 'C', 0x00, 0x00, 0x00 } },
        { "invalid child ends the list", { 'T', 0x00, 0x00, 0x01, 0x03, 'C', 0x00, 0x00, 0x00, 0x00, 'D', 0x00, 0x00, 0x00 } },
        { "count byte above four", { 'T', 0x00, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01 } },
        { "trailing bytes ignored", { 'T', 0x00, 0x00, 0x00, 0xDE, 0xAD } },
        { "string value without terminator", { 'T', 0x00, 0x01, 0x01, 's', 0x00, 0x01, 0x05, 0x05, 'a', 'b', 'c' } },
        { "truncated array keeps its length", { 'T', 0x00, 0x01, 0x01, 'v', 0x00, 0x01, 0x05, 0x07, 0x01, 0x06, 0x01, 0x01, 0x02 } },
        { "empty binary", { 'T', 0x00, 0x01, 0x01, 'b', 0x00, 0x01, 0x01, 0x08, 0x00 } },
    };

    for (const auto& c : cases)
    {
        const auto reference = readWithJuce (c.bytes);
        ASSERT_TRUE (reference.has_value()) << c.name;
        expectSameTree (*reference, readBounded (c.bytes), c.name);
    }
}

// JUCE's own reader compares a repeated name's two values, which for empty binary
// values, alone or inside arrays, hands memcmp null pointers (the sanitizer build reports
// it); no comparison with it here, just the properties it would give.
TEST (StateTreeReader, RepeatedNamesWithEmptyBinaryValues)
{
    const std::vector<juce::uint8> bytes {
        'T', 0x00, 0x01, 0x05,
        'b', 0x00, 0x01, 0x01, 0x08,                    // empty binary
        'a', 0x00, 0x01, 0x04, 0x07, 0x01, 0x01, 0x01, 0x01, 0x08,  // [empty binary]
        'x', 0x00, 0x01, 0x01, 0x02,
        'b', 0x00, 0x01, 0x01, 0x08,
        'a', 0x00, 0x01, 0x04, 0x07, 0x01, 0x01, 0x01, 0x01, 0x08,
        0x00,
    };
    const auto tree = readBounded (bytes);

    // The first places, the last values.
    ASSERT_EQ (tree.getNumProperties(), 3);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "b");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "a");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "x");

    const auto* block = tree["b"].getBinaryData();
    ASSERT_NE (block, nullptr);
    EXPECT_TRUE (block->isEmpty());

    const auto* array = tree["a"].getArray();
    ASSERT_NE (array, nullptr);
    ASSERT_EQ (array->size(), 1);
    EXPECT_TRUE (array->getReference (0).isBinaryData());
}

TEST (StateTreeReader, MatchesJuceOnRandomMutations)
{
    juce::Random random (20240611);
    int compared = 0;

    for (const auto& tree : { makeRichTree(), makeStateLikeTree() })
    {
        const auto original = toBytes (tree);

        for (int trial = 0; trial < 4000; ++trial)
        {
            auto bytes = original;
            const auto edits = 1 + random.nextInt (4);

            for (int e = 0; e < edits && ! bytes.empty(); ++e)
            {
                const auto at = (size_t) random.nextInt ((int) bytes.size());

                switch (random.nextInt (4))
                {
                    case 0:  bytes[at] = (juce::uint8) random.nextInt (256); break;
                    case 1:  bytes[at] ^= (juce::uint8) (1 << random.nextInt (8)); break;
                    case 2:  bytes.erase (bytes.begin() + (long) at); break;
                    default: bytes.insert (bytes.begin() + (long) at, (juce::uint8) random.nextInt (256)); break;
                }
            }

            if (const auto reference = readWithJuce (bytes))
            {
                ++compared;
                expectSameTree (*reference, readBounded (bytes), "trial " + std::to_string (trial));
            }
        }
    }

    // Over half the mutations stay within what JUCE reads safely and in reasonable time
    // (most of the others put stray bytes into names, which are much of the data).
    EXPECT_GT (compared, 4000);
}

// Text that is not UTF-8, wherever it stands, reads with its stray bytes replaced, and
// the tree then saves and reads back to the same bytes.
TEST (StateTreeReader, ReplacesStrayBytesInText)
{
    const std::vector<juce::uint8> bytes {
        'T', 0xFB, 0x00,                                // type
        0x01, 0x02,
        'n', 0xC0, 0xAF, 0x00,                          // overlong name
        0x01, 0x01, 0x02,
        'v', 0x00,                                      // a five-byte lead that swallows the null
        0x01, 0x05, 0x05, '\n', 0xFB, 0x05, 'p',
        0x00,
    };

    const auto tree = readBounded (bytes);
    const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));

    EXPECT_EQ (tree.getType().toString(), "T" + replacement);
    EXPECT_TRUE (tree.hasProperty (juce::Identifier ("n" + replacement + replacement)));
    EXPECT_EQ (tree["v"].toString(), "\n" + replacement + "\x05p");
    EXPECT_EQ (toBytes (readBounded (toBytes (tree))), toBytes (tree));
}

TEST (StateTreeReader, StopsAtTheEndOfTheDataWhateverTheCounts)
{
    std::vector<juce::uint8> bytes { 'T', 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0x7F };
    bytes.resize (4096, 0);

    const auto tree = readBounded (bytes);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "T");
    EXPECT_EQ (tree.getNumProperties(), 0);
    EXPECT_EQ (tree.getNumChildren(), 0);
}

// JUCE pools names in one sorted array and finds properties by a linear search, so tens
// of thousands of names would take minutes to build and read; one read makes at most
// maxNames of them.
TEST (StateTreeReader, CapsTheNamesOfOneRead)
{
    // The root (one name) with maxNames distinct property names plus a repeat of the
    // first, then two children: the budget is spent before the first child.
    const int numNames = StateTreeReader::maxNames;
    StateBytes bytes;
    bytes.text ("T").count (numNames + 1);

    for (int i = 0; i < numNames; ++i)
        bytes.text ("p" + std::to_string (i)).trueValue();

    bytes.text ("p0").raw ({ 0x01, 0x01, 0x03 }); // false
    bytes.raw ({ 0x01, 0x02, 'C', 0x00, 0x00, 0x00, 'D', 0x00, 0x00, 0x00 });

    const auto tree = readBounded (bytes.bytes);

    EXPECT_EQ (tree.getNumProperties(), numNames - 1);
    EXPECT_EQ (tree["p0"], juce::var (false)); // a name already made still takes its value
    EXPECT_FALSE (tree.hasProperty ("p" + juce::String (numNames - 1)));
    EXPECT_EQ (tree.getNumChildren(), 0);
}

// The framework's reader negates -2^31 (84 00 00 00 80) as an int, which overflows; the
// project's own gives INT_MIN there and the framework's result for every other input.
TEST (StateTreeReader, ReadsCompressedIntsAsJuceDoes)
{
    const std::vector<juce::uint8> twoToThe31 { 0x00, 0x00, 0x00, 0x80 };
    const std::vector<std::vector<juce::uint8>> payloads {
        {}, { 0x01 }, { 0x2c, 0x01 }, { 0xff, 0xff, 0xff, 0x7f }, { 0xff, 0xff, 0xff, 0xff }, twoToThe31, { 0x01, 0x02, 0x03, 0x04, 0x05 },
    };

    for (int sizeByte = 0; sizeByte < 256; ++sizeByte)
    {
        for (const auto& payload : payloads)
        {
            std::vector<juce::uint8> bytes { (juce::uint8) sizeByte };
            bytes.insert (bytes.end(), payload.begin(), payload.end());
            juce::MemoryInputStream ours (bytes.data(), bytes.size(), false), juces (bytes.data(), bytes.size(), false);
            const auto what = "size byte " + std::to_string (sizeByte) + ", " + std::to_string (payload.size()) + " bytes";

            if (sizeByte == 0x84 && payload == twoToThe31)
            {
                EXPECT_EQ (StateTreeReader::readCompressedInt (ours), INT_MIN);
                EXPECT_EQ (ours.getPosition(), 5);
                continue;
            }

            EXPECT_EQ (StateTreeReader::readCompressedInt (ours), juces.readCompressedInt()) << what;
            EXPECT_EQ (ours.getPosition(), juces.getPosition()) << what;
        }
    }
}

// Wherever a count or a length stands, -2^31 reads as any negative one does (run under
// the sanitizers: the framework's reading of it is undefined behaviour).
TEST (StateTreeReader, ReadsMinusTwoToThe31AsAnyNegativeCount)
{
    using Count = std::initializer_list<juce::uint8>;

    const struct
    {
        const char* place;
        StateBytes (*make) (Count);
    } places[] = {
        { "property count", [] (Count c) { return StateBytes().text ("T").raw (c).text ("a").trueValue().count (0); } },
        { "child count", [] (Count c) { return StateBytes().text ("T").count (0).raw (c).text ("C").count (0).count (0); } },
        { "value length", [] (Count c) { return StateBytes().text ("T").count (2).text ("a").raw (c).text ("b").trueValue().count (0); } },
        { "array count", [] (Count c) { return StateBytes().text ("T").count (2).text ("a").raw ({ 0x01, 0x01, 0x07 }).raw (c)
                                                   .text ("b").trueValue().count (0); } },
    };

    for (const auto& p : places)
    {
        const auto reference = readWithJuce (p.make ({ 0x81, 0x01 }).bytes);
        ASSERT_TRUE (reference.has_value()) << p.place;
        expectSameTree (*reference, readBounded (p.make ({ 0x84, 0x00, 0x00, 0x00, 0x80 }).bytes), p.place);
    }
}

// Once a budget is spent, the property it ran out in goes with everything after it; a
// child keeps what it completed. Without the budgets, a byte could become a 16-byte
// value and a stray byte three bytes of text, and a restored tree is saved whole again.
TEST (StateTreeReader, EndsWhereTheBudgetsRunOut)
{
    constexpr auto maxValues = StateTreeReader::maxValues;
    constexpr auto maxBytes = StateTreeReader::maxBytes;
    constexpr juce::uint8 text = 0x05, binary = 0x08;
    const juce::var yes (true);

    const auto voids = [] (int n)
    {
        juce::Array<juce::var> elements;
        elements.resize (n);
        return juce::var (elements);
    };

    const struct
    {
        const char* name;
        StateBytes bytes;
        juce::ValueTree expected;
    } cases[] = {
        { "an array spends the last value",
          StateBytes().text ("T").count (2).text ("first").trueValue().text ("a").voidArray (maxValues - 2, maxValues - 2).count (0),
          makeTree ("T", { { "first", yes }, { "a", voids (maxValues - 2) } }) },
        { "one element more",
          StateBytes().text ("T").count (3).text ("first").trueValue().text ("a").voidArray (maxValues - 1, maxValues - 1)
                      .text ("last").trueValue().count (1).text ("C").count (0).count (0),
          makeTree ("T", { { "first", yes } }) },
        { "voids past the end",
          StateBytes().text ("T").count (3).text ("first").trueValue().text ("b").value (binary, 0x00, (size_t) maxValues)
                      .text ("a").voidArray (0x7fffffff, 0),
          makeTree ("T", { { "first", yes }, { "b", juce::MemoryBlock ((size_t) maxValues, true) } }) },
        { "names without values",
          StateBytes().text ("T").count (maxValues + 1).repeat (0x00, (size_t) maxValues).text ("x").trueValue().count (0),
          makeTree ("T", {}) },
        // "T" and "t" take two of the bytes.
        { "a text spends the last byte",
          StateBytes().text ("T").count (1).text ("t").value (text, 'a', maxBytes - 2).count (0),
          makeTree ("T", { { "t", juce::String::repeatedString ("a", (int) maxBytes - 2) } }) },
        // "T", "first" and "t" take seven.
        { "one byte more",
          StateBytes().text ("T").count (3).text ("first").trueValue().text ("t").value (text, 'a', maxBytes - 6)
                      .text ("last").trueValue().count (0),
          makeTree ("T", { { "first", yes } }) },
        { "a binary value",
          StateBytes().text ("T").count (2).text ("b").value (binary, 0x00, maxBytes).text ("x").trueValue().count (0),
          makeTree ("T", {}) },
        { "a type",
          StateBytes().repeat ('T', maxBytes + 1).raw ({ 0x00, 0x00, 0x00 }),
          juce::ValueTree() },
        { "a child keeps what it completed",
          StateBytes().text ("T").count (0).count (2)
                      .text ("C").count (2).text ("x").trueValue().text ("a").voidArray (maxValues, maxValues).count (0)
                      .text ("D").count (0).count (0),
          makeTree ("T", {}, { makeTree ("C", { { "x", yes } }) }) },
    };

    for (const auto& c : cases)
        expectSameTree (c.expected, readBounded (c.bytes.bytes), c.name);
}

TEST (StateTreeReader, CapsTheNestingDepth)
{
    std::vector<juce::uint8> bytes;

    for (int level = 0; level < 1000; ++level)
        bytes.insert (bytes.end(), { 'n', 0x00, 0x00, 0x01, 0x01 });

    auto tree = readBounded (bytes);
    int depth = 0;

    while (tree.getNumChildren() > 0)
    {
        tree = tree.getChild (0);
        ++depth;
    }

    EXPECT_EQ (depth, StateTreeReader::maxDepth);
}

// The measure of a tree as saved spends what reading its bytes spends: a tree at one of
// the budgets reads back whole, and one a single name, value or byte over it does not.
TEST (StateTreeReader, MeasuresWhatReadingASavedTreeSpends)
{
    const auto withNames = [] (int extra)
    {
        juce::ValueTree tree ("T");

        for (int i = 0; i < StateTreeReader::maxNames - 1 + extra; ++i)
            tree.setProperty ("p" + juce::String (i), i, nullptr);

        return tree;
    };

    const auto withValues = [] (int extra)
    {
        juce::Array<juce::var> elements;
        elements.resize (StateTreeReader::maxValues - 1 + extra);
        return makeTree ("T", { { "a", elements } });
    };

    // "TT" and "t" take three bytes and the text's terminator one; "é" is two.
    const auto withBytes = [] (int extra)
    {
        const auto text = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), (int) (StateTreeReader::maxBytes - 4) / 2 + extra);
        return makeTree ("TT", { { "t", text } });
    };

    for (const auto& [what, make] : { std::pair<const char*, std::function<juce::ValueTree (int)>> { "names", withNames },
                                      { "values", withValues },
                                      { "bytes", withBytes } })
    {
        for (const auto extra : { 0, 1 })
        {
            const auto tree = make (extra);
            const auto bytes = toBytes (tree);
            const auto readsBackWhole = toBytes (readBounded (bytes)) == bytes;

            EXPECT_EQ (StateTreeReader::savedFormFitsWithin (tree, 1.0), extra == 0) << what << " + " << extra;
            EXPECT_EQ (readsBackWhole, extra == 0) << what << " + " << extra;
        }
    }
}
