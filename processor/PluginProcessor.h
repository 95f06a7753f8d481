#pragma once

#include "dsp/IRInterpProcessor.h"
#include "dsp/RT_LSTM.h"
#include "processor/ParameterIDs.h"
#include "processor/ProcessorPresetManager.h"
#include "processor/StateTreeMirror.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

/** Morvane's audio processor: input gain, a drive model per channel, output gain, then
    the high-band and low-band impulse-response sets, in series.

    Members are built in declaration order and destroyed in reverse: oversamplingChoices
    comes before apvts (the layout reads it), stateMirror after apvts (it listens to its
    tree) and presetManager after both (it refers to apvts and saves through the mirror),
    so the preset store goes first.

    Threads: the constructor, prepareToPlay and the state functions run off the audio
    thread; getStateInformation may run on any of those threads at once with the message
    thread's writers of the state tree (it reads the mirror, never the live tree).
    processBlock runs on the audio thread and never overlaps prepareToPlay.
    processBlock takes no lock and allocates nothing. It takes blocks of any length,
    also longer than the maximum the host announced (some hosts exceed it), and any
    announced maximum, 0 and below included (see BlockLengthRange).
*/
class GuipluginAudioProcessor : public juce::AudioProcessor
{
public:
    GuipluginAudioProcessor();

    /** Keeps its presets in presetsFolder rather than the user's application-data
        folder (tests and tools that must not touch the user's presets). */
    explicit GuipluginAudioProcessor (const juce::File& presetsFolder);

    ~GuipluginAudioProcessor() override;

    /** The user's presets folder: application data + "Hollowmere/Presets/Morvane/"; an
        empty File (no presets folder) when the home folder's path is not UTF-8. */
    static juce::File getDefaultPresetsFolder();

    /** A band knob's position (-15..15) as the value of its impulse-response set (0..1). */
    static float bandValueForKnob (float knob) noexcept;

    const juce::String getName() const override;

    /** Prepares every stage for the rate and block length (see BlockLengthRange). Each band
        starts at rest at its knob's value; the gains fade in from silence after the first
        preparation and settle on their last targets after later ones. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts) const override;

    /** The seven parameters, in host order. Reads oversamplingChoices. */
    juce::AudioProcessorValueTreeState::ParameterLayout generateLayout();

    /** Two values a level meter draws; the processor leaves both at zero. */
    struct Level
    {
        std::atomic<float> dimValue { 0.0f };
        std::atomic<float> fullValue { 0.0f };
    };

    std::atomic<float> lampValue { 0.0f };
    Level meterALeft;
    Level meterARight;
    Level meterBLeft;
    Level meterBRight;

private:
    RT_LSTM lstmLeft;
    RT_LSTM lstmRight;
    juce::StringArray oversamplingChoices { "off", "2x", "4x", "8x" };

public:
    std::unique_ptr<juce::AudioProcessorValueTreeState> apvts;

private:
    std::unique_ptr<StateTreeMirror> stateMirror;

public:
    std::unique_ptr<ProcessorPresetManager> presetManager;

private:
    IRInterpProcessor lowBandIR;
    IRInterpProcessor highBandIR;
    juce::dsp::Gain<float> preDriveGain;
    juce::dsp::Gain<float> postDriveGain;

    // Lets the tests look at the private stages without widening the interface.
    friend struct GuipluginAudioProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessor)
};
