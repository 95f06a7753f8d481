#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An on/off switch drawn from a two-state strip: the upper half of buttonStrip while
    the toggle state is off, the lower half while it is on, drawn at the strip's own size
    from the button's top-left corner (the button clips what does not fit).

    Every click toggles the state (juce::ToggleButton); the owner binds it to a parameter
    and assigns buttonStrip before showing it. Message thread only.
*/
class Mosstogglebutton : public juce::ToggleButton
{
public:
    explicit Mosstogglebutton (const juce::String& name);
    ~Mosstogglebutton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image buttonStrip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mosstogglebutton)
};
