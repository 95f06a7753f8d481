/*
 * Hands the film-strip base the embedded post-gain knob strip, decoded through JUCE's image cache.
 */
#include "CustomLookAndFeel3.h"

#include <EmbeddedResources.h>

CustomLookAndFeel3::CustomLookAndFeel3()
    : FilmStripKnobLookAndFeel (juce::ImageCache::getFromMemory (EmbeddedResources::postGainKnobStrip, EmbeddedResources::postGainKnobStripSize))
{
}
