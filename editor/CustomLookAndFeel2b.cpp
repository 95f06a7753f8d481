/*
 * Hands the film-strip base the embedded pre-drive knob strip, decoded through JUCE's image cache.
 */
#include "CustomLookAndFeel2b.h"

#include <EmbeddedResources.h>

CustomLookAndFeel2b::CustomLookAndFeel2b()
    : FilmStripKnobLookAndFeel (juce::ImageCache::getFromMemory (EmbeddedResources::preDriveKnobStrip, EmbeddedResources::preDriveKnobStripSize))
{
}
