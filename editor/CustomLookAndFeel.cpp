#include "CustomLookAndFeel.h"

#include "editor/FilmStripKnob.h"

#include <EmbeddedResources.h>

CustomLookAndFeel::CustomLookAndFeel()
    : knobStrip (juce::ImageCache::getFromMemory (EmbeddedResources::highBandKnobStrip, EmbeddedResources::highBandKnobStripSize))
{
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                          juce::Slider& slider)
{
    FilmStripKnob::draw (g, knobStrip, x, y, slider, frameSize, lastFrame, destinationSize);
}
