#pragma once

/** How every film strip of the window turns a position, counted in frames, into the
    frame it shows. The lamp and meter strips round to the nearest frame; the knobs round
    up, so any value above a knob's start already turns it. */
namespace FilmStripFrame
{
enum class Rounding
{
    nearestEven, ///< the nearest frame, a half going to the even one
    up           ///< the next frame up, ignoring float noise just past a frame
};

/** The frame, 0 to lastFrame, for a position in frames. Anything at or past an end,
    infinities included, shows that end's frame; NaN shows frame 0. */
int pick (double position, int lastFrame, Rounding rounding) noexcept;
} // namespace FilmStripFrame
