#pragma once

#include "processor/PluginProcessor.h"
#include "support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace morvane::test
{
/** A film strip of frames frameWidth × frameHeight, each frame one opaque colour whose
    red channel is the frame index (green 200, blue 50), so a pixel tells which frame
    was drawn. */
juce::Image makeFrameStrip (int frameWidth, int frameHeight, int numFrames);

/** The frame index a pixel of makeFrameStrip shows, or -1 when the pixel is not an
    exact frame colour (nothing drawn there, or a blend). */
int frameAt (const juce::Image& image, int x, int y);

/** A picture of width × height: the upper half opaque red, the lower half opaque blue. */
juce::Image makeTwoStateStrip (int width, int height);

/** A blank ARGB picture to draw into. */
juce::Image makeCanvas (int width, int height);

/** Runs the message loop until the condition holds or the timeout passes; returns the
    condition's last value. */
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 3000);

/** Runs the message loop for a while (timers tick, posted messages arrive). */
void runMessageLoopFor (int milliseconds);

/** Delivers every message already posted, and those that they post in turn, a few
    generations deep: asynchronous change notifications and what they set off. Does not
    depend on how fast the machine is. */
void deliverPendingMessages();

/** A processor whose presets live in a temporary folder, never in the user's own. */
struct ProcessorWithPresets
{
    ProcessorWithPresets();

    /** Preset bytes as the store writes them: the processor's state with one
        "predrive" value and the given preset name, not modified. */
    juce::MemoryBlock makePresetBytes (const juce::String& name, float preDrive) const;

    /** Writes a preset file at the path relative to the presets folder (parent folders
        created); its name inside is the file name without extension. */
    juce::File writePreset (const juce::String& relativePath, float preDrive = -5.0f) const;

    float parameterValue (const juce::String& id) const;
    void setParameter (const juce::String& id, float value) const;
    juce::String storedPresetName() const;
    bool storedModifiedFlag() const;

    TemporaryFolder temporary;
    juce::File presetsFolder;
    std::unique_ptr<GuipluginAudioProcessor> processor;
};
} // namespace morvane::test
