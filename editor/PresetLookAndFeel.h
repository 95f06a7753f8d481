#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Styles the preset menu: a see-through combo box with its text in the embedded panel
    font, and a black popup menu whose items use the same font in light slate grey.

    Holds no font: each call that needs the panel font creates its typeface from the
    embedded data. Owners detach their components before destroying it. Message thread only.
*/
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    /** The embedded panel font at the height the box and its menu use. */
    static juce::Font createPanelFont();

    static constexpr juce::uint32 menuBackgroundArgb = 0xff000000;
    static constexpr juce::uint32 itemTextArgb = 0xff778899;

    float cornerRadius = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
