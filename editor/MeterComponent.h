#pragma once

#include "editor/FilmStripComponent.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A stereo level display over two Level records, one per channel: for each channel a
    clip indicator, shown while either value is above 1.0, and two film strips over the
    record's values (half opacity over dimValue, full opacity over fullValue).

    Its own 33 ms timer runs from construction to destruction. Message thread only; the
    values are read atomically and the records must outlive the meter.
*/
class MeterComponent : public juce::Component,
                       public juce::Timer
{
public:
    MeterComponent (GuipluginAudioProcessor::Level& left, GuipluginAudioProcessor::Level& right);
    ~MeterComponent() override;

    void resized() override;
    void timerCallback() override;

    GuipluginAudioProcessor::Level& leftLevel;
    GuipluginAudioProcessor::Level& rightLevel;
    juce::ImageComponent leftClipIndicator;
    juce::ImageComponent rightClipIndicator;
    FilmStripComponent leftDimStrip { leftLevel.dimValue, 0.5f };
    FilmStripComponent rightDimStrip { rightLevel.dimValue, 0.5f };
    FilmStripComponent leftFullStrip { leftLevel.fullValue, 1.0f };
    FilmStripComponent rightFullStrip { rightLevel.fullValue, 1.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
