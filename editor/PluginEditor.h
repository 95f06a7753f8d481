#pragma once

#include "editor/CustomLookAndFeel.h"
#include "editor/CustomLookAndFeel2.h"
#include "editor/CustomLookAndFeel2b.h"
#include "editor/CustomLookAndFeel3.h"
#include "editor/CustomLookAndFeel3b.h"
#include "editor/FilmStripComponent.h"
#include "editor/MeterComponent.h"
#include "editor/MossgroveSimpleButton.h"
#include "editor/Mosstogglebutton.h"
#include "editor/PresetBox.h"
#include "editor/PresetLookAndFeel.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** Morvane's window: a fixed 491 × 549 picture with five film-strip knobs, the power
    switch, the preset menu and its four buttons.

    Controls reach the parameters only through the attachments. Members are built in
    declaration order and destroyed in reverse: the processor reference comes before the
    preset box that needs its store, and the attachments after the controls they bind.
    The destructor detaches the look-and-feels first, since the preset box outlives its
    look-and-feel.

    Message thread only. The processor must outlive the window.
*/
class GuipluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit GuipluginAudioProcessorEditor (GuipluginAudioProcessor& p);
    ~GuipluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int windowWidth = 491;
    static constexpr int windowHeight = 549;

    juce::Image background;
    GuipluginAudioProcessor& audioProcessor;
    PresetBox presetBox;

    CustomLookAndFeel highBandLookAndFeel;
    CustomLookAndFeel2 lowBandLookAndFeel;
    CustomLookAndFeel2b preDriveLookAndFeel;
    CustomLookAndFeel3 postGainLookAndFeel;
    CustomLookAndFeel3b driveTypeLookAndFeel;
    PresetLookAndFeel presetLookAndFeel;

    MossgroveSimpleButton saveButton { "Save Button" };
    MossgroveSimpleButton deleteButton { "Delete Button" };
    MossgroveSimpleButton previousButton { "Previous Preset Button" };
    MossgroveSimpleButton nextButton { "Next Preset Button" };
    Mosstogglebutton powerButton { "poweR Button" };
    juce::ComboBox oversamplingBox;

    std::unique_ptr<juce::Slider> highBandSlider;
    std::unique_ptr<juce::Slider> lowBandSlider;
    std::unique_ptr<juce::Slider> preDriveSlider;
    std::unique_ptr<juce::Slider> postGainSlider;
    std::unique_ptr<juce::Slider> driveTypeSlider;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    std::unique_ptr<SliderAttachment> highBandAttachment;
    std::unique_ptr<SliderAttachment> lowBandAttachment;
    std::unique_ptr<SliderAttachment> preDriveAttachment;
    std::unique_ptr<SliderAttachment> postGainAttachment;
    std::unique_ptr<SliderAttachment> driveTypeAttachment;
    std::unique_ptr<ButtonAttachment> powerAttachment;
    std::unique_ptr<ComboBoxAttachment> oversamplingAttachment;

    FilmStripComponent lampStrip;
    FilmStripComponent lampStrip2;
    MeterComponent meterA;
    MeterComponent meterB;

private:
    std::unique_ptr<juce::Slider> createKnob (const juce::String& name, juce::Rectangle<int> bounds,
                                              juce::LookAndFeel& knobLookAndFeel);
    void setUpButton (juce::Button& button, juce::Image& strip, const char* data, int size,
                      std::function<void()> onClick);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessorEditor)
};
