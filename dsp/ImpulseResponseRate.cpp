#include "ImpulseResponseRate.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace ImpulseResponseRate
{
namespace
{
// The rebuilt response is cut once its tail stays this far below its peak.
constexpr double tailFloor = 1.0e-6; // -120 dB

// Magnitudes are floored this far below the peak before their logarithm is taken.
constexpr double magnitudeFloor = 1.0e-8; // -160 dB

// Limits that keep absurd host rates from asking for gigabytes.
constexpr int maximumCepstrumSize = 1 << 21;
constexpr int maximumAnalysisSize = 1 << 21;

int orderOf (int powerOfTwo) noexcept
{
    int order = 0;

    while ((1 << order) < powerOfTwo)
        ++order;

    return order;
}

/** log |H| of the samples on analysisSize / 2 + 1 bins from 0 to the Nyquist frequency;
    empty when the samples are all zero. */
std::vector<double> logMagnitude (const float* samples, int numSamples, int analysisSize)
{
    const juce::dsp::FFT fft (orderOf (analysisSize));
    std::vector<float> data ((size_t) (2 * analysisSize), 0.0f);
    std::copy (samples, samples + numSamples, data.begin());
    fft.performRealOnlyForwardTransform (data.data(), true);

    const auto numBins = (size_t) (analysisSize / 2 + 1);
    std::vector<double> magnitude (numBins);
    double peak = 0.0;

    for (size_t k = 0; k < numBins; ++k)
    {
        magnitude[k] = std::hypot ((double) data[2 * k], (double) data[2 * k + 1]);
        peak = std::max (peak, magnitude[k]);
    }

    if (! (peak > 0.0) || ! std::isfinite (peak))
        return {};

    for (auto& m : magnitude)
        m = std::log (std::max (m, peak * magnitudeFloor));

    return magnitude;
}
} // namespace

juce::AudioBuffer<float> decodeFirstChannel (const void* data, size_t numBytes, double& fileRate)
{
    fileRate = 0.0;

    if (data == nullptr || numBytes == 0)
        return {};

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (data, numBytes, false), true));

    if (reader == nullptr || reader->numChannels == 0
        || reader->lengthInSamples < 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return {};

    const auto numSamples = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> result (1, numSamples);
    result.clear();

    if (numSamples > 0)
        reader->read (result.getArrayOfWritePointers(), 1, 0, numSamples);

    fileRate = reader->sampleRate;
    return result;
}

int lengthWithoutTrailingZeros (const float* samples, int numSamples) noexcept
{
    auto length = numSamples;

    while (length > 1 && samples[length - 1] == 0.0f)
        --length;

    return length;
}

