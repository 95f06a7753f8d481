/*
 * Builds test pictures whose pixels say what was drawn, runs the JUCE message loop until a
 * condition holds or posted messages have settled, and wraps a processor whose presets live in a
 * temporary folder. frameAt reads back the red channel that makeFrameStrip writes.
 * deliverPendingMessages is built on runMessageLoopUntil. ProcessorWithPresets builds its members
 * in declaration order: temporary, then presetsFolder read from it, then the processor given that
 * folder.
 */
#include "EditorTestSupport.h"

namespace morvane::test
{
juce::Image makeFrameStrip (int frameWidth, int frameHeight, int numFrames)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * numFrames, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < numFrames; ++frame)
    {
        // The red channel holds the frame index cast to uint8, so frame 3 is (3, 200, 50) and
        // indices above 255 wrap around.
        g.setColour (juce::Colour ((juce::uint8) frame, 200, 50));
        g.fillRect (0, frame * frameHeight, frameWidth, frameHeight);
    }

    return strip;
}

int frameAt (const juce::Image& image, int x, int y)
{
    const auto pixel = image.getPixelAt (x, y);

    // Full alpha plus the fixed green and blue rejects untouched canvas pixels (alpha 0) and
    // blends with any other colour.
    if (pixel.getAlpha() != 255 || pixel.getGreen() != 200 || pixel.getBlue() != 50)
        return -1;

    return pixel.getRed();
}

juce::Image makeTwoStateStrip (int width, int height)
{
    juce::Image strip (juce::Image::ARGB, width, height, true);
    juce::Graphics g (strip);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, width, height / 2);
    g.setColour (juce::Colours::blue);
    // Taking height - height / 2 covers odd heights: with height 7, red fills rows 0 to 2 and blue
    // fills rows 3 to 6.
    g.fillRect (0, height / 2, width, height - height / 2);
    return strip;
}

juce::Image makeCanvas (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        // Once the deadline passes, the condition is checked one last time, so a condition that
        // became true during the final dispatch slice still returns true.
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void deliverPendingMessages()
{
    // Messages are delivered in the order they were posted, so once a marker posted now
    // has arrived, everything posted before it has too.
    for (int generation = 0; generation < 3; ++generation)
    {
        // A shared flag lets the posted lambda still write safely if it runs after this round has
        // timed out; each of the three rounds also drains whatever the previous round's handlers
        // posted.
        auto arrived = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([arrived] { *arrived = true; });
        runMessageLoopUntil ([arrived] { return *arrived; }, 10000);
    }
}

ProcessorWithPresets::ProcessorWithPresets()
    : presetsFolder (temporary.get().getChildFile ("Presets")),
      processor (std::make_unique<GuipluginAudioProcessor> (presetsFolder))
{
}

juce::MemoryBlock ProcessorWithPresets::makePresetBytes (const juce::String& name, float preDrive) const
{
    // A copy, so the processor's own state keeps its name and flag.
    auto tree = processor->apvts->state.createCopy();
    tree.setProperty ("Current_Selected_Preset", name, nullptr);
    tree.setProperty ("Preset_Has_Been_Modified", false, nullptr);
    tree.getChildWithProperty ("id", "predrive").setProperty ("value", preDrive, nullptr);

    return treeBytes (tree);
}

juce::File ProcessorWithPresets::writePreset (const juce::String& relativePath, float preDrive) const
{
    const auto file = presetsFolder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    // The name inside comes from the file name alone, so "Sub/Alpha.rcp" is stored as "Alpha".
    const auto bytes = makePresetBytes (file.getFileNameWithoutExtension(), preDrive);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

float ProcessorWithPresets::parameterValue (const juce::String& id) const
{
    return processor->apvts->getRawParameterValue (id)->load();
}

void ProcessorWithPresets::setParameter (const juce::String& id, float value) const
{
    auto* parameter = processor->apvts->getParameter (id);
    // The value arrives in the parameter's own units and is mapped into 0..1, which is the form
    // setValueNotifyingHost takes.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::String ProcessorWithPresets::storedPresetName() const
{
    return processor->apvts->state.getProperty ("Current_Selected_Preset").toString();
}

bool ProcessorWithPresets::storedModifiedFlag() const
{
    return (bool) processor->apvts->state.getProperty ("Preset_Has_Been_Modified");
}
} // namespace morvane::test
