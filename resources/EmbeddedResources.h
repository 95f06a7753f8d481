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
MORVANE_EMBEDDED_RESOURCE (lowBandImpulse00, lowBandImpulse00_wav)
MORVANE_EMBEDDED_RESOURCE (lowBandImpulse01, lowBandImpulse01_wav)
MORVANE_EMBEDDED_RESOURCE (lowBandImpulse02, lowBandImpulse02_wav)
MORVANE_EMBEDDED_RESOURCE (lowBandImpulse03, lowBandImpulse03_wav)
MORVANE_EMBEDDED_RESOURCE (lowBandImpulse04, lowBandImpulse04_wav)
MORVANE_EMBEDDED_RESOURCE (lowBandImpulse06, lowBandImpulse06_wav)
MORVANE_EMBEDDED_RESOURCE (lowBandImpulse07, lowBandImpulse07_wav)
MORVANE_EMBEDDED_RESOURCE (lowBandImpulse08, lowBandImpulse08_wav)
MORVANE_EMBEDDED_RESOURCE (lowBandImpulse09, lowBandImpulse09_wav)
MORVANE_EMBEDDED_RESOURCE (lowBandImpulse10, lowBandImpulse10_wav)
MORVANE_EMBEDDED_RESOURCE (highBandImpulse00, highBandImpulse00_wav)
MORVANE_EMBEDDED_RESOURCE (highBandImpulse01, highBandImpulse01_wav)
MORVANE_EMBEDDED_RESOURCE (highBandImpulse02, highBandImpulse02_wav)
MORVANE_EMBEDDED_RESOURCE (highBandImpulse03, highBandImpulse03_wav)
MORVANE_EMBEDDED_RESOURCE (highBandImpulse04, highBandImpulse04_wav)
MORVANE_EMBEDDED_RESOURCE (highBandImpulse06, highBandImpulse06_wav)
MORVANE_EMBEDDED_RESOURCE (highBandImpulse07, highBandImpulse07_wav)
MORVANE_EMBEDDED_RESOURCE (highBandImpulse08, highBandImpulse08_wav)
MORVANE_EMBEDDED_RESOURCE (highBandImpulse09, highBandImpulse09_wav)
MORVANE_EMBEDDED_RESOURCE (highBandImpulse10, highBandImpulse10_wav)
MORVANE_EMBEDDED_RESOURCE (neutralImpulse, neutralImpulse_wav)

// Drive-model weights.
MORVANE_EMBEDDED_RESOURCE (driveModelJson, driveModel_json)

// Pictures and font.
MORVANE_EMBEDDED_RESOURCE (backgroundImage, backgroundImage_png)
MORVANE_EMBEDDED_RESOURCE (highBandKnobStrip, highBandKnobStrip_png)
MORVANE_EMBEDDED_RESOURCE (lowBandKnobStrip, lowBandKnobStrip_png)
MORVANE_EMBEDDED_RESOURCE (preDriveKnobStrip, preDriveKnobStrip_png)
MORVANE_EMBEDDED_RESOURCE (postGainKnobStrip, postGainKnobStrip_png)
MORVANE_EMBEDDED_RESOURCE (driveTypeSwitchStrip, driveTypeSwitchStrip_png)
MORVANE_EMBEDDED_RESOURCE (lampFilmStrip, lampFilmStrip_png)
MORVANE_EMBEDDED_RESOURCE (powerSwitchStrip, powerSwitchStrip_png)
MORVANE_EMBEDDED_RESOURCE (saveButtonStrip, saveButtonStrip_png)
MORVANE_EMBEDDED_RESOURCE (deleteButtonStrip, deleteButtonStrip_png)
MORVANE_EMBEDDED_RESOURCE (previousButtonStrip, previousButtonStrip_png)
MORVANE_EMBEDDED_RESOURCE (nextButtonStrip, nextButtonStrip_png)
MORVANE_EMBEDDED_RESOURCE (panelFont, DejaVuSansCondensedBold_ttf)

#undef MORVANE_EMBEDDED_RESOURCE
} // namespace EmbeddedResources
