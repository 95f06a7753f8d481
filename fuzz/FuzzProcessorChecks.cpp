/*
 * Checks shared by the processor fuzzers, all run on one processor that sharedProcessor builds
 * once and never frees. A fuzzer restores outside bytes first, then calls checkParametersInRange,
 * checkSaveRestoreRoundTrip and checkProcessing. The round-trip check saves, re-serialises the
 * save through StateTreeReader, restores, checks ranges and saves again, comparing bytes and raw
 * parameter values. Any failed check goes to fail, which prints and aborts.
 */
#include "FuzzProcessorChecks.h"

#include "processor/StateTreeReader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace morvane::fuzz
{
namespace
{
constexpr double sampleRate = 48000.0;
// Used both to prepare the processor and to size checkProcessing's buffer, so each processed block
// matches the prepared size.
constexpr int blockSize = 256;

std::vector<float> parameterValues (GuipluginAudioProcessor& processor)
{
    std::vector<float> values;

    // Only ranged parameters have an ID to look up; others are skipped, so the vector follows
    // getParameters' order.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (processor.apvts->getRawParameterValue (ranged->paramID)->load());

    return values;
}

bool sameValues (const std::vector<float>& a, const std::vector<float>& b)
{
    // Compared as bytes rather than with ==, so a NaN matches an identical NaN, while 0.0 and -0.0
    // count as different.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

juce::MemoryBlock save (GuipluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (GuipluginAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** Whether each parameter finds a child with a stored value: the last child whose "id"
    reads as the parameter's ID, as the parameter-state object binds them. */
bool everyParameterHasStoredValue (GuipluginAudioProcessor& processor)
{
    const auto& state = processor.apvts->state;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        juce::ValueTree bound;

        for (const auto& child : state)
            if (child.getProperty ("id").toString() == ranged->paramID)
                bound = child;

        if (! bound.isValid() || ! bound.hasProperty ("value"))
            return false;
    }

    return true;
}
} // namespace

void fail (const char* what)
{
    std::fprintf (stderr, "\n*** Morvane fuzz check failed: %s\n", what);
    // Flushed so the message is written out before abort ends the process.
    std::fflush (stderr);
    std::abort();
}

GuipluginAudioProcessor& sharedProcessor()
{
    // A static local: built on the first call, from whichever fuzzer initialiser runs first, and
    // reused for every input.
    static GuipluginAudioProcessor* processor = []
    {
        // A name no existing file uses, so this run's presets never mix with files already in the
        // temporary folder.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("morvane-fuzz-presets", "");
        // Never destroyed: the run ends with the process, and JUCE's singletons may be
        // gone by the time static destructors run.
        auto* p = new GuipluginAudioProcessor (folder);
        // Two inputs and two outputs, matching the two channels checkProcessing fills.
        p->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        p->prepareToPlay (sampleRate, blockSize);
        return p;
    }();

    return *processor;
}

void checkParametersInRange (GuipluginAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto normalised = parameter->getValue();

        // Written as a negated range test so that NaN, which fails both comparisons, is caught
        // too.
        if (! (normalised >= 0.0f && normalised <= 1.0f))
            fail ("a parameter's normalised value is outside 0..1 or not a number");

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto value = processor.apvts->getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();

            if (! (value >= range.start && value <= range.end))
                fail ("a parameter's value is outside its range or not a number");
        }
    }
}

void checkSaveRestoreRoundTrip (GuipluginAudioProcessor& processor)
{
    const auto valuesBefore = parameterValues (processor);
    // Taken before the save, as it decides below whether the strict equality checks apply.
    const auto fullyStored = everyParameterHasStoredValue (processor);
    const auto first = save (processor);

    // Whatever was restored, reading the save must not stop short of any of it.
    {
        juce::MemoryBlock reread;
        // false: the stream writes over reread from the start instead of appending to it.
        juce::MemoryOutputStream out (reread, false);
        // Parsing the save and writing the tree back must give exactly the saved bytes; a shorter
        // result means the reader stopped early.
        StateTreeReader::read (first.getData(), first.getSize()).writeToStream (out);
        out.flush();

        if (reread != first)
            fail ("a saved state does not read back whole");
    }

    restore (processor, first);
    checkParametersInRange (processor);

    const auto second = save (processor);
    const auto valuesAfter = parameterValues (processor);

    // A parameter without a stored value is reset to its default by the restore, so only then may
    // values and bytes differ from the first save.
    if (fullyStored)
    {
        if (! sameValues (valuesBefore, valuesAfter))
            fail ("restoring saved bytes changed a parameter's value");

        if (first != second)
            fail ("saving after restoring saved bytes gave different bytes");
    }

    restore (processor, second);

    if (save (processor) != second || ! sameValues (valuesAfter, parameterValues (processor)))
        fail ("a second save-restore round is not stable");
}

void checkProcessing (GuipluginAudioProcessor& processor)
{
    // Static so one buffer serves every input; it is refilled on each call, so nothing carries
    // over through it.
    static juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (channel, i, 0.5f * std::sin (0.05f * (float) (i + 7 * channel)));

    processor.processBlock (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                fail ("processing after the restore gave a sample that is not finite");
}
} // namespace morvane::fuzz
