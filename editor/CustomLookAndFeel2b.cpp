#include "CustomLookAndFeel2b.h"

#include "editor/FilmStripKnob.h"

#include <EmbeddedResources.h>

CustomLookAndFeel2b::CustomLookAndFeel2b()
    : knobStrip (juce::ImageCache::getFromMemory (EmbeddedResources::preDriveKnobStrip, EmbeddedResources::preDriveKnobStripSize))
{
}

CustomLookAndFeel2b::~CustomLookAndFeel2b() = default;

void CustomLookAndFeel2b::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                            juce::Slider& slider)
{
    FilmStripKnob::draw (g, knobStrip, x, y, slider, frameSize, lastFrame, destinationSize);
}
