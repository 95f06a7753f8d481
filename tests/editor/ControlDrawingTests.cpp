/*
 * Checks the editor's image-based controls by painting them into canvases and reading the pixels
 * back: the knob look-and-feels that draw one frame of a vertical film strip, FilmStripComponent,
 * the two image buttons, the level meter and the preset menu look-and-feel. Test strips come from
 * the support header, and frameAt reads back which frame was drawn at a pixel, so a test can state
 * which frame a value chose and where it landed. Knobs pick frames by a ceiling with a tolerance
 * for float noise, while FilmStripComponent rounds halves to even and clamps. Clicks and timers
 * are driven by running the message loop or calling timerCallback directly.
 */
#include "EditorTestSupport.h"

#include "editor/CustomLookAndFeel.h"
#include "editor/CustomLookAndFeel2.h"
#include "editor/CustomLookAndFeel2b.h"
#include "editor/CustomLookAndFeel3.h"
#include "editor/CustomLookAndFeel3b.h"
#include "editor/FilmStripComponent.h"
#include "editor/FilmStripKnob.h"
#include "editor/MeterComponent.h"
#include "editor/MossgroveSimpleButton.h"
#include "editor/Mosstogglebutton.h"
#include "editor/PresetLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace morvane::test;

namespace
{
// Blank means alpha 0 at every pixel in area; colour is ignored.
bool isBlank (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

bool isBlank (const juce::Image& image)
{
    return isBlank (image, image.getBounds());
}

// An exact ARGB match, so a blended or partly covered pixel does not count.
bool isColour (const juce::Image& image, int x, int y, juce::Colour colour)
{
    return image.getPixelAt (x, y).getARGB() == colour.getARGB();
}
} // namespace

//==============================================================================
// Film-strip knobs: the frame a value picks and where it lands.

TEST (FilmStripKnob, FrameCases)
{
    // lastFrame is the index of the last frame, so a strip has lastFrame + 1 frames.
    struct Case { double value, start, end; int lastFrame, frame; };
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    // The frame is the ceiling of (value - start) / (end - start) · lastFrame, after allowing for
    // float noise. For 0.1 in -15..15: 15.1 / 30 · 128 = 64.43, which gives 65. 9.5e-7 gives
    // 64.00004, which is noise and stays at 64. Out-of-range values clamp, NaN gives 0, and on a
    // zero-width range only values above the start give the last frame.
    const Case cases[] = {
        { -15.0, -15.0, 15.0, 128, 0 },     // range start: top frame
        { 15.0, -15.0, 15.0, 128, 128 },    // range end: last frame
        { -14.999, -15.0, 15.0, 128, 1 },   // any value above the start shows frame 1 or later
        { 0.0, -15.0, 15.0, 128, 64 },      // centre
        { 0.1, -15.0, 15.0, 128, 65 },      // ceiling, not nearest (64.43 -> 65)
        { -10.0, -10.0, 0.0, 128, 0 },
        { 0.0, -10.0, 0.0, 128, 128 },
        { 0.0, 0.0, 1.0, 2, 0 },            // drive-type switch positions
        { 0.5, 0.0, 1.0, 2, 1 },
        { 1.0, 0.0, 1.0, 2, 2 },
        // Float noise past a frame does not turn the knob: the band centre and post gain's
        // -24 as the framework stores them, a start that is a hair off, a switch position.
        { 9.5367431640625e-7, -15.0, 15.0, 128, 64 },
        { -23.999998092651367, -48.0, 0.0, 128, 64 },
        { -24.0, -48.0, 0.0, 128, 64 },
        { -15.0 + 1.0e-6, -15.0, 15.0, 128, 0 },
        { 0.50000001, 0.0, 1.0, 2, 1 },
        { 0.001, -15.0, 15.0, 128, 65 },    // one real step past the centre still turns it
        { 15.0 - 1.0e-6, -15.0, 15.0, 128, 128 },
        // Values no slider holds, and a range of zero width: always a frame of the strip.
        { 1.0e300, -15.0, 15.0, 128, 128 },
        { -1.0e300, -15.0, 15.0, 128, 0 },
        { inf, -15.0, 15.0, 128, 128 },
        { -inf, -15.0, 15.0, 128, 0 },
        { nan, -15.0, 15.0, 128, 0 },
        { 1.0, 1.0, 1.0, 128, 0 },
        { 2.0, 1.0, 1.0, 128, 128 },
    };

    // Calls the static function directly, with no slider or drawing.
    for (const auto& c : cases)
        EXPECT_EQ (FilmStripKnob::frameFor (c.value, c.start, c.end, c.lastFrame), c.frame)
            << "value " << c.value << " in " << c.start << ".." << c.end;
}

template <typename LookAndFeelType>
struct KnobLookAndFeelTest : public ::testing::Test
{
    // F is the frame edge in the strip, K the last frame index and D the drawn square's edge, each
    // taken from the look-and-feel type.
    static constexpr int F = LookAndFeelType::frameSize;
    static constexpr int K = LookAndFeelType::lastFrame;
    static constexpr int D = LookAndFeelType::destinationSize;

