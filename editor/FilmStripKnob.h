#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The drawing rule the film-strip knob look-and-feels share: a rotary slider shown as
    one square frame of a vertical strip, picked linearly from the slider's value.

    Free functions rather than a base class, so each knob look-and-feel stays a plain
    juce::LookAndFeel_V4 with its own strip and constants. Message thread only.
*/
namespace FilmStripKnob
{
/** Frame for a value in [rangeStart, rangeEnd]: the ceiling of the proportion times the
    last frame index, so any value above the start shows frame 1 or later, unless it is
    only float noise (under 1e-4 of a frame) past a frame. Limited to the strip, for a
    range of zero width; NaN shows frame 0. */
int frameFor (double value, double rangeStart, double rangeEnd, int lastFrame) noexcept;

/** Draws the frame the slider's value selects from a strip of frameSize × frameSize
    frames into a destSize × destSize square at (x, y). An invalid strip draws nothing
    and leaves the slider untouched. */
void draw (juce::Graphics& g, const juce::Image& strip, int x, int y, juce::Slider& slider,
           int frameSize, int lastFrame, int destSize);
} // namespace FilmStripKnob

/** The base of the knob look-and-feels: each derived class loads its own strip in its
    constructor, the sizes are fixed here. Everything but rotary sliders keeps the
    framework's look. Owners detach their components before destroying it. */
template <int FrameSize, int LastFrame, int DestinationSize>
class FilmStripKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int frameSize = FrameSize;
    static constexpr int lastFrame = LastFrame;
    static constexpr int destinationSize = DestinationSize;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                           juce::Slider& slider) override
    {
        FilmStripKnob::draw (g, knobStrip, x, y, slider, frameSize, lastFrame, destinationSize);
    }

    juce::Image knobStrip;

protected:
    explicit FilmStripKnobLookAndFeel (juce::Image strip) : knobStrip (std::move (strip)) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnobLookAndFeel)
};
