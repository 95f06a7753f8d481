#include "CustomLookAndFeel3b.h"

#include "editor/FilmStripKnob.h"

#include <EmbeddedResources.h>

CustomLookAndFeel3b::CustomLookAndFeel3b()
    : knobStrip (juce::ImageCache::getFromMemory (EmbeddedResources::driveTypeSwitchStrip, EmbeddedResources::driveTypeSwitchStripSize))
{
}

CustomLookAndFeel3b::~CustomLookAndFeel3b() = default;

void CustomLookAndFeel3b::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                            juce::Slider& slider)
{
    FilmStripKnob::draw (g, knobStrip, x, y, slider, frameSize, lastFrame, destinationSize);
}