    /** Draws a slider at (x, y) with a recognisable strip and returns the canvas. */
    juce::Image draw (double value, double start, double end, int x = 0, int y = 0, bool validStrip = true)
    {
        LookAndFeelType lookAndFeel;
        // An invalid strip is an empty Image, which must draw nothing.
        lookAndFeel.knobStrip = validStrip ? makeFrameStrip (F, F, K + 1) : juce::Image();

        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (start, end);
        slider.setValue (value, juce::dontSendNotification);
        slider.setBounds (0, 0, 20, 20); // not D × D: the picture must not follow it

        // The canvas is 20 px larger than D each way, so anything drawn outside the D × D square
        // shows in the margin.
        auto canvas = makeCanvas (D + 20, D + 20);
        juce::Graphics g (canvas);
        // The slider-position argument is 0.9 on every call, yet DrawsTheFrameTheValuePicks
        // expects frame 0 for value 0. So the look-and-feel must pick the frame from the slider's
        // value and range, not from sliderPos.
        lookAndFeel.drawRotarySlider (g, x, y, slider.getWidth(), slider.getHeight(), 0.9f, 0.0f, 1.0f, slider);
        return canvas;
    }
};

using KnobLookAndFeels = ::testing::Types<CustomLookAndFeel, CustomLookAndFeel2, CustomLookAndFeel2b,
                                          CustomLookAndFeel3, CustomLookAndFeel3b>;
TYPED_TEST_SUITE (KnobLookAndFeelTest, KnobLookAndFeels);

TYPED_TEST (KnobLookAndFeelTest, LoadsItsOwnStripOfTheExpectedLayout)
{
    TypeParam lookAndFeel;
    // Each look-and-feel loads its own strip on construction; the strip must be one frame wide and
    // K + 1 frames tall.
    ASSERT_TRUE (lookAndFeel.knobStrip.isValid());
    EXPECT_EQ (lookAndFeel.knobStrip.getWidth(), this->F);
    EXPECT_EQ (lookAndFeel.knobStrip.getHeight(), this->F * (this->K + 1));
}

TYPED_TEST (KnobLookAndFeelTest, DrawsTheFrameTheValuePicks)
{
    const auto d = this->D;
    const auto k = this->K;

    EXPECT_EQ (frameAt (this->draw (0.0, 0.0, 1.0), d / 2, d / 2), 0);
    EXPECT_EQ (frameAt (this->draw (1.0, 0.0, 1.0), d / 2, d / 2), k);
    // 0.001 is above the start, so the ceiling gives frame 1, not 0.
    EXPECT_EQ (frameAt (this->draw (0.001, 0.0, 1.0), d / 2, d / 2), 1);
    EXPECT_EQ (frameAt (this->draw (0.5, 0.0, 1.0), d / 2, d / 2), k / 2);
}

TYPED_TEST (KnobLookAndFeelTest, FillsADxDSquareAtXYWhateverTheSliderSize)
{
    const auto d = this->D;
    // Drawn at (5, 7) at full value. The checks leave a one-pixel band around the square
    // unchecked, so smoothing at its edges does not count: rows 0–5 and columns 0–3 must be blank,
    // and so must everything past the far edge plus one.
    const auto canvas = this->draw (1.0, 0.0, 1.0, 5, 7);

    EXPECT_EQ (frameAt (canvas, 6, 8), this->K);
    EXPECT_EQ (frameAt (canvas, 5 + d - 2, 7 + d - 2), this->K);
    EXPECT_TRUE (isBlank (canvas, { 0, 0, d + 20, 6 }));
    EXPECT_TRUE (isBlank (canvas, { 0, 0, 4, d + 20 }));
    EXPECT_TRUE (isBlank (canvas, { 0, 7 + d + 1, d + 20, 20 - 8 }));
    EXPECT_TRUE (isBlank (canvas, { 5 + d + 1, 0, 20 - 6, d + 20 }));
}

TYPED_TEST (KnobLookAndFeelTest, InvalidStripDrawsNothing)
{
    // Drawn with the empty Image.
    EXPECT_TRUE (isBlank (this->draw (0.5, 0.0, 1.0, 0, 0, false)));
}

TEST (KnobLookAndFeels, BandKnobCasesOnTheirRealRange)
{
    CustomLookAndFeel lookAndFeel;
    // 129 frames of 180 px drawn into 147 px, so the frame is scaled down and still identified at
    // the centre.
    lookAndFeel.knobStrip = makeFrameStrip (180, 180, 129);

    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (-15.0, 15.0);

    // -14.999 checks that the first step off the start already leaves frame 0.
    for (auto [value, frame] : { std::pair { -15.0, 0 }, { -14.999, 1 }, { 0.0, 64 }, { 15.0, 128 } })
    {
        slider.setValue (value, juce::dontSendNotification);
        auto canvas = makeCanvas (147, 147);
        juce::Graphics g (canvas);
        lookAndFeel.drawRotarySlider (g, 0, 0, 147, 147, 0.0f, 0.0f, 1.0f, slider);
        EXPECT_EQ (frameAt (canvas, 73, 73), frame) << "value " << value;
    }
}

TEST (KnobLookAndFeels, DriveTypeSwitchShowsOneFramePerPosition)
{
    CustomLookAndFeel3b lookAndFeel;
    // One frame per switch position: the interval of 0.5 on 0..1 gives three positions for the
    // three frames.
    lookAndFeel.knobStrip = makeFrameStrip (90, 90, 3);

    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0, 0.5);