juce::AudioBuffer<float> rebuildMinimumPhase (const float* samples, int numSamples, double fromRate, double toRate)
{
    jassert (fromRate > 0.0 && toRate > 0.0 && std::isfinite (fromRate) && std::isfinite (toRate));

    numSamples = lengthWithoutTrailingZeros (samples, numSamples);

    int leadingZeros = 0;

    while (leadingZeros < numSamples && samples[leadingZeros] == 0.0f)
        ++leadingZeros;

    const auto ratio = toRate / fromRate;
    const auto delay = (int) std::lround (leadingZeros * ratio);

    // Silence, or a single sample with nothing after it: flat at every frequency, so the
    // same sample (after the same silence) at any rate.
    if (leadingZeros >= numSamples - 1)
    {
        juce::AudioBuffer<float> result (1, delay + 1);
        result.clear();
        result.setSample (0, delay, leadingZeros < numSamples ? samples[leadingZeros] : 0.0f);
        return result;
    }

    const auto* onset = samples + leadingZeros;
    const auto length = numSamples - leadingZeros;

    // The cepstrum is taken on a grid whose first half holds the file's length at the new
    // rate: a minimum-phase response with the file's magnitude decays no later than the
    // file, so neither it nor its cepstrum wraps round. The file's magnitude is read off a
    // grid at least twice as fine.
    const auto expectedLength = std::ceil (length * ratio);
    const auto cepstrumSize = juce::nextPowerOfTwo ((int) juce::jlimit (4096.0, (double) maximumCepstrumSize, 2.0 * expectedLength));
    const auto analysisSize = juce::nextPowerOfTwo ((int) juce::jlimit (2.0 * length,
                                                                         (double) juce::jmax (maximumAnalysisSize, 2 * length),
                                                                         2.0 * cepstrumSize / ratio));

    const auto oldLog = logMagnitude (onset, length, analysisSize);

    if (oldLog.empty())
    {
        juce::AudioBuffer<float> silence (1, 1);
        silence.clear();
        return silence;
    }

    // The file's log magnitude on the new grid; above the old Nyquist it stays at its
    // value there.
    const juce::dsp::FFT fft (orderOf (cepstrumSize));
    std::vector<float> data ((size_t) (2 * cepstrumSize), 0.0f);
    const auto oldNyquistBin = (size_t) (analysisSize / 2);
    const auto binToOldBin = ratio * (double) analysisSize / (double) cepstrumSize;

    for (int k = 0; k <= cepstrumSize / 2; ++k)
    {
        const auto position = k * binToOldBin;
        double value = oldLog[oldNyquistBin];

        if (position < (double) oldNyquistBin)
        {
            const auto below = (size_t) position;
            const auto fraction = position - (double) below;
            value = oldLog[below] + fraction * (oldLog[below + 1] - oldLog[below]);
        }

        data[(size_t) (2 * k)] = (float) value;
    }

    // Real cepstrum, folded onto positive quefrencies: the log spectrum of the
    // minimum-phase response with that magnitude.
    fft.performRealOnlyInverseTransform (data.data());

    for (int n = 1; n < cepstrumSize / 2; ++n)
        data[(size_t) n] *= 2.0f;

    std::fill (data.begin() + cepstrumSize / 2 + 1, data.end(), 0.0f);
    fft.performRealOnlyForwardTransform (data.data(), true);

    for (int k = 0; k <= cepstrumSize / 2; ++k)
    {
        const auto value = std::exp (std::complex<double> (data[(size_t) (2 * k)], data[(size_t) (2 * k + 1)]));
        data[(size_t) (2 * k)] = (float) value.real();
        data[(size_t) (2 * k + 1)] = (float) value.imag();
    }

    fft.performRealOnlyInverseTransform (data.data());

    // Only the first half counts: what little wraps round sits at the end.
    const auto half = cepstrumSize / 2;
    float peak = 0.0f;

    for (int n = 0; n < half; ++n)
        peak = std::max (peak, std::abs (data[(size_t) n]));

    const auto threshold = (float) (peak * tailFloor);
    auto end = half;

    while (end > 1 && std::abs (data[(size_t) (end - 1)]) < threshold)
        --end;

    juce::AudioBuffer<float> result (1, delay + end);
    result.clear();
    result.copyFrom (0, delay, data.data(), end);
    return result;
}

juce::AudioBuffer<float> forSampleRate (const void* data, size_t numBytes, double sampleRate)
{
    double fileRate = 0.0;
    auto decoded = decodeFirstChannel (data, numBytes, fileRate);

    const auto usable = [] (double rate) { return rate > 0.0 && std::isfinite (rate); };

    if (decoded.getNumChannels() == 0 || ! usable (fileRate) || ! usable (sampleRate))
        return {};

    // An empty file is left to the framework, which makes it a unit impulse.
    if (decoded.getNumSamples() == 0)
        return decoded;

    if (fileRate == sampleRate)
    {
        decoded.setSize (1, lengthWithoutTrailingZeros (decoded.getReadPointer (0), decoded.getNumSamples()), true);
        return decoded;
    }

    return rebuildMinimumPhase (decoded.getReadPointer (0), decoded.getNumSamples(), fileRate, sampleRate);
}
} // namespace ImpulseResponseRate
