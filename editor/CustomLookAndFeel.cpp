/*
 * Hands the film-strip base the embedded high-band knob strip, decoded through JUCE's image cache.
 */
#include "CustomLookAndFeel.h"

#include <EmbeddedResources.h>

CustomLookAndFeel::CustomLookAndFeel()
    : FilmStripKnobLookAndFeel (juce::ImageCache::getFromMemory (EmbeddedResources::highBandKnobStrip, EmbeddedResources::highBandKnobStripSize))
{
}