    for (auto [value, frame] : { std::pair { 0.0, 0 }, { 0.5, 1 }, { 1.0, 2 } })
    {
        slider.setValue (value, juce::dontSendNotification);
        auto canvas = makeCanvas (73, 73);
        juce::Graphics g (canvas);
        lookAndFeel.drawRotarySlider (g, 0, 0, 73, 73, 0.0f, 0.0f, 1.0f, slider);
        EXPECT_EQ (frameAt (canvas, 36, 36), frame) << "value " << value;
    }
}

//==============================================================================
// Film-strip component.

TEST (FilmStripComponent, FrameRoundsHalvesToEvenAndClamps)
{
    // The frame is value · (frames - 1) rounded half to even and clamped to 0..frames-1. With 6
    // frames, 0.5 gives 2.5, so frame 2; with 4 frames, 0.5 gives 1.5, so frame 2; with 6 frames,
    // 0.7 gives 3.5, so frame 4. A single frame is always frame 0.
    struct Case { int frames; float value; int frame; };
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    // The 2e7 and infinity cases check that clamping comes before any conversion to int, since 2e7
    // · 128 overflows an int.
    const Case cases[] = {
        { 129, 0.0f, 0 }, { 129, 1.0f, 128 }, { 129, 0.5f, 64 },
        { 129, -0.2f, 0 }, { 129, 1.7f, 128 },
        { 6, 0.5f, 2 },     // 2.5 goes down to the even frame
        { 4, 0.5f, 2 },     // 1.5 goes up to the even frame
        { 6, 0.7f, 4 },     // 3.5 -> 4
        { 1, 0.9f, 0 },
        // Far outside 0..1: the product no longer fits an int, but the ends still hold.
        { 129, 1.0e30f, 128 }, { 129, std::numeric_limits<float>::max(), 128 },
        { 129, 2.0e7f, 128 }, { 129, -2.0e7f, 0 },
        { 129, inf, 128 }, { 129, -inf, 0 }, { 129, nan, 0 },
        { 1, inf, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FilmStripComponent::frameForValue (c.value, c.frames), c.frame)
            << c.frames << " frames, value " << c.value;
}

struct FilmStripComponentTest : public ::testing::Test
{
    // The atomic the component reads its value from; the second constructor argument is its
    // opacity, 1.0 here. value is declared first, so it is constructed before strip, which refers
    // to it, and outlives it.
    std::atomic<float> value { 0.0f };
    FilmStripComponent strip { value, 1.0f };

    juce::Image render()
    {
        // At least 1 × 1, so a component with no bounds still gets a valid canvas.
        auto canvas = makeCanvas (juce::jmax (1, strip.getWidth()), juce::jmax (1, strip.getHeight()));
        juce::Graphics g (canvas);
        strip.paint (g);
        return canvas;
    }
};

TEST_F (FilmStripComponentTest, StretchesTheChosenFrameOverItsBounds)
{
    // 10 × 10 frames stretched over 20 × 60. A value of 0.5 over 129 frames gives 64, and pixels
    // near both corners show it, so the frame fills the bounds.
    strip.filmStrip = makeFrameStrip (10, 10, 129);
    strip.numFrames = 129;
    strip.setBounds (0, 0, 20, 60);

    value = 0.5f;
    auto canvas = render();
    EXPECT_EQ (frameAt (canvas, 10, 30), 64);
    EXPECT_EQ (frameAt (canvas, 1, 1), 64);
    EXPECT_EQ (frameAt (canvas, 18, 58), 64);

    value = 1.0f;
    EXPECT_EQ (frameAt (render(), 10, 30), 128);
}

TEST_F (FilmStripComponentTest, DrawsNothingWithoutFramesOrPicture)
{
    strip.setBounds (0, 0, 20, 20);
    strip.filmStrip = makeFrameStrip (10, 10, 4);
    // Zero frames with a picture, and a null picture with frames, must each draw nothing.
    strip.numFrames = 0;
    EXPECT_TRUE (isBlank (render()));

    strip.filmStrip = juce::Image();
    strip.numFrames = 4;
    EXPECT_TRUE (isBlank (render()));
}

TEST_F (FilmStripComponentTest, TruncatedFramesNeverShowTheBottomRows)
{
    // 11 rows in 3 frames: frames are 3 rows high, rows 9 and 10 belong to none.
    juce::Image picture (juce::Image::ARGB, 4, 11, true);
    {
        juce::Graphics g (picture);
        g.drawImageAt (makeFrameStrip (4, 3, 3), 0, 0);
        g.setColour (juce::Colour ((juce::uint8) 99, 200, 50));
        g.fillRect (0, 9, 4, 2);
    }

    strip.filmStrip = picture;
    strip.numFrames = 3;
    // Frame height is 11 / 3 = 3 rows, in integers. At value 1.0 only rows 6–8 should be stretched
    // over the 12-pixel height.
    strip.setBounds (0, 0, 8, 12);
    value = 1.0f;

    const auto canvas = render();
    for (int y = 1; y < 11; ++y)
        EXPECT_EQ (frameAt (canvas, 4, y), 2) << "row " << y;
}

TEST_F (FilmStripComponentTest, DrawsAtItsOpacity)
{
    // A second component on the same value, at half opacity.
    FilmStripComponent halfStrip (value, 0.5f);
    halfStrip.filmStrip = makeFrameStrip (10, 10, 2);
    halfStrip.numFrames = 2;
    halfStrip.setBounds (0, 0, 10, 10);

    auto canvas = makeCanvas (10, 10);
    {
        juce::Graphics g (canvas);
        halfStrip.paint (g);
    }

    // Half of 255 is 127.5, so 128 with ±2 allows for rounding in the blend.
    EXPECT_NEAR (canvas.getPixelAt (5, 5).getAlpha(), 128, 2);
}

TEST_F (FilmStripComponentTest, TimerTickRepaintsAndFollowsTheValue)
{
    strip.filmStrip = makeFrameStrip (10, 10, 129);
    strip.numFrames = 129;
    strip.setBounds (0, 0, 10, 10);

    value = 0.0f;
    // The snapshot draws the component through its paint, as a repaint would.
    EXPECT_EQ (frameAt (strip.createComponentSnapshot (strip.getLocalBounds()), 5, 5), 0);

    // Another thread writes the value; the next paint picks it up.
    std::thread writer ([this] { value = 0.25f; });
    writer.join();
    strip.timerCallback();
    EXPECT_EQ (frameAt (strip.createComponentSnapshot (strip.getLocalBounds()), 5, 5), 32);
}

//==============================================================================
// Image buttons.

TEST (MossgroveSimpleButton, ShowsTheUpperHalfUntilPressed)
{
    // The assertions below show which half the test strip has red (upper, normal) and which blue
    // (lower, pressed). The 16 × 32 button draws only into its upper 16 rows.
    MossgroveSimpleButton button ("Save Button");
    button.buttonStrip = makeTwoStateStrip (20, 40);
    button.setBounds (0, 0, 16, 32);

    const auto paint = [&button] (bool highlighted, bool down)
    {
        auto canvas = makeCanvas (16, 32);
        juce::Graphics g (canvas);
        button.paintButton (g, highlighted, down);
        return canvas;
    };

    const auto up = paint (false, false);
    EXPECT_TRUE (isColour (up, 8, 8, juce::Colours::red));
    EXPECT_TRUE (isColour (up, 1, 14, juce::Colours::red));
    EXPECT_TRUE (isBlank (up, { 0, 16, 16, 16 })) << "the lower half of the button stays unpainted";

    EXPECT_TRUE (isColour (paint (true, false), 8, 8, juce::Colours::red)) << "hovering changes nothing";

    const auto down = paint (true, true);
    EXPECT_TRUE (isColour (down, 8, 8, juce::Colours::blue));
    EXPECT_TRUE (isBlank (down, { 0, 16, 16, 16 }));
}

// The strip's halves are 41 / 2 = 20 rows, in integers, so the green row is outside both.
TEST (MossgroveSimpleButton, OddHeightsRoundTheHalvesDown)
{
    // A 41-row strip: rows 0-19 normal, 20-39 pressed, row 40 never drawn.
    juce::Image strip (juce::Image::ARGB, 20, 41, true);
    {
        juce::Graphics g (strip);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 20, 20);
        g.setColour (juce::Colours::blue);
        g.fillRect (0, 20, 20, 20);
        g.setColour (juce::Colours::green);
        g.fillRect (0, 40, 20, 1);
    }

    MossgroveSimpleButton button ("Odd");
    button.buttonStrip = strip;
    // A 33-px button draws 33 / 2 = 16 rows, in integers; the checks below cover all of them and
    // the blank rows after.
    button.setBounds (0, 0, 20, 33);

    auto canvas = makeCanvas (20, 33);
    juce::Graphics g (canvas);
    button.paintButton (g, false, true);

    for (int y = 0; y < 16; ++y)
        EXPECT_TRUE (isColour (canvas, 10, y, juce::Colours::blue)) << "row " << y;

    EXPECT_TRUE (isBlank (canvas, { 0, 16, 20, 17 })) << "a 33-px button draws 16 rows";
}

