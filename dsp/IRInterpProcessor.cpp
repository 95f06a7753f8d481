#include "IRInterpProcessor.h"

#include "ImpulseResponseRate.h"
#include "SampleRateRange.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Hands the element's convolution the response built for this rate, at this rate, so
    the framework has nothing left to resample. At the rate already loaded the
    convolution still holds that response, and preparing it rebuilds the engine.

    JUCE builds an engine at every load and again at every new rate, so after a change of
    rate the load's engine, built at the previous rate, is thrown away. Loading after the
    preparation instead would only swap the response in once the first blocks had played
    the old one. */
void loadResponseForRate (InterpolatableConvolution& element, double sampleRate)
{
    if (element.loadedSampleRate == sampleRate || element.convolution == nullptr)
        return;

    auto response = ImpulseResponseRate::forSampleRate (element.impulseResponseData, element.impulseResponseBytes, sampleRate);

    // Unreadable bytes, or a file whose own rate is no rate, stay the framework's
    // business, as the constructor's request left them.
    if (response.getNumChannels() == 0)
        return;

    element.convolution->loadImpulseResponse (std::move (response), sampleRate,
                                              juce::dsp::Convolution::Stereo::no,
                                              juce::dsp::Convolution::Trim::no,
                                              juce::dsp::Convolution::Normalise::no);
    element.loadedSampleRate = sampleRate;
}
} // namespace

void IRInterpProcessor::setIRForValue (const void* impulseResponseData, int impulseResponseBytes, float value, float gainDecibels)
{
    if (convolutions.empty())
    {
        minValue = value;
        maxValue = value;
    }
    else
    {
        minValue = value < minValue ? value : minValue;
        maxValue = value > maxValue ? value : maxValue;
    }

    sortedIndices.push_back (sortedIndices.size());
    convolutions.emplace_back (impulseResponseData, impulseResponseBytes, value, gainDecibels);
}

void IRInterpProcessor::setParamValue (float value) noexcept
{
    if (convolutions.empty())
        return;

    if (convolutions.size() == 1)
    {
        auto& only = convolutions.front();
        only.smoothedGain.setGainLinear (only.linearGain);
        return;
    }

    const auto x = juce::jlimit (minValue, maxValue, value);

    const auto isCloserToValue = [this, x] (size_t a, size_t b)
    {
        return std::abs (convolutions[a].paramValue - x) < std::abs (convolutions[b].paramValue - x);
    };

    std::sort (sortedIndices.begin(), sortedIndices.end(), isCloserToValue);

    auto& nearest = convolutions[sortedIndices.front()];
    const auto numElements = sortedIndices.size();

    // The partner is the nearest element on the other side of x. On evenly spaced values that
    // is always the second in sorted order; on uneven ones the second nearest may lie on the
    // same side, which would push the weight below one half or below zero, and a duplicate of
    // the nearest value would divide by zero. Duplicates are passed over, so only the first
    // of them in sorted order sounds.
    auto partnerPosition = numElements;

    if (nearest.paramValue != x)
    {
        const auto nearestIsBelow = nearest.paramValue < x;

        for (size_t i = 1; i < numElements; ++i)
        {
            const auto candidate = convolutions[sortedIndices[i]].paramValue;

            if (nearestIsBelow ? candidate > x : candidate < x)
            {
                partnerPosition = i;
                break;
            }
        }
    }

    // An exact hit, or no partner at all (only possible for a value that is not a number).
    if (partnerPosition == numElements)
    {
        nearest.smoothedGain.setGainLinear (nearest.linearGain);

        for (size_t i = 1; i < numElements; ++i)
            convolutions[sortedIndices[i]].smoothedGain.setGainLinear (0.0f);

        return;
    }

    auto& partner = convolutions[sortedIndices[partnerPosition]];
    const auto w = 1.0f - std::abs ((nearest.paramValue - x) / (nearest.paramValue - partner.paramValue));

    nearest.smoothedGain.setGainLinear (nearest.linearGain * w);
    partner.smoothedGain.setGainLinear ((1.0f - w) * partner.linearGain);

    for (size_t i = 1; i < numElements; ++i)
        if (i != partnerPosition)
            convolutions[sortedIndices[i]].smoothedGain.setGainLinear (0.0f);
}

void IRInterpProcessor::prepare (double hostSampleRate, int maximumBlockSize, int numChannels, std::optional<float> startValue)
{
    setParamValue (startValue.value_or (0.0f));

    // Only a usable rate ever reaches JUCE's convolution: others hang it, exhaust memory
    // or give NaNs. A maximum of 0 divides by zero in it.
    const auto sampleRate = SampleRateRange::usable (hostSampleRate);
    sliceLength = sliceLengthFor (maximumBlockSize);
    preparedChannels = juce::jmax (0, numChannels);

    const juce::dsp::ProcessSpec spec { sampleRate,
                                        static_cast<juce::uint32> (sliceLength),
                                        static_cast<juce::uint32> (preparedChannels) };

    for (auto& element : convolutions)
    {
        loadResponseForRate (element, sampleRate);

        // Runs every request still waiting in the shared queue on this thread first (the
        // constructor's read of the file, then the load above, in that order), so the
        // engine is built from the response for this rate.
        element.convolution->prepare (spec);
        element.workBuffer.setSize (preparedChannels, sliceLength);

        // The weight's present value becomes its start value's target, with no ramp running.
        element.smoothedGain.prepare (spec);
        element.smoothedGain.setRampDurationSeconds (0.05);

        element.wasActive = false;
    }
}

void IRInterpProcessor::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), preparedChannels);

    // Nothing was prepared for these channels (nor for any, before the first preparation).
    for (int channel = numChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numChannels == 0)
        return;

    for (int start = 0; start < numSamples; start += sliceLength)
        processSlice (buffer, start, juce::jmin (sliceLength, numSamples - start), numChannels);
}

void IRInterpProcessor::processSlice (juce::AudioBuffer<float>& buffer, int start, int length, int numChannels)
{
    for (auto& element : convolutions)
    {
        auto& weight = element.smoothedGain;

        if (weight.isSmoothing() || weight.getGainLinear() != 0.0f)
        {
            element.wasActive = true;

            for (int channel = 0; channel < numChannels; ++channel)
                element.workBuffer.copyFrom (channel, 0, buffer, channel, start, length);

            auto block = juce::dsp::AudioBlock<float> (element.workBuffer)
                             .getSubsetChannelBlock (0, (size_t) numChannels)
                             .getSubBlock (0, (size_t) length);
            const juce::dsp::ProcessContextReplacing<float> context (block);
            element.convolution->process (context);
            weight.process (context);
        }
        else if (element.wasActive)
        {
            // Silent elements are not convolved; once a fade-out has ended the history is
            // cleared, so a later fade-in starts from silence instead of an old tail.
            element.wasActive = false;
            element.convolution->reset();
        }
    }

    // wasActive now marks exactly the elements convolved in this slice; the others add
    // nothing.
    for (int channel = 0; channel < numChannels; ++channel)
        buffer.clear (channel, start, length);

    for (auto& element : convolutions)
        if (element.wasActive)
            for (int channel = 0; channel < numChannels; ++channel)
                buffer.addFrom (channel, start, element.workBuffer, channel, 0, length);
}
