#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** Shows one frame of a vertical film strip, picked by a value in 0..1 that another
    object owns and may write from any thread.

    The owner assigns filmStrip and numFrames, starts the timer if the component should
    follow its value, and gives it bounds. Until both the strip and a frame count are
    set, nothing is drawn. Message thread only; the value is read with one atomic load
    per paint and must outlive the component.
*/
class FilmStripComponent : public juce::Component,
                           public juce::Timer
{
public:
    FilmStripComponent (std::atomic<float>& value, float opacity);
    ~FilmStripComponent() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Frame shown for a value: the nearest frame with halves going to the even one,
        limited to the strip (NaN shows frame 0). */
    static int frameForValue (float value, int numFrames) noexcept;

    std::atomic<float>& sourceValue;
    juce::Image filmStrip;
    int numFrames = 0;
    float opacity;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