TEST (MossgroveSimpleButton, WithoutPictureDrawsNothingAndStillClicks)
{
    MossgroveSimpleButton button ("Empty");
    button.setBounds (0, 0, 16, 32);

    int clicks = 0;
    // triggerClick delivers the click asynchronously, so the message loop must run until the
    // handler has fired.
    button.onClick = [&clicks] { ++clicks; };

    // With no picture assigned, the snapshot must stay blank.
    EXPECT_TRUE (isBlank (button.createComponentSnapshot (button.getLocalBounds())));

    button.triggerClick();
    runMessageLoopUntil ([&clicks] { return clicks > 0; });
    EXPECT_EQ (clicks, 1);
}

TEST (Mosstogglebutton, ShowsTheToggleStatesHalfAtItsOwnSize)
{
    // The button is 24 × 49, but the state is drawn at the strip's own 30 × 30 half, so the 40 ×
    // 60 canvas is large enough to reveal it unscaled.
    Mosstogglebutton button ("poweR Button");
    button.buttonStrip = makeTwoStateStrip (30, 60);
    button.setBounds (0, 0, 24, 49);

    const auto paint = [&button] (bool down)
    {
        auto canvas = makeCanvas (40, 60);
        juce::Graphics g (canvas);
        button.paintButton (g, false, down);
        return canvas;
    };

    auto off = paint (false);
    EXPECT_TRUE (isColour (off, 15, 15, juce::Colours::red));
    EXPECT_TRUE (isColour (off, 29, 29, juce::Colours::red)) << "drawn 30 × 30, not scaled to the button";
    EXPECT_TRUE (isBlank (off, { 0, 30, 40, 30 }));

    // The down flag is ignored; only the toggle state picks the half.
    EXPECT_TRUE (isColour (paint (true), 15, 15, juce::Colours::red)) << "holding the mouse shows the current state";

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (isColour (paint (false), 15, 15, juce::Colours::blue));

    // Inside the button, the columns past 24 and the rows past 30 are never seen.
    const auto snapshot = button.createComponentSnapshot (button.getLocalBounds());
    // The snapshot is clipped to the button's 24 columns, so only its upper-left 24 × 30 of the
    // picture is seen.
    EXPECT_EQ (snapshot.getWidth(), 24);
    EXPECT_TRUE (isColour (snapshot, 23, 29, juce::Colours::blue));
    EXPECT_TRUE (isBlank (snapshot, { 0, 30, 24, 19 }));
}

