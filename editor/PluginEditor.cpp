/*
 * Builds the plugin window. createKnob makes the knobs and setUpButton loads each button's strip
 * and click action. The lamp strip is then started and attachments bind the controls to
 * parameters. Every picture is decoded from embedded data through juce::ImageCache. The destructor
 * clears the controls' look-and-feel pointers before the members that hold them are destroyed.
 */
#include "PluginEditor.h"

#include "editor/PresetButtonActions.h"
#include "processor/ParameterIDs.h"
#include <EmbeddedResources.h>

namespace
{
// Returns an invalid image if the data cannot be decoded, and FilmStripComponent then draws
// nothing.
juce::Image loadPicture (const char* data, int size)
{
    // Through the cache: every window of every instance shares one decoded copy.
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

// presetBox dereferences p.presetManager here, so the processor's preset store must exist before
// the editor is built.
GuipluginAudioProcessorEditor::GuipluginAudioProcessorEditor (GuipluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      presetBox (*p.presetManager),
      lampStrip (p.lampValue, 1.0f),
      lampStrip2 (p.lampValue, 1.0f),
      meterA (p.meterALeft, p.meterARight),
      meterB (p.meterBLeft, p.meterBRight)
{
    // The look-and-feels are members declared before the sliders, so they already exist when
    // passed by reference.
    lowBandSlider = createKnob ("LowBand", { 71, 291, 147, 147 }, lowBandLookAndFeel);
    highBandSlider = createKnob ("HighBand", { 71, 138, 147, 147 }, highBandLookAndFeel);
    preDriveSlider = createKnob ("PreDrive", { 313, 136, 73, 73 }, preDriveLookAndFeel);
    postGainSlider = createKnob ("PostGain", { 311, 359, 73, 73 }, postGainLookAndFeel);
    driveTypeSlider = createKnob ("DriveType", { 313, 266, 73, 73 }, driveTypeLookAndFeel);

    // Added but never given bounds: it stays 0 × 0.
    lampStrip.filmStrip = loadPicture (EmbeddedResources::lampFilmStrip, EmbeddedResources::lampFilmStripSize);
    // A lamp value v in 0..1 shows frame round(128 × v), so 0.25 shows frame 32.
    lampStrip.numFrames = 129;
    // Without this timer the strip repaints only when something else repaints it.
    lampStrip.startTimer (33);
    addAndMakeVisible (lampStrip);

    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);

    // Each lambda captures this, which stays valid because the buttons are members destroyed with
    // the editor.
    setUpButton (saveButton, saveButton.buttonStrip,
                 EmbeddedResources::saveButtonStrip, EmbeddedResources::saveButtonStripSize,
                 [this] { PresetButtonActions::saveCurrentPreset (presetBox); });
    setUpButton (deleteButton, deleteButton.buttonStrip,
                 EmbeddedResources::deleteButtonStrip, EmbeddedResources::deleteButtonStripSize,
                 [this] { PresetButtonActions::deleteSelectedPreset (presetBox); });
    setUpButton (previousButton, previousButton.buttonStrip,
                 EmbeddedResources::previousButtonStrip, EmbeddedResources::previousButtonStripSize,
                 [this] { PresetButtonActions::selectPreviousPreset (presetBox); });
    setUpButton (nextButton, nextButton.buttonStrip,
                 EmbeddedResources::nextButtonStrip, EmbeddedResources::nextButtonStripSize,
                 [this] { PresetButtonActions::selectNextPreset (presetBox); });

    // The switch has no handler of its own: its attachment does all the work.
    setUpButton (powerButton, powerButton.buttonStrip,
                 EmbeddedResources::powerSwitchStrip, EmbeddedResources::powerSwitchStripSize, nullptr);

    // Made after the controls exist; each attachment sets its control from the parameter's current
    // value as it is created.
    auto& apvts = *audioProcessor.apvts;
    highBandAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIDs::highBand, *highBandSlider);
    lowBandAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIDs::lowBand, *lowBandSlider);
    preDriveAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIDs::preDrive, *preDriveSlider);
    postGainAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIDs::postGain, *postGainSlider);
    driveTypeAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIDs::driveType, *driveTypeSlider);
    powerAttachment = std::make_unique<ButtonAttachment> (apvts, ParameterIDs::power, powerButton);
    oversamplingAttachment = std::make_unique<ComboBoxAttachment> (apvts, ParameterIDs::oversampling, oversamplingBox);

    // Last, because setSize triggers resized, which places the preset box and buttons set up
    // above.
    setSize (windowWidth, windowHeight);
}

GuipluginAudioProcessorEditor::~GuipluginAudioProcessorEditor()
{
    // The look-and-feels are members too; no control may point at one once it is gone.
    lowBandSlider->setLookAndFeel (nullptr);
    highBandSlider->setLookAndFeel (nullptr);
    preDriveSlider->setLookAndFeel (nullptr);
    postGainSlider->setLookAndFeel (nullptr);
    driveTypeSlider->setLookAndFeel (nullptr);
    powerButton.setLookAndFeel (nullptr);
    oversamplingBox.setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);
}

// The slider is already a child of the editor when returned, so the caller must keep the pointer
// alive as long as the editor.
std::unique_ptr<juce::Slider> GuipluginAudioProcessorEditor::createKnob (const juce::String& name,
                                                                         juce::Rectangle<int> bounds,
                                                                         juce::LookAndFeel& knobLookAndFeel)
{
    auto knob = std::make_unique<juce::Slider> (name);
    addAndMakeVisible (*knob);
    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob->setBounds (bounds);
    // The look-and-feel is only referenced, not owned, hence the reset in the destructor.
    knob->setLookAndFeel (&knobLookAndFeel);
    return knob;
}

void GuipluginAudioProcessorEditor::setUpButton (juce::Button& button, juce::Image& strip, const char* data, int size,
                                                 std::function<void()> onClick)
{
    // The caller passes the button's own buttonStrip, so the picture is in place before the button
    // is shown.
    strip = loadPicture (data, size);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // A null onClick, as for the power switch, leaves the button without a click action.
    button.onClick = std::move (onClick);
    addAndMakeVisible (button);
}

void GuipluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    // This fill shows only where the background picture is transparent.
    g.fillAll (juce::Colour (0xff323e44));
    g.setColour (juce::Colours::black);

    // Looked up on every paint; after the first decode the cache returns the shared copy.
    background = loadPicture (EmbeddedResources::backgroundImage, EmbeddedResources::backgroundImageSize);
    // The whole 600 × 670 source is scaled into the 491 × 549 window, about 0.82 in each
    // direction.
    g.drawImage (background, 0, 0, windowWidth, windowHeight, 0, 0, 600, 670);
}

void GuipluginAudioProcessorEditor::resized()
{
    // Absolute window pixels, which hold only because the window size is fixed; the four 16 × 32
    // preset buttons span x 304 to 376.
    presetBox.setBounds (118, 504, 172, 24);
    saveButton.setBounds (342, 510, 16, 32);
    deleteButton.setBounds (360, 510, 16, 32);
    previousButton.setBounds (304, 510, 16, 32);
    nextButton.setBounds (319, 510, 16, 32);
    powerButton.setBounds (407, 220, 24, 49);
}
