#pragma once

#include <BinaryData.h>

/** The embedded files under the names the code uses: for each, a pointer to its first
    byte and its size in bytes. The references bind at compile time, so they are safe to
    use from any static initialiser. */
namespace EmbeddedResources
{
#define MORVANE_EMBEDDED_RESOURCE(name, binaryName)                  \
    inline const char* const& name = BinaryData::binaryName;        \
    constexpr int name##Size = BinaryData::binaryName##Size;

// Impulse responses (one line per file).

// Drive-model weights.

// Pictures and font.

#undef MORVANE_EMBEDDED_RESOURCE
} // namespace EmbeddedResources