TEST (Mosstogglebutton, ClickTogglesTheStateAndThePicture)
{
    Mosstogglebutton button ("Switch");
    button.buttonStrip = makeTwoStateStrip (30, 60);
    button.setBounds (0, 0, 24, 49);

    // A click must flip the toggle state on its own, with no handler set in the test.
    button.triggerClick();
    runMessageLoopUntil ([&button] { return button.getToggleState(); });
    ASSERT_TRUE (button.getToggleState());
    // After the click, a fresh snapshot shows the blue half.
    EXPECT_TRUE (isColour (button.createComponentSnapshot (button.getLocalBounds()), 10, 10, juce::Colours::blue));
}

//==============================================================================
// Level meter.

struct MeterTest : public ::testing::Test
{
    // The meter takes these levels by reference. Declared before it, they are built first and
    // destroyed after it.
    GuipluginAudioProcessor::Level left, right;
    MeterComponent meter { left, right };
};

TEST_F (MeterTest, StartsWithTwoStripsAsChildrenAndItsTimerRunning)
{
    EXPECT_EQ (meter.getNumChildComponents(), 2);
    EXPECT_EQ (meter.getChildComponent (0), &meter.leftFullStrip);
    EXPECT_EQ (meter.getChildComponent (1), &meter.rightFullStrip);
    EXPECT_TRUE (meter.isTimerRunning());
    // A 33 ms interval, about 30 updates a second. The full strips start with no frames and their
    // own timers off.
    EXPECT_EQ (meter.getTimerInterval(), 33);
    EXPECT_EQ (meter.leftFullStrip.numFrames, 0);
    EXPECT_FALSE (meter.leftFullStrip.isTimerRunning());
    EXPECT_EQ (meter.leftDimStrip.opacity, 0.5f);
    EXPECT_EQ (meter.leftFullStrip.opacity, 1.0f);
    // Checked by address: the strips must read the level's atomics directly, not copies.
    EXPECT_EQ (&meter.rightDimStrip.sourceValue, &right.dimValue);
    EXPECT_EQ (&meter.rightFullStrip.sourceValue, &right.fullValue);
}

