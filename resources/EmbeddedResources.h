#pragma once

#include <BinaryData.h>

#include <array>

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

/** One embedded impulse response, with its name here. */
struct BandResponse
{
    const char* name;
    const char* data;
    int size;
};

#define MORVANE_BAND_RESPONSE(name) BandResponse { #name, name, name##Size }

/** The low band's files in the order the processor adds them: index k holds the response
    at band value k / 10, the neutral impulse at 5. */
inline const std::array<BandResponse, 11>& lowBandResponses()
{
    static const std::array<BandResponse, 11> responses { {
        MORVANE_BAND_RESPONSE (lowBandImpulse00), MORVANE_BAND_RESPONSE (lowBandImpulse01),
        MORVANE_BAND_RESPONSE (lowBandImpulse02), MORVANE_BAND_RESPONSE (lowBandImpulse03),
        MORVANE_BAND_RESPONSE (lowBandImpulse04), MORVANE_BAND_RESPONSE (neutralImpulse),
        MORVANE_BAND_RESPONSE (lowBandImpulse06), MORVANE_BAND_RESPONSE (lowBandImpulse07),
        MORVANE_BAND_RESPONSE (lowBandImpulse08), MORVANE_BAND_RESPONSE (lowBandImpulse09),
        MORVANE_BAND_RESPONSE (lowBandImpulse10),
    } };
    return responses;
}

/** The high band's files, in the same order. */
inline const std::array<BandResponse, 11>& highBandResponses()
{
    static const std::array<BandResponse, 11> responses { {
        MORVANE_BAND_RESPONSE (highBandImpulse00), MORVANE_BAND_RESPONSE (highBandImpulse01),
        MORVANE_BAND_RESPONSE (highBandImpulse02), MORVANE_BAND_RESPONSE (highBandImpulse03),
        MORVANE_BAND_RESPONSE (highBandImpulse04), MORVANE_BAND_RESPONSE (neutralImpulse),
        MORVANE_BAND_RESPONSE (highBandImpulse06), MORVANE_BAND_RESPONSE (highBandImpulse07),
        MORVANE_BAND_RESPONSE (highBandImpulse08), MORVANE_BAND_RESPONSE (highBandImpulse09),
        MORVANE_BAND_RESPONSE (highBandImpulse10),
    } };
    return responses;
}

#undef MORVANE_BAND_RESPONSE
} // namespace EmbeddedResources
