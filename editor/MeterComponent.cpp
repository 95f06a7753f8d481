/*
 * Builds a stereo meter from two Level records. Each film strip reads its value only when it
 * paints. The meter's own timer, started in the constructor, only shows or hides the two clip
 * indicators. resized places every child at fixed pixel positions.
 */
#include "MeterComponent.h"

MeterComponent::MeterComponent (GuipluginAudioProcessor::Level& left, GuipluginAudioProcessor::Level& right)
    : leftLevel (left),
      rightLevel (right)
{
    addAndMakeVisible (leftFullStrip);
    addAndMakeVisible (rightFullStrip);
    // The Timer base stops this timer when the meter is destroyed.
    startTimer (33);
}

MeterComponent::~MeterComponent() = default;

void MeterComponent::resized()
{
    // Fixed places, whatever the meter's own size.
    leftClipIndicator.setBounds (0, 0, 4, 2);
    rightClipIndicator.setBounds (8, 0, 4, 2);
    leftDimStrip.setBounds (0, 0, 296, 50);
    rightDimStrip.setBounds (8, 7, 4, 140);
    leftFullStrip.setBounds (0, 0, 296, 50);
    rightFullStrip.setBounds (643, 0, 296, 50);
}

void MeterComponent::timerCallback()
{
    // Strict comparisons: exactly 1.0, or a NaN, does not light an indicator.
    leftClipIndicator.setVisible (leftLevel.dimValue.load() > 1.0f || leftLevel.fullValue.load() > 1.0f);
    rightClipIndicator.setVisible (rightLevel.dimValue.load() > 1.0f || rightLevel.fullValue.load() > 1.0f);
}