TEST_F (MeterTest, ClipIndicatorsFollowTheirOwnRecordStrictlyAboveOne)
{
    struct Case { float leftDim, leftFull, rightDim, rightFull; bool leftLit, rightLit; };

    // An indicator lights when either of its two values is strictly above 1.0. NaN compares false,
    // so it stays unlit. The cases share one meter and run in order, so the last case checks that
    // an indicator lit by the one before hides again.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, false, false },
        { 1.0f, 1.0f, 1.0f, 1.0f, false, false },
        { 1.0001f, 0.0f, 0.0f, 0.0f, true, false },
        { 0.0f, 0.0f, 0.0f, 1.5f, false, true },
        { 0.0f, 2.0f, 3.0f, 0.0f, true, true },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), false, false },
        { 0.5f, 1.0f, 0.0f, 0.0f, false, false }, // hides again once both drop to 1.0 or below
    };

    for (const auto& c : cases)
    {
        left.dimValue = c.leftDim;
        left.fullValue = c.leftFull;
        right.dimValue = c.rightDim;
        right.fullValue = c.rightFull;
        // Called directly rather than waiting for the timer.
        meter.timerCallback();

        EXPECT_EQ (meter.leftClipIndicator.isVisible(), c.leftLit) << c.leftDim << ", " << c.leftFull;
        EXPECT_EQ (meter.rightClipIndicator.isVisible(), c.rightLit) << c.rightDim << ", " << c.rightFull;
    }
}

