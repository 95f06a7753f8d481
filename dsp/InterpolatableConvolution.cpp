/*
 * Creates one set element: it records value and gain, attaches a convolution to the shared message
 * queue and queues the file's first load; moving hands over the convolution object itself.
 */
#include "InterpolatableConvolution.h"

// messageQueue is declared before convolution, so it is built first and dereferencing it in this
// initializer is valid.
InterpolatableConvolution::InterpolatableConvolution (const void* fileData, int fileBytes,
                                                      float value, float gainDecibels)
    : paramValue (value),
      linearGain (juce::Decibels::decibelsToGain (gainDecibels)),
      convolution (std::make_unique<juce::dsp::Convolution> (*messageQueue))
{
    // A negative count would become a huge size_t and send the reader past the data; with
    // nothing to read the convolution keeps its initial unit impulse.
    jassert (fileData != nullptr && fileBytes > 0);

    if (fileData == nullptr || fileBytes <= 0)
        return;

    // Recorded only for usable bytes; otherwise they stay null and 0.
    impulseResponseData = fileData;
    impulseResponseBytes = static_cast<size_t> (fileBytes);

    // The size 0 keeps the response's full length.
    convolution->loadImpulseResponse (fileData,
                                      static_cast<size_t> (fileBytes),
                                      juce::dsp::Convolution::Stereo::no,
                                      juce::dsp::Convolution::Trim::no,
                                      0,
                                      juce::dsp::Convolution::Normalise::no);
}

// messageQueue is default-built here and refers to the same shared queue; the source's convolution
// pointer is left null.
InterpolatableConvolution::InterpolatableConvolution (InterpolatableConvolution&& other) noexcept
    : paramValue (other.paramValue),
      linearGain (other.linearGain),
      convolution (std::move (other.convolution)),
      workBuffer (std::move (other.workBuffer)),
      smoothedGain (other.smoothedGain),
      wasActive (other.wasActive),
      impulseResponseData (other.impulseResponseData),
      impulseResponseBytes (other.impulseResponseBytes),
      loadedSampleRate (other.loadedSampleRate)
{
}
