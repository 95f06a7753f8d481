#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

/** One impulse response of an IRInterpProcessor: the value at which it applies, a fixed
    gain, its convolution, a work buffer for one slice of a block and the ramped weight
    with which its result enters the set's mix. The owning set prepares, weights and runs
    it through the public members.

    The impulse-response bytes are neither copied nor owned: they are read later, in place,
    on JUCE's shared convolution loader thread or when the convolution is prepared. The
    caller keeps them valid and unchanged for the element's whole life.

    Every element of every instance in the process shares one queue and one loader
    thread, and any number of threads may write to the queue at once (the build mends
    JUCE's queue, which took one writer at a time: cmake/patches/). A load is requested
    only by the constructor and by the owning set's prepare(), so never on an audio
    thread and never while the same convolution processes, which the mended queue relies
    on: a load may wait for another thread's write, and one that finds the queue full
    waits in its convolution until the set prepares it.
*/
class InterpolatableConvolution
{
public:
    /** Queues the reading of a complete audio file in memory (only its first channel is
        used, untrimmed and at its stored level); cannot fail, bad bytes are met later by
        JUCE's reader. A gain at or below -100 dB is silence. Each preparation of the set
        then loads the response built from the same bytes for its rate. */
    InterpolatableConvolution (const void* impulseResponseData, int impulseResponseBytes,
                               float value, float gainDecibels);

    /** Takes over the convolution object itself, so a read still waiting for it stays
        valid; the source keeps only its queue reference. */
    InterpolatableConvolution (InterpolatableConvolution&& other) noexcept;

    InterpolatableConvolution (const InterpolatableConvolution&) = delete;
    InterpolatableConvolution& operator= (const InterpolatableConvolution&) = delete;
    InterpolatableConvolution& operator= (InterpolatableConvolution&&) = delete;

    float paramValue;
    float linearGain;

    // Declared before the convolution: the queue must outlive every convolution built on it.
    juce::SharedResourcePointer<juce::dsp::ConvolutionMessageQueue> messageQueue;
    std::unique_ptr<juce::dsp::Convolution> convolution;

    juce::AudioBuffer<float> workBuffer;
    juce::dsp::Gain<float> smoothedGain;

    /** True once the convolution has run since it was last prepared or reset, so that a
        fade-out that has ended clears the history exactly once. */
    bool wasActive = false;

    /** The file, kept so that every preparation builds the response for its rate from the
        file's own bytes. */
    const void* impulseResponseData = nullptr;
    size_t impulseResponseBytes = 0;

    /** The rate of the response last handed to the convolution; 0 before the first. */
    double loadedSampleRate = 0.0;
};
