#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the HighBand knob as one frame of its embedded film strip
    (180 × 180 frames, 129 of them), scaled into 147 × 147 at the slider's top-left.

    Loads its own strip at construction. Everything but rotary sliders keeps the
    framework's look. Owners detach their components before destroying it. Message
    thread only.
*/
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;

    static constexpr int frameSize = 180;
    static constexpr int lastFrame = 128;
    static constexpr int destinationSize = 147;

    juce::Image knobStrip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
