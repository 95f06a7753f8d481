#pragma once

#include <cstddef>

/** The VST3 client's own tree behind the processor's bytes in a host's state blob (type
    "JUCEPrivateData", a bool "Bypass"), as the client reads it back.

    The client is the framework's, patched in the build (cmake/MorvaneJucePatches.cmake)
    to call this instead of juce::ValueTree::readFromData, which trusts every count and
    every byte of text in a blob that may be damaged. This reads it with
    StateTreeReader's bounds and converts the stored value as juce::var's bool
    conversion does, without its int overflow on long negative text.

    Message thread; allocates.
*/
namespace ClientPrivateState
{
/** The stored "Bypass" flag; false when the tree or the property is missing. */
bool readBypass (const void* data, size_t numBytes);
} // namespace ClientPrivateState
