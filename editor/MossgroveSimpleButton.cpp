#include "MossgroveSimpleButton.h"

MossgroveSimpleButton::MossgroveSimpleButton (const juce::String& name)
    : juce::Button (name)
{
}

MossgroveSimpleButton::~MossgroveSimpleButton() = default;

void MossgroveSimpleButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto half = buttonStrip.getHeight() / 2;

    // Hovering has no picture of its own; only pressing changes the look.
    g.drawImage (buttonStrip,
                 0, 0, getWidth(), getHeight() / 2,
                 0, shouldDrawButtonAsDown ? half : 0, buttonStrip.getWidth(), half,
                 false);
}
