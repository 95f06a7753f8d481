#include "CustomLookAndFeel3.h"

#include "editor/FilmStripKnob.h"

#include <EmbeddedResources.h>

CustomLookAndFeel3::CustomLookAndFeel3()
    : knobStrip (juce::ImageCache::getFromMemory (EmbeddedResources::postGainKnobStrip, EmbeddedResources::postGainKnobStripSize))
{
}

CustomLookAndFeel3::~CustomLookAndFeel3() = default;

void CustomLookAndFeel3::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                           juce::Slider& slider)
{
    FilmStripKnob::draw (g, knobStrip, x, y, slider, frameSize, lastFrame, destinationSize);
}
