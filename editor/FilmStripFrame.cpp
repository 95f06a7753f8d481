#include "editor/FilmStripFrame.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace FilmStripFrame
{
namespace
{
/** Parameter values reach the knobs through float, so a band knob's centre arrives as
    9.5e-7 and post gain's -24 as -23.9999981: a few millionths of a frame past the centre
    mark. Anything this small is noise, not a turn; the finest real step (0.001 on a
    30-wide range) is 0.004 of a frame. */
constexpr double noiseInFrames = 1.0e-4;
} // namespace

int pick (double position, int lastFrame, Rounding rounding) noexcept
{
    // The ends are settled before any conversion to int, which a huge value would overflow.
    if (! (position > 0.0))
        return 0;

    if (position >= (double) lastFrame)
        return lastFrame;

    // roundToInt rounds in the FPU's default mode, so an exact half lands on the even frame.
    const auto frame = rounding == Rounding::nearestEven ? juce::roundToInt (position)
                                                         : (int) std::ceil (position - noiseInFrames);
    return juce::jlimit (0, lastFrame, frame);
}
} // namespace FilmStripFrame
