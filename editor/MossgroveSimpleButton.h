#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A momentary push button drawn from a two-state strip: the upper half of buttonStrip
    while up, the lower half while held down, scaled into the upper half of the button.

    The owner assigns buttonStrip before showing the button (assigning does not repaint)
    and sets onClick. Message thread only.
*/
class MossgroveSimpleButton : public juce::Button
{
public:
    explicit MossgroveSimpleButton (const juce::String& name);
    ~MossgroveSimpleButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image buttonStrip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MossgroveSimpleButton)
};