TEST_F (MeterTest, PlacesItsPartsTheSameWhateverItsSize)
{
    // The parts keep fixed pixel positions at both a 10 × 10 and a 900 × 200 size; setBounds moves
    // none of them.
    for (auto size : { juce::Rectangle<int> (0, 0, 10, 10), juce::Rectangle<int> (3, 4, 900, 200) })
    {
        meter.setBounds (size);
        EXPECT_EQ (meter.leftClipIndicator.getBounds(), juce::Rectangle<int> (0, 0, 4, 2));
        EXPECT_EQ (meter.rightClipIndicator.getBounds(), juce::Rectangle<int> (8, 0, 4, 2));
        EXPECT_EQ (meter.leftDimStrip.getBounds(), juce::Rectangle<int> (0, 0, 296, 50));
        EXPECT_EQ (meter.rightDimStrip.getBounds(), juce::Rectangle<int> (8, 7, 4, 140));
        EXPECT_EQ (meter.leftFullStrip.getBounds(), juce::Rectangle<int> (0, 0, 296, 50));
        EXPECT_EQ (meter.rightFullStrip.getBounds(), juce::Rectangle<int> (643, 0, 296, 50));
    }
}

TEST (Meter, ProcessorLevelsKeepIndicatorsHiddenWhileTheTimerRuns)
{
    // A real processor whose meter levels come from it, rather than from a fixture's own levels.
    ProcessorWithPresets fixture;
    auto& processor = *fixture.processor;
    MeterComponent meter (processor.meterALeft, processor.meterARight);

    // 120 ms lets the 33 ms timer fire a few times on the processor's levels, and the indicators
    // must stay hidden.
    runMessageLoopFor (120);
    EXPECT_FALSE (meter.leftClipIndicator.isVisible());
    EXPECT_FALSE (meter.rightClipIndicator.isVisible());

    processor.meterARight.fullValue = 1.2f;
    // Waits up to 1000 ms for the timer to notice the right channel's level above 1.0.
    EXPECT_TRUE (runMessageLoopUntil ([&meter] { return meter.rightClipIndicator.isVisible(); }, 1000));
    EXPECT_FALSE (meter.leftClipIndicator.isVisible());
    processor.meterARight.fullValue = 0.0f;
}

//==============================================================================
// Preset menu look-and-feel.

TEST (PresetLookAndFeel, SetsSeeThroughBoxColoursAndUsesThePanelFont)
{
    PresetLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.cornerRadius, 0.0f);
    // Box outline and background are fully transparent, and the popup background is an opaque dark
    // grey.
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::outlineColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff3e4042u);

    juce::ComboBox box;
    const auto font = lookAndFeel.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);

    const auto panel = PresetLookAndFeel::createPanelFont();
    EXPECT_EQ (font.getTypefaceName(), panel.getTypefaceName());
    // Compares typeface names: the combo box must use the panel font, which differs from JUCE's
    // default.
    EXPECT_NE (font.getTypefaceName(), juce::Font().getTypefaceName()) << "the embedded font, not the default one";
}

