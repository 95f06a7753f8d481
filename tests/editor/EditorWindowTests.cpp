/*
 * Checks the plugin editor window against a ProcessorWithPresets fixture: its size, the order and
 * placement of its children, which parts stay out of it, cursors, look-and-feels, two-way
 * parameter binding, preset buttons and painted pixels. EditorWindowTest opens a fresh editor in
 * SetUp, then delivers pending messages so that asynchronous updates have settled before any check
 * runs. knobs() is the table of the five sliders, with parameter ids, expected bounds and names,
 * that several tests loop over. EditorDrawingTest builds reference images from the embedded
 * background and the PreDrive strip and compares them with window snapshots pixel by pixel, within
 * small tolerances.
 */
#include "EditorTestSupport.h"

#include "editor/PluginEditor.h"

#include <EmbeddedResources.h>
#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

using namespace morvane::test;

namespace
{
// Builds a mouse event at the component's centre, with both timestamps set to now and the
// component as event and originator, so that slider handlers can be called directly without a real
// pointer.
juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys modifiers, int clicks)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, modifiers,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, centre, now, clicks, false };
}

// This is the largest absolute gap over the four channels: (10, 20, 30, 255) against (12, 20, 25,
// 255) gives 5.
int maxChannelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}
} // namespace

struct EditorWindowTest : public ::testing::Test
{
    ProcessorWithPresets fixture;
    std::unique_ptr<GuipluginAudioProcessorEditor> editor;

    void SetUp() override { openWindow(); }

    void openWindow()
    {
        // The old editor is destroyed before the new one is built, so two editors never listen to
        // the same processor at once.
        editor.reset();
        editor = std::make_unique<GuipluginAudioProcessorEditor> (*fixture.processor);
        // Listeners set up by the constructor may post messages. Draining them here means each
        // check sees settled state.
        deliverPendingMessages();
    }

    struct Knob { juce::Slider* slider; const char* id; juce::Rectangle<int> bounds; const char* name; };

    std::vector<Knob> knobs() const
    {
        return { { editor->lowBandSlider.get(), "lowband", { 71, 291, 147, 147 }, "LowBand" },
                 { editor->highBandSlider.get(), "highband", { 71, 138, 147, 147 }, "HighBand" },
                 { editor->preDriveSlider.get(), "predrive", { 313, 136, 73, 73 }, "PreDrive" },
                 { editor->postGainSlider.get(), "postgain", { 311, 359, 73, 73 }, "PostGain" },
                 { editor->driveTypeSlider.get(), "drivetype", { 313, 266, 73, 73 }, "DriveType" } };
    }
};

//==============================================================================
// Structure.

