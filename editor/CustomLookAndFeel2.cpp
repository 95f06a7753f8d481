/*
 * Hands the film-strip base the embedded low-band knob strip, decoded through JUCE's image cache.
 */
#include "CustomLookAndFeel2.h"

#include <EmbeddedResources.h>

CustomLookAndFeel2::CustomLookAndFeel2()
    : FilmStripKnobLookAndFeel (juce::ImageCache::getFromMemory (EmbeddedResources::lowBandKnobStrip, EmbeddedResources::lowBandKnobStripSize))
{
}
