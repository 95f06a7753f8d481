#include "FilmStripComponent.h"

FilmStripComponent::FilmStripComponent (std::atomic<float>& value, float opacityToUse)
    : sourceValue (value),
      opacity (opacityToUse)
{
}

FilmStripComponent::~FilmStripComponent() = default;

int FilmStripComponent::frameForValue (float value, int frames) noexcept
{
    // roundToInt rounds in the FPU's default mode, so an exact half lands on the even frame.
    return juce::jlimit (0, frames - 1, juce::roundToInt ((float) (frames - 1) * value));
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    g.setOpacity (opacity);

    const auto value = sourceValue.load();

    if (numFrames <= 0 || ! filmStrip.isValid())
        return;

    const auto frame = frameForValue (value, numFrames);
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