TEST_F (EditorWindowTest, HasItsSizeAndChildrenBottomToTop)
{
    EXPECT_EQ (editor->getWidth(), 491);
    EXPECT_EQ (editor->getHeight(), 549);
    EXPECT_FALSE (editor->isResizable());

    const std::vector<juce::Component*> expected {
        editor->lowBandSlider.get(), editor->highBandSlider.get(), editor->preDriveSlider.get(),
        editor->postGainSlider.get(), editor->driveTypeSlider.get(), &editor->lampStrip, &editor->presetBox,
        &editor->saveButton, &editor->deleteButton, &editor->previousButton, &editor->nextButton,
        &editor->powerButton
    };

    // An ASSERT, so the indexed loops below never read past the child list.
    ASSERT_EQ (editor->getNumChildComponents(), (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Child index order is paint order, so index 0 is drawn first and the power button last.
        EXPECT_EQ (editor->getChildComponent ((int) i), expected[i]) << "child " << i;
        EXPECT_TRUE (expected[i]->isVisible()) << "child " << i;
    }

    // The lamp strip and preset box, at indices 5 and 6, carry empty names.
    const std::vector<juce::String> names { "LowBand", "HighBand", "PreDrive", "PostGain", "DriveType", "", "",
                                            "Save Button", "Delete Button", "Previous Preset Button",
                                            "Next Preset Button", "poweR Button" };
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (editor->getChildComponent ((int) i)->getName(), names[i]);
}

TEST_F (EditorWindowTest, PlacesEveryControl)
{
    for (const auto& knob : knobs())
    {
        EXPECT_EQ (knob.slider->getBounds(), knob.bounds) << knob.name;
        EXPECT_EQ (knob.slider->getSliderStyle(), juce::Slider::RotaryVerticalDrag) << knob.name;
        EXPECT_EQ (knob.slider->getTextBoxPosition(), juce::Slider::NoTextBox) << knob.name;
    }

    // The lamp strip is a visible child, yet its bounds are expected to stay empty.
    const std::pair<juce::Component*, juce::Rectangle<int>> placed[] = {
        { &editor->presetBox, { 118, 504, 172, 24 } },
        { &editor->saveButton, { 342, 510, 16, 32 } },
        { &editor->deleteButton, { 360, 510, 16, 32 } },
        { &editor->previousButton, { 304, 510, 16, 32 } },
        { &editor->nextButton, { 319, 510, 16, 32 } },
        { &editor->powerButton, { 407, 220, 24, 49 } },
        { &editor->lampStrip, { 0, 0, 0, 0 } },
    };

    for (const auto& [component, bounds] : placed)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();
}

TEST_F (EditorWindowTest, KeepsTheUnshownPartsOutOfTheWindow)
{
    // These members exist on the editor but are never added to it, and the oversampling box is
    // never filled.
    EXPECT_EQ (editor->lampStrip2.getParentComponent(), nullptr);
    EXPECT_EQ (editor->meterA.getParentComponent(), nullptr);
    EXPECT_EQ (editor->meterB.getParentComponent(), nullptr);
    EXPECT_EQ (editor->oversamplingBox.getParentComponent(), nullptr);
    EXPECT_EQ (editor->oversamplingBox.getNumItems(), 0);

    EXPECT_TRUE (editor->lampStrip.isTimerRunning());
    EXPECT_EQ (editor->lampStrip.getTimerInterval(), 33);
    EXPECT_EQ (editor->lampStrip.numFrames, 129);
    // This is 129 frames stacked 53 pixels apart, since 129 × 53 = 6837.
    EXPECT_EQ (editor->lampStrip.filmStrip.getHeight(), 6837);
    EXPECT_FALSE (editor->lampStrip2.isTimerRunning());
    EXPECT_EQ (editor->meterA.getTimerInterval(), 33);
    EXPECT_EQ (editor->meterB.getTimerInterval(), 33);
    // Equal addresses show that meter B reads the processor's level objects themselves rather than
    // copies of them.
    EXPECT_EQ (&editor->meterB.leftLevel, &fixture.processor->meterBLeft);
    EXPECT_EQ (&editor->meterB.rightLevel, &fixture.processor->meterBRight);
}

TEST_F (EditorWindowTest, ButtonsShowThePointingHandAndKnobsTheDefaultCursor)
{
    const juce::MouseCursor hand (juce::MouseCursor::PointingHandCursor);

    for (juce::Component* button : { (juce::Component*) &editor->saveButton, (juce::Component*) &editor->deleteButton,
                                     (juce::Component*) &editor->previousButton, (juce::Component*) &editor->nextButton,
                                     (juce::Component*) &editor->powerButton })
        EXPECT_TRUE (button->getMouseCursor() == hand) << button->getName();

    for (const auto& knob : knobs())
        EXPECT_TRUE (knob.slider->getMouseCursor() == juce::MouseCursor()) << knob.name;

    EXPECT_TRUE (editor->presetBox.getMouseCursor() == juce::MouseCursor());
}

TEST_F (EditorWindowTest, EachControlHasItsLookAndFeelAndPicture)
{
    EXPECT_EQ (&editor->highBandSlider->getLookAndFeel(), &editor->highBandLookAndFeel);
    EXPECT_EQ (&editor->lowBandSlider->getLookAndFeel(), &editor->lowBandLookAndFeel);
    EXPECT_EQ (&editor->preDriveSlider->getLookAndFeel(), &editor->preDriveLookAndFeel);
    EXPECT_EQ (&editor->postGainSlider->getLookAndFeel(), &editor->postGainLookAndFeel);
    EXPECT_EQ (&editor->driveTypeSlider->getLookAndFeel(), &editor->driveTypeLookAndFeel);
    EXPECT_EQ (&editor->presetBox.getLookAndFeel(), &editor->presetLookAndFeel);

    for (auto* button : { &editor->saveButton, &editor->deleteButton, &editor->previousButton, &editor->nextButton })
    {
        // The preset buttons take 20 × 40 strips for 16 × 32 bounds, and the power switch a 30 ×
        // 60 strip for 24 × 49.
        EXPECT_EQ (button->buttonStrip.getWidth(), 20) << button->getName();
        EXPECT_EQ (button->buttonStrip.getHeight(), 40) << button->getName();
        EXPECT_TRUE (button->onClick != nullptr) << button->getName();
    }

    EXPECT_EQ (editor->powerButton.buttonStrip.getWidth(), 30);
    EXPECT_EQ (editor->powerButton.buttonStrip.getHeight(), 60);
    // The power switch has no click handler. Its parameter follows its toggle state instead, as
    // PowerSwitchFollowsItsParameterBothWays checks.
    EXPECT_TRUE (editor->powerButton.onClick == nullptr);
}

//==============================================================================
// Parameters.

TEST_F (EditorWindowTest, KnobsTakeTheirParametersRangeAndValue)
{
    for (const auto& knob : knobs())
    {
        // The cast reaches getNormalisableRange. The ASSERT stops the loop on any id that is not a
        // ranged parameter.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (fixture.processor->apvts->getParameter (knob.id));
        ASSERT_NE (parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (knob.slider->getMinimum(), range.start) << knob.name;
        EXPECT_EQ (knob.slider->getMaximum(), range.end) << knob.name;
        // The slider keeps a double and the range a float, so the interval is compared within a
        // tolerance.
        EXPECT_NEAR (knob.slider->getInterval(), range.interval, 1e-9) << knob.name;
        EXPECT_NEAR (knob.slider->getValue(), fixture.parameterValue (knob.id), 1e-6) << knob.name;
    }
}

TEST_F (EditorWindowTest, KnobsFollowParametersAndSetThem)
{
    struct Case { const char* id; float fromHost, fromKnob; };
    const Case cases[] = { { "lowband", -7.5f, 4.25f }, { "highband", 12.0f, -3.0f }, { "predrive", -4.0f, -9.5f },
                           { "postgain", -30.0f, -12.0f }, { "drivetype", 0.5f, 1.0f } };

    const auto all = knobs();

    for (const auto& c : cases)
    {
        // Every case id must appear in knobs(), or find_if returns end and the dereference is
        // invalid.
        auto* slider = std::find_if (all.begin(), all.end(), [&] (auto& k) { return juce::String (k.id) == c.id; })->slider;

        fixture.setParameter (c.id, c.fromHost);
        // A change made on the message thread reaches the slider before setParameter returns, so
        // no loop runs before this check.
        EXPECT_NEAR (slider->getValue(), c.fromHost, 1e-4) << c.id << ": a change on the message thread is applied at once";

        // A synchronous notification pushes the value to the parameter before setValue returns.
        slider->setValue (c.fromKnob, juce::sendNotificationSync);
        EXPECT_NEAR (fixture.parameterValue (c.id), c.fromKnob, 1e-4) << c.id;
    }
}

TEST_F (EditorWindowTest, HostChangeFromAnotherThreadArrivesAsynchronously)
{
    std::thread host ([this]
    {
        fixture.setParameter ("predrive", -6.0f);
        fixture.setParameter ("poweR power", 1.0f);
    });
    // The join ensures both changes are made before the loop starts. The slider and switch only
    // catch up once the message loop delivers the asynchronous update.
    host.join();

    EXPECT_TRUE (runMessageLoopUntil ([this] { return std::abs (editor->preDriveSlider->getValue() + 6.0) < 1e-4; }));
    EXPECT_TRUE (runMessageLoopUntil ([this] { return editor->powerButton.getToggleState(); }));
}

TEST_F (EditorWindowTest, DoubleClickOrAltClickReturnsAKnobToItsDefault)
{
    for (auto viaAltClick : { false, true })
    {
        for (const auto& knob : knobs())
        {
            auto* parameter = fixture.processor->apvts->getParameter (knob.id);
            parameter->setValueNotifyingHost (0.8f);
            // 0.8 normalised puts every knob well away from 0, so the reset below is observable
            // and cannot pass trivially.
            ASSERT_GT (std::abs (fixture.parameterValue (knob.id)), 0.1f);

            if (viaAltClick)
                knob.slider->mouseDown (mouseEventOn (*knob.slider, juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier), 1));
            else
                knob.slider->mouseDoubleClick (mouseEventOn (*knob.slider, juce::ModifierKeys::leftButtonModifier, 2));

            // Each knob is expected to return to 0 in real units. The 2e-6 tolerance allows for
            // float snapping, such as the 9.5e-7 noted below.
            EXPECT_NEAR (fixture.parameterValue (knob.id), 0.0f, 2e-6f) << knob.name << (viaAltClick ? " alt-click" : " double-click");
            EXPECT_NEAR (knob.slider->getValue(), 0.0, 2e-6) << knob.name;
        }
    }
}

TEST_F (EditorWindowTest, KnobsAtTheirCentreValuesShowTheCentreFrame)
{
    // The values come from the parameters, so they carry the framework's float snapping:
    // a fresh band knob holds 9.5e-7, not 0, and post gain's -24 arrives as -23.9999981.
    fixture.setParameter ("predrive", -5.0f);
    fixture.setParameter ("postgain", -24.0f);
    fixture.setParameter ("drivetype", 0.5f);

    // Swaps the look-and-feel's strip for a synthetic one whose colours name their frames, draws
    // the slider into a D × D canvas and reads the frame at the centre. The swap lasts for the
    // rest of this test.
    const auto frameDrawn = [] (auto& lookAndFeel, juce::Slider& slider)
    {
        using LookAndFeelType = std::remove_reference_t<decltype (lookAndFeel)>;
        constexpr auto F = LookAndFeelType::frameSize;
        constexpr auto D = LookAndFeelType::destinationSize;
        lookAndFeel.knobStrip = makeFrameStrip (F, F, LookAndFeelType::lastFrame + 1);

        auto canvas = makeCanvas (D, D);
        juce::Graphics g (canvas);
        // sliderPos is passed as 0, yet centre frames are expected, so the frame must be chosen
        // from the slider's value.
        lookAndFeel.drawRotarySlider (g, 0, 0, D, D, 0.0f, 0.0f, 1.0f, slider);
        return frameAt (canvas, D / 2, D / 2);
    };

    // With these settings the band knobs at their fresh value, predrive at -5 and postgain at -24
    // are expected to show frame 64, and drivetype at 0.5 to show frame 1.
    EXPECT_EQ (frameDrawn (editor->highBandLookAndFeel, *editor->highBandSlider), 64);
    EXPECT_EQ (frameDrawn (editor->lowBandLookAndFeel, *editor->lowBandSlider), 64);
    EXPECT_EQ (frameDrawn (editor->preDriveLookAndFeel, *editor->preDriveSlider), 64);
    EXPECT_EQ (frameDrawn (editor->postGainLookAndFeel, *editor->postGainSlider), 64);
    EXPECT_EQ (frameDrawn (editor->driveTypeLookAndFeel, *editor->driveTypeSlider), 1);
}

TEST_F (EditorWindowTest, PowerSwitchFollowsItsParameterBothWays)
{
    EXPECT_FALSE (editor->powerButton.getToggleState());

    editor->powerButton.triggerClick();
    // The click reaches the parameter asynchronously, so the loop is polled. The ASSERT stops here
    // before the toggle check if the parameter never changes.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return fixture.parameterValue ("poweR power") == 1.0f; }));
    EXPECT_TRUE (editor->powerButton.getToggleState());

    fixture.setParameter ("poweR power", 0.0f);
    // A change on the message thread shows on the switch at once, with no loop run.
    EXPECT_FALSE (editor->powerButton.getToggleState());

    // A window opened while the parameter is on shows the switch on.
    fixture.setParameter ("poweR power", 1.0f);
    // The replacement editor reads the parameter while it is built, so it shows the switch on with
    // no further message.
    openWindow();
    EXPECT_TRUE (editor->powerButton.getToggleState());
}

TEST_F (EditorWindowTest, PresetButtonsRunTheirActions)
{
    fixture.writePreset ("Alpha.rcp", -3.0f);
    // The new file is listed only after refreshMenu rescans the folder. Previous from "Default" is
    // expected to land on "Alpha".
    editor->presetBox.refreshMenu();
    deliverPendingMessages();
    ASSERT_EQ (editor->presetBox.getText(), "Default");

    editor->previousButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return std::abs (fixture.parameterValue ("predrive") + 3.0f) < 1e-4f; }));
    EXPECT_EQ (editor->presetBox.getText(), "Alpha");

    editor->nextButton.triggerClick();
    // Next from "Alpha" returns to "Default", whose predrive is expected to be near 0.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return std::abs (fixture.parameterValue ("predrive")) < 1e-4f; }));
    EXPECT_EQ (editor->presetBox.getText(), "Default");

    // Delete removes the current preset, "Default.rcp", which leaves one menu item, "Alpha".
    editor->deleteButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! fixture.presetsFolder.getChildFile ("Default.rcp").exists(); }));
    EXPECT_EQ (editor->presetBox.getNumItems(), 1);
}

