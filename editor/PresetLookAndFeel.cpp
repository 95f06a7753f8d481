/*
 * Paints the preset combo box and its popup menu. Colours are set once in the constructor, while
 * createPanelFont rebuilds the font from embedded data on each call, for the box text and for
 * every menu item. drawPopupMenuItem lays an item out by carving pieces off one rectangle: a
 * 15-pixel icon or tick column on the left, then a sub-menu arrow and a 3-pixel margin on the
 * right, leaving the rest for the text and any shortcut.
 */
#include "PresetLookAndFeel.h"

#include <EmbeddedResources.h>

PresetLookAndFeel::PresetLookAndFeel()
{
    // The box is drawn see-through so only its text and arrow sit on the window's picture.
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));

    // Never painted here, but the framework's menu window reads it for its opacity and
    // for shading the scroll arrows of a menu taller than the screen.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff3e4042));
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

juce::Font PresetLookAndFeel::createPanelFont()
{
    auto typeface = juce::Typeface::createSystemTypefaceFor (EmbeddedResources::panelFont,
                                                             (size_t) EmbeddedResources::panelFontSize);
    return juce::Font (typeface).withHeight (15.0f);
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return createPanelFont();
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (menuBackgroundArgb));
    // cornerRadius starts at 0, so unless an owner sets it the menu is a plain rectangle.
    g.fillRoundedRectangle (juce::Rectangle<int> (0, 0, width, height).toFloat(), cornerRadius);
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted,
                                           bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        // Drawn in whatever colour the context holds: the preset menus have no separators.
        auto r = area.reduced (5, 0);
        // Moves the line to the middle: for a 20-pixel area, 20 * 0.5 - 0.5 = 9.5 rounds to 10
        // rows skipped before the 1-pixel strip.
        r.removeFromTop (juce::roundToInt (((float) r.getHeight() * 0.5f) - 0.5f));
        g.fillRoundedRectangle (r.removeFromTop (1).toFloat(), cornerRadius);
        return;
    }

    // One pixel in on every side, so a 20-pixel-high item's highlight is 18 pixels high.
    auto r = area.reduced (1);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), cornerRadius);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        // Inactive items are not dimmed: the only inactive entries are empty sub-menus.
        g.setColour (juce::Colour (itemTextArgb));
    }

    // Side padding is 5 pixels, or a twentieth of the width for items narrower than 100: an
    // 80-pixel item gets 4.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    const auto font = createPanelFont();
    g.setFont (font);

    // Taken whether or not an icon or tick is drawn, so every item's text starts at the same x.
    auto iconArea = r.removeFromLeft (15).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
        r.removeFromLeft (8);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // The tick fills the column less a fifth of its width on each side: 15 wide leaves 9.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        // Sized from the base class's popup menu font, not from the panel font the text uses; the
        // arrow is 0.6 of this wide.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);

        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    // One line at most, fitted into what is left of r.
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        // Shares r with the item text, right-aligned, at three quarters of the panel font's
        // height.
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}
