#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the PreDrive knob as one frame of its embedded film strip
    (90 × 90 frames, 129 of them), scaled into 73 × 73 at the slider's top-left.

    Loads its own strip at construction. Everything but rotary sliders keeps the
    framework's look. Owners detach their components before destroying it. Message
    thread only.
*/
class CustomLookAndFeel2b : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel2b();
    ~CustomLookAndFeel2b() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;

    static constexpr int frameSize = 90;
    static constexpr int lastFrame = 128;
    static constexpr int destinationSize = 73;

    juce::Image knobStrip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2b)
};