TEST_F (EditorWindowTest, ClosingAndReopeningLeavesTheProcessorUsable)
{
    fixture.setParameter ("highband", 5.0f);
    editor.reset();
    // A change made while no editor exists must reach no listener of the destroyed one. The
    // reopened window then picks up -5.
    fixture.setParameter ("highband", -5.0f);
    openWindow();
    EXPECT_NEAR (editor->highBandSlider->getValue(), -5.0, 1e-4);
}

//==============================================================================
// Drawing.

struct EditorDrawingTest : public EditorWindowTest
{
    // The 600 × 670 embedded picture is scaled into the 491 × 549 window.
    juce::Image background = juce::ImageCache::getFromMemory (EmbeddedResources::backgroundImage,
                                                              EmbeddedResources::backgroundImageSize);

    /** What the window shows where no control is: the fill, then the scaled picture. */
    juce::Image expectedBackground() const
    {
        auto canvas = makeCanvas (491, 549);
        juce::Graphics g (canvas);
        g.fillAll (juce::Colour (0xff323e44));
        g.drawImage (background, 0, 0, 491, 549, 0, 0, 600, 670);
        return canvas;
    }

    /** The background with one frame of the PreDrive strip drawn over the knob's place. */
    juce::Image expectedPreDriveKnob (int frame) const
    {
        auto canvas = expectedBackground();
        juce::Graphics g (canvas);
        // The strip's frames are 90 × 90, stacked down the strip, so frame n starts at y = n × 90
        // (frame 128 at y = 11520). Each is scaled to the knob's 73 × 73 bounds.
        g.drawImage (editor->preDriveLookAndFeel.knobStrip, 313, 136, 73, 73, 0, frame * 90, 90, 90);
        return canvas;
    }

