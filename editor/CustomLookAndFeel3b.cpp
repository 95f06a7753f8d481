/*
 * Hands the film-strip base the embedded drive-type switch strip, decoded through JUCE's image
 * cache.
 */
#include "CustomLookAndFeel3b.h"

#include <EmbeddedResources.h>

CustomLookAndFeel3b::CustomLookAndFeel3b()
    : FilmStripKnobLookAndFeel (juce::ImageCache::getFromMemory (EmbeddedResources::driveTypeSwitchStrip, EmbeddedResources::driveTypeSwitchStripSize))
{
}
