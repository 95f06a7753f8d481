#include "Mosstogglebutton.h"

Mosstogglebutton::Mosstogglebutton (const juce::String& name)
    : juce::ToggleButton (name)
{
}

Mosstogglebutton::~Mosstogglebutton() = default;

void Mosstogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto width = buttonStrip.getWidth();
    const auto half = buttonStrip.getHeight() / 2;

    // Only the toggle state picks the picture, so pressing never shows a state it is not in.
    g.drawImage (buttonStrip,
                 0, 0, width, half,
                 0, getToggleState() ? half : 0, width, half,
                 false);
}
