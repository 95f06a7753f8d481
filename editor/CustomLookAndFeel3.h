#pragma once

#include "editor/FilmStripKnob.h"

/** Draws the PostGain knob: 129 frames of 90 × 90 from its embedded strip, scaled into
    73 × 73 at the slider's top-left. Message thread only. */
class CustomLookAndFeel3 : public FilmStripKnobLookAndFeel<90, 128, 73>
{
public:
    CustomLookAndFeel3();
};
