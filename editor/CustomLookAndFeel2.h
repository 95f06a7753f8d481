#pragma once

#include "editor/FilmStripKnob.h"

/** Draws the LowBand knob: 129 frames of 180 × 180 from its embedded strip, scaled into
    147 × 147 at the slider's top-left. Message thread only. */
class CustomLookAndFeel2 : public FilmStripKnobLookAndFeel<180, 128, 147>
{
public:
    CustomLookAndFeel2();
};
