#pragma once

#include "editor/FilmStripKnob.h"

/** Draws the three-position DriveType switch: 3 frames of 90 × 90 from its embedded strip, scaled into
    73 × 73 at the slider's top-left. Message thread only. */
class CustomLookAndFeel3b : public FilmStripKnobLookAndFeel<90, 2, 73>
{
public:
    CustomLookAndFeel3b();
};
