// A host that saves the state on a thread of its own (VST3 asks for the user-interface
// thread; not every host keeps to it) while the message thread writes the state tree:
// the parameter-state object's timer copying values, the preset store saving, the preset
// menu marking the preset modified. Every save must hold the values of its moment, and
// under ThreadSanitizer (tools/sanitize.sh thread) no data race may be reported.

#include "HostileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace morvane::hostile
{
namespace
{
/** Whether each parameter's child in the saved bytes (the last with its id, as the
    parameter-state object binds them) holds the parameter's present value. */
bool holdsPresentValues (GuipluginAudioProcessor& processor, const juce::MemoryBlock& saved)
{
    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        juce::ValueTree bound;

        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == ranged->paramID)
                bound = child;

        if (! bound.hasProperty ("value")
            || (float) bound.getProperty ("value") != processor.apvts->getRawParameterValue (ranged->paramID)->load())
            return false;
    }

    return true;
}
} // namespace

TEST (HostileThreads, SavesOnAHostThreadHoldTheirValuesWhileTheMessageThreadWritesTheTree)
{
    TemporaryFolder presets;
    auto processor = makeProcessor (presets.get());

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, stale { 0 };

    // The host's thread: its automation moves a parameter, then it saves at once. Only
    // this thread moves parameters, so the values it saves are the ones it checks.
    std::thread host ([&]
                      {
                          juce::Random random (17);
                          const auto parameters = processor->getParameters();

                          while (! stop)
                          {
                              parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

                              juce::MemoryBlock saved;
                              processor->getStateInformation (saved);

                              if (! holdsPresentValues (*processor, saved))
                                  ++stale;

                              ++saves;
                          }
                      });

    // This thread is the message thread. It stops after its time, and after a few hundred
    // saves however slow the build (ThreadSanitizer).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    int presetSaves = 0;

    while (std::chrono::steady_clock::now() < end || saves.load() < 300 || presetSaves < 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        processor->apvts->state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
        processor->presetManager->savePresetInternal (nullptr, presets.get().getChildFile ("P" + juce::String (presetSaves % 3) + ".rcp"));
        ++presetSaves;
    }

    stop = true;
    host.join();

    EXPECT_EQ (stale.load(), 0) << "of " << saves.load() << " saves";
    RecordProperty ("saves", saves.load());
    RecordProperty ("presetSaves", presetSaves);
}
} // namespace morvane::hostile
