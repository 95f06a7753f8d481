#pragma once

#include <cstddef>

/** The VST3 client's own tree behind the processor's bytes in a host's state blob (type
    "JUCEPrivateData", a bool "Bypass"), as the client reads it back.

    The client is the framework's, patched in the build (cmake/MorvaneJucePatches.cmake)
    to call this instead of juce::ValueTree::readFromData, which trusts every count in a
    blob that may be damaged: here the tree is read with StateTreeReader's bounds.

    Message thread; allocates.
*/
namespace ClientPrivateState
{
/** The stored "Bypass" in juce::var's bool conversion; false when the tree or the
    property is missing. */
bool readBypass (const void* data, size_t numBytes);
} // namespace ClientPrivateState
