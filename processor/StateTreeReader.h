#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads a juce::ValueTree from the framework's binary value-tree stream form with the
    results of juce::ValueTree::readFromStream, but in time and memory bounded by the
    size of the data.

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
    child ends its parent's list. Text that is not UTF-8 (types, names, text values) has its stray bytes
    replaced by U+FFFD: JUCE would build strings from it that read past their own
    buffers.

    Any thread; allocates.
*/
class StateTreeReader
{
public:
    static constexpr int maxDepth = 64;
    static constexpr int maxNames = 4096;

    /** An invalid tree when the first string (the root's type) is empty, as for JUCE. */
    static juce::ValueTree read (const void* data, size_t numBytes);

private:
    explicit StateTreeReader (juce::MemoryInputStream& stream);

    juce::ValueTree readTree (int depth);
    juce::var readVar (int depth);
    juce::String readText();
    bool spendName();

    juce::MemoryInputStream& input;
    juce::int64 voidsLeft;
    int namesLeft;
};
