#include "CustomLookAndFeel2.h"

#include "editor/FilmStripKnob.h"

#include <EmbeddedResources.h>

CustomLookAndFeel2::CustomLookAndFeel2()
    : knobStrip (juce::ImageCache::getFromMemory (EmbeddedResources::lowBandKnobStrip, EmbeddedResources::lowBandKnobStripSize))
{
}

CustomLookAndFeel2::~CustomLookAndFeel2() = default;

void CustomLookAndFeel2::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                           juce::Slider& slider)
{
    FilmStripKnob::draw (g, knobStrip, x, y, slider, frameSize, lastFrame, destinationSize);
}
