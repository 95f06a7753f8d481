#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

namespace morvane::fuzz
{
/** Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. JUCE accepts
    some of these (CharPointer_UTF8::isValidString), yet re-decodes them differently at
    each save and restore. */
inline bool isStrictUtf8 (const juce::String& text)
{
    const auto* p = reinterpret_cast<const uint8_t*> (text.toRawUTF8());

    while (*p != 0)
    {
        const auto c = *p++;
        int continuation = 0;
        uint8_t low = 0x80, high = 0xbf;

        if (c < 0x80)
            continue;

        if (c >= 0xc2 && c <= 0xdf)
            continuation = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            continuation = 2;
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            continuation = 3;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        for (int i = 0; i < continuation; ++i, ++p)
        {
            if (*p < (i == 0 ? low : 0x80) || *p > (i == 0 ? high : 0xbf))
                return false;
        }
    }

    return true;
}

/** Whether any type, property name or text value in the tree is not strict UTF-8.
    Such text changes a little at every save and restore, so the byte-for-byte round
    trip only holds for trees without it. */
inline bool hasInvalidText (const juce::ValueTree& tree)
{
    if (! isStrictUtf8 (tree.getType().toString()))
        return true;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);

        if (! isStrictUtf8 (name.toString()) || (tree[name].isString() && ! isStrictUtf8 (tree[name].toString())))
            return true;
    }

    for (const auto& child : tree)
        if (hasInvalidText (child))
            return true;

    return false;
}
} // namespace morvane::fuzz