TEST (PresetLookAndFeel, MenuBackgroundIsSharpCorneredBlack)
{
    PresetLookAndFeel lookAndFeel;
    // Set to white, yet the test expects black: the drawn background ignores this colour id.
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::white);

    auto canvas = makeCanvas (50, 40);
    juce::Graphics g (canvas);
    lookAndFeel.drawPopupMenuBackground (g, 50, 40);

    // The corners are covered, not rounded off (the path's right edge may be a hair under full cover).
    for (auto [x, y] : { std::pair { 0, 0 }, { 49, 0 }, { 0, 39 }, { 49, 39 }, { 25, 20 } })
    {
        const auto pixel = canvas.getPixelAt (x, y);
        EXPECT_GE (pixel.getAlpha(), 250) << x << ", " << y;
        EXPECT_EQ (pixel.getRed() + pixel.getGreen() + pixel.getBlue(), 0) << x << ", " << y;
    }
}

namespace
{
juce::Image drawItem (PresetLookAndFeel& lookAndFeel, bool active, bool highlighted, const juce::String& text)
{
    auto canvas = makeCanvas (200, 22);
    juce::Graphics g (canvas);
    // Draws an item that is not a separator, not ticked and has no submenu, shortcut text, icon or
    // text colour.
    lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, active, highlighted, false, false,
                                   text, {}, nullptr, nullptr);
    return canvas;
}

int countPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getARGB() == colour.getARGB() ? 1 : 0;
    return count;
}
} // namespace

TEST (PresetLookAndFeel, ItemsHighlightOnlyWhenActive)
{
    PresetLookAndFeel lookAndFeel;
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::orange);
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    // The colour of plain item text, whether active or not.
    const auto slateGrey = juce::Colour (0xff778899);

    // Wide capitals give plenty of fully coloured text pixels to count.
    const auto highlighted = drawItem (lookAndFeel, true, true, "MMMM");
    EXPECT_TRUE (isColour (highlighted, 1, 1, juce::Colours::orange)) << "sharp-cornered fill one pixel in";
    EXPECT_TRUE (isColour (highlighted, 198, 20, juce::Colours::orange));
    // The fill starts one pixel in, so row 0 stays blank while (1, 1) and (198, 20) are orange.
    EXPECT_TRUE (isBlank (highlighted, { 0, 0, 200, 1 }));
    EXPECT_GT (countPixels (highlighted, juce::Colours::white), 0);

    for (auto active : { true, false })
    {
        // An active item drawn unhighlighted, then an inactive item with the highlight flag set,
        // which must still not highlight.
        const auto plain = drawItem (lookAndFeel, active, ! active, "MMMM");
        EXPECT_EQ (countPixels (plain, juce::Colours::orange), 0) << "active " << active;
        EXPECT_GT (countPixels (plain, slateGrey), 0) << "inactive items are not dimmed";
        EXPECT_TRUE (isBlank (plain, { 0, 0, 21, 22 })) << "text starts after the 15-px icon column";
    }
}

TEST (PresetLookAndFeel, SeparatorIsOneRowAtTheMiddleInTheCurrentColour)
{
    PresetLookAndFeel lookAndFeel;
    auto canvas = makeCanvas (100, 22);
    juce::Graphics g (canvas);
    g.setColour (juce::Colours::red);
    // A separator drawn in g's current colour, red, with no colour id involved.
    lookAndFeel.drawPopupMenuItem (g, { 0, 0, 100, 22 }, true, true, false, false, false, {}, {}, nullptr, nullptr);

    // The line runs from x = 5 to x = 94 on row 10 of the 22-px item; the blank checks confirm the
    // 5-px gap at each end and that it is only one row high.
    EXPECT_TRUE (isColour (canvas, 5, 10, juce::Colours::red));
    EXPECT_TRUE (isColour (canvas, 94, 10, juce::Colours::red));
    EXPECT_TRUE (isBlank (canvas, { 0, 10, 5, 1 }));
    EXPECT_TRUE (isBlank (canvas, { 95, 10, 5, 1 }));
    EXPECT_TRUE (isBlank (canvas, { 0, 0, 100, 10 }));
    EXPECT_TRUE (isBlank (canvas, { 0, 11, 100, 11 }));
}
