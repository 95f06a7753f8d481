#include "editor/FilmStripKnob.h"

#include "editor/FilmStripFrame.h"

namespace FilmStripKnob
{
int frameFor (double value, double rangeStart, double rangeEnd, int lastFrame) noexcept
{
    // Linear on purpose: the slider's skew and the framework's proportional position play no part.
    const auto proportion = (value - rangeStart) / (rangeEnd - rangeStart);
    return FilmStripFrame::pick (proportion * lastFrame, lastFrame, FilmStripFrame::Rounding::up);
}

void draw (juce::Graphics& g, const juce::Image& strip, int x, int y, juce::Slider& slider,
           int frameSize, int lastFrame, int destSize)
{
    if (! strip.isValid())
        return;

    const auto frame = frameFor (slider.getValue(), slider.getMinimum(), slider.getMaximum(), lastFrame);

    // The destination is fixed: it does not follow the slider's own size.
    g.drawImage (strip,
                 x, y, destSize, destSize,
                 0, frame * frameSize, frameSize, frameSize,
                 false);
}
} // namespace FilmStripKnob
