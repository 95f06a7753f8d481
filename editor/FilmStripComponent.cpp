/*
 * Draws one frame of a vertical film strip chosen from a shared atomic value. paint reads the
 * value and maps it to a frame with nearest-even rounding. It then scales that frame's slice over
 * the whole component. timerCallback only asks for a repaint, so the timer's rate sets how often
 * the value is followed.
 */
#include "FilmStripComponent.h"

#include "editor/FilmStripFrame.h"

FilmStripComponent::FilmStripComponent (std::atomic<float>& value, float opacityToUse)
    : sourceValue (value),
      opacity (opacityToUse)
{
}

FilmStripComponent::~FilmStripComponent() = default;

int FilmStripComponent::frameForValue (float value, int frames) noexcept
{
    // Multiplied in float, the value's own precision; widening the product is exact.
    return FilmStripFrame::pick ((double) ((float) (frames - 1) * value), frames - 1,
                                 FilmStripFrame::Rounding::nearestEven);
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    g.setOpacity (opacity);

    const auto value = sourceValue.load();

    if (numFrames <= 0 || ! filmStrip.isValid())
        return;

    const auto frame = frameForValue (value, numFrames);
    // Integer division: rows left over when the height is not a multiple of numFrames are never
    // drawn.
    const auto frameHeight = filmStrip.getHeight() / numFrames;

    g.drawImage (filmStrip,
                 0, 0, getWidth(), getHeight(),
                 0, frame * frameHeight, filmStrip.getWidth(), frameHeight,
                 false);
}

void FilmStripComponent::timerCallback()
{
    repaint();
}