    static int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int largest = 0;
        // An empty area returns 0.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                largest = juce::jmax (largest, maxChannelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)));
        return largest;
    }

    juce::Image snapshot() const { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
};

TEST_F (EditorDrawingTest, PaintsTheBackgroundPictureOverTheWholeWindow)
{
    ASSERT_TRUE (background.isValid());
    ASSERT_EQ (background.getWidth(), 600);
    ASSERT_EQ (background.getHeight(), 670);

    const auto shown = snapshot();
    const auto expected = expectedBackground();

    // Areas that no control covers, in each corner and between the knobs.
    for (auto area : { juce::Rectangle<int> (0, 0, 60, 120), juce::Rectangle<int> (440, 0, 51, 200),
                       juce::Rectangle<int> (0, 450, 60, 99), juce::Rectangle<int> (230, 140, 70, 300),
                       juce::Rectangle<int> (400, 300, 91, 180) })
        EXPECT_LE (largestDifference (shown, expected, area), 1) << area.toString();

    // The picture, not the plain fill, covers the window.
    int fillPixels = 0;
    // Every third pixel is sampled, giving 163 × 183 = 29829 samples. Fewer than 2982 of them may
    // be exactly the fill colour.
    for (int y = 0; y < 549; y += 3)
        for (int x = 0; x < 491; x += 3)
            fillPixels += shown.getPixelAt (x, y).getARGB() == 0xff323e44 ? 1 : 0;
    EXPECT_LT (fillPixels, (491 / 3) * (549 / 3) / 10);
}

TEST_F (EditorDrawingTest, DrawsTheKnobFrameOfTheParametersValueInItsPlace)
{
    const juce::Rectangle<int> knobArea (313, 136, 73, 73);
    // A strip whose first and last frames looked alike would let the checks below pass whatever
    // frame was drawn.
    ASSERT_GT (largestDifference (expectedPreDriveKnob (0), expectedPreDriveKnob (128), knobArea), 16)
        << "the first and last frames must look different for this test to mean anything";

    fixture.setParameter ("predrive", -10.0f);
    // Predrive at -10 is expected to draw frame 0, and predrive at 0 to draw frame 128.
    EXPECT_LE (largestDifference (snapshot(), expectedPreDriveKnob (0), knobArea), 2);

    fixture.setParameter ("predrive", 0.0f);
    EXPECT_LE (largestDifference (snapshot(), expectedPreDriveKnob (128), knobArea), 2);
    // The snapshot must also have moved away from frame 0, so a window that never repaints fails.
    EXPECT_GT (largestDifference (snapshot(), expectedPreDriveKnob (0), knobArea), 16);
}
