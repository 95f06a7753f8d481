#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads a juce::ValueTree from the framework's binary value-tree stream form with the
    results of juce::ValueTree::readFromStream, but in time and memory bounded by
    budgets far above what the plug-in's own state needs, whatever the size of the data.

    JUCE's reader trusts the counts in the bytes and yields empty reads past the end, so
    damaged state with a count near 2^31 loops for tens of seconds (or asks for
    gigabytes) inside the host's restore call. Here the loops also end with the data:
    - properties: past the end, names read empty and are skipped, so stopping there
      gives the same tree;
    - children: past the end, a child is invalid and ends the list, so likewise;
    - var arrays: past the end JUCE appends void elements up to the count; so does this
      reader, but never more in total than the data has bytes (a truncated array keeps
      its length, an absurd count does not);
    - binary values allocate only what the data can still fill.
    Nesting (children and var arrays) deeper than maxDepth ends the list being read,
    which keeps the recursion off the end of the stack. One read makes at most maxNames
    names (tree types and distinct property names): JUCE pools names in one sorted array
    and finds a property by a linear search, so tens of thousands of names take seconds
    to build and to read. Past that, new property names are read and dropped and a
    child ends its parent's list. Text that is not UTF-8 (types, names, text values)
    has its stray bytes replaced by U+FFFD: JUCE would build strings from it that read
    past their own buffers.

    Within the data, one byte can still become a 16-byte value or three bytes of text,
    and a restored tree is saved again whole. So one read also spends at most maxValues
    values (properties, named or not, and array elements, voids included) and maxBytes
    bytes of text and binary data as stored (types, names, text and binary values). The
    read ends at the first of them that these budgets cannot pay for: the property it
    stands in is dropped with everything after it, a type makes its tree invalid, as an
    empty one does, and every tree keeps the properties and children it completed.

    Any thread; allocates.
*/
class StateTreeReader
{
public:
    static constexpr int maxDepth = 64;
    static constexpr int maxNames = 4096;
    static constexpr int maxValues = 1 << 16;
    static constexpr size_t maxBytes = 1 << 20;

    /** An invalid tree when the first string (the root's type) is empty, as for JUCE. */
    static juce::ValueTree read (const void* data, size_t numBytes);

    /** Whether reading the tree's saved form (juce::ValueTree::writeToStream) spends at
        most the fraction of each budget: the tree's content as it will be written, text
        by its UTF-8 bytes. Stops looking once it does not. */
    static bool savedFormFitsWithin (const juce::ValueTree& tree, double fraction);

    /** juce::InputStream::readCompressedInt, for every count and length in the data:
        the same result for every input, except that the bytes 84 00 00 00 80, -2^31,
        read as INT_MIN where JUCE's negation of an int overflows. */
    static int readCompressedInt (juce::InputStream& input);

private:
    explicit StateTreeReader (juce::MemoryInputStream& stream);

    juce::ValueTree readTree (int depth);
    juce::var readVar (int depth);
    juce::String readText();
    bool spendName();
    bool spend (int values, size_t bytes);

    juce::MemoryInputStream& input;
    juce::int64 voidsLeft;
    int namesLeft, valuesLeft;
    size_t bytesLeft;
    bool outOfBudget = false;
};
