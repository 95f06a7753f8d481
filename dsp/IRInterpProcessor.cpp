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

void IRInterpProcessor::prepare (double hostSampleRate, int maximumBlockSize, int numChannels, float)
{
    setParamValue (0.0f);

    // Only a usable rate ever reaches JUCE's convolution: others hang it, exhaust memory
    // or give NaNs.
    const auto sampleRate = SampleRateRange::usable (hostSampleRate);

    const juce::dsp::ProcessSpec spec { sampleRate,
                                        static_cast<juce::uint32> (juce::jmax (0, maximumBlockSize)),
                                        static_cast<juce::uint32> (juce::jmax (0, numChannels)) };

    for (auto& element : convolutions)
    {
        loadResponseForRate (element, sampleRate);

        // Runs every request still waiting in the shared queue on this thread first (the
        // constructor's read of the file, then the load above, in that order), so the
        // engine is built from the response for this rate.
        element.convolution->prepare (spec);
        element.workBuffer.setSize (numChannels, maximumBlockSize);

        // The weight's present value becomes its value-0.0 target, with no ramp running.
        element.smoothedGain.prepare (spec);
        element.smoothedGain.setRampDurationSeconds (0.05);

        element.wasActive = false;
    }
}

void IRInterpProcessor::process (juce::AudioBuffer<float>& buffer)
{
    for (auto& element : convolutions)
    {
        element.workBuffer.makeCopyOf (buffer);

        auto& weight = element.smoothedGain;

        if (weight.isSmoothing() || weight.getGainLinear() != 0.0f)
        {
            element.wasActive = true;

            juce::dsp::AudioBlock<float> block (element.workBuffer);
            const juce::dsp::ProcessContextReplacing<float> context (block);
            element.convolution->process (context);
            weight.process (context);
        }
        else
        {
            // Silent elements are not convolved; once a fade-out has ended the history is
            // cleared, so a later fade-in starts from silence instead of an old tail.
            if (element.wasActive)
            {
                element.wasActive = false;
                element.convolution->reset();
            }

            element.workBuffer.clear();
        }
    }

    buffer.clear();

    const auto numSamples = buffer.getNumSamples();

    for (auto& element : convolutions)
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.addFrom (channel, 0, element.workBuffer, channel, 0, numSamples);
}
