/*
 * Shared helpers for the tests: scoped resources that undo themselves (a uniquely named temporary
 * folder, an environment variable), ways to reach files by raw path bytes, and generators of test
 * material such as a unit impulse, plucked and sine signals, in-memory WAV files and serialised
 * value trees. The helpers keep no shared state, so tests may combine them in any order; only the
 * scoped types tie clean-up to their own lifetime.
 */
#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace morvane::test
{
juce::File createTemporaryFolder (const juce::String& prefix)
{
    // CTest runs many test processes at once: a name that merely does not exist yet can be
    // taken by two of them, so creating the folder is itself the check.
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The process ID goes into the name so that parallel test processes mostly try different
    // names, which keeps the loop below short.
    const auto process = juce::String ((int) ::getpid());

    for (int attempt = 0;; ++attempt)
    {
        // With prefix "morvane-test-" and process 1234, the tries are "morvane-test-1234-0", then
        // "morvane-test-1234-1", and so on.
        const auto candidate = base.getChildFile (prefix + process + "-" + juce::String (attempt));
        std::error_code error;

        // create_directory returns false with no error when the name already exists, so that case
        // moves on to the next attempt; any real failure sets error.
        if (std::filesystem::create_directory (candidate.getFullPathName().toStdString(), error))
            return candidate;

        // Gives up on a filesystem error or after ten thousand taken names, so the loop always
        // ends.
        if (error || attempt > 10000)
            return {};
    }
}

TemporaryFolder::TemporaryFolder()
    : folder (createTemporaryFolder ("morvane-test-"))
{
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all (folder.getFullPathName().toStdString(), error);
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable (std::string variable, const std::string& value)
    : name (std::move (variable))
{
    // The old value is copied into a std::string here because the pointer getenv returns may be
    // overwritten by the setenv below.
    if (const char* existing = std::getenv (name.c_str()))
        previous = existing;

    ::setenv (name.c_str(), value.c_str(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    // Restores the exact old bytes when there were any, otherwise removes the variable, so a test
    // leaves the environment as it found it.
    if (previous.has_value())
        ::setenv (name.c_str(), previous->c_str(), 1);
    else
        ::unsetenv (name.c_str());
}

juce::File fileWithPathBytes (const std::string& path)
{
    // The length is passed explicitly, so the whole byte string is used.
    return juce::File (juce::String::fromUTF8 (path.data(), (int) path.size()));
}

bool writeBytesAtPath (const std::string& path, const juce::MemoryBlock& bytes)
{
    // std::ofstream opens the bytes as the operating system's path, without going through
    // juce::File.
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (static_cast<const char*> (bytes.getData()), (std::streamsize) bytes.getSize());
    // good() is false if opening or writing failed.
    return out.good();
}

void loadUnitImpulse (juce::dsp::Convolution& convolution, int length, double sampleRate)
{
    juce::AudioBuffer<float> response (1, length);
    // A new AudioBuffer's samples are not zeroed by construction, so the response is cleared
    // before the single 1 is set.
    response.clear();
    response.setSample (0, 0, 1.0f);
    convolution.loadImpulseResponse (std::move (response), sampleRate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
}

std::vector<float> makePluckedSignal (int numSamples, double sampleRate, float peak, int seed)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) numSamples, 0.0f);

    const double notes[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    // At 48000 Hz each note lasts 12000 samples; jmax keeps at least one sample per note at very
    // low rates, so the loop always advances.
    const int noteLength = juce::jmax (1, (int) (0.25 * sampleRate));

    for (int start = 0, n = 0; start < numSamples; start += noteLength, ++n)
    {
        // The six frequencies repeat: the seventh note, n = 6, reuses the first.
        const double f = notes[(size_t) n % std::size (notes)];
        for (int i = start; i < juce::jmin (numSamples, start + noteLength); ++i)
        {
            const double t = (i - start) / sampleRate;
            const double env = std::exp (-6.0 * t);
            // The three partials have weights 1, 0.5 and 0.25, which sum to 1.75, so dividing by
            // 1.75 below keeps the tone within peak before the noise of at most ±0.001 is added.
            const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * f * t)
                                + 0.5 * std::sin (4.0 * juce::MathConstants<double>::pi * f * t)
                                + 0.25 * std::sin (6.0 * juce::MathConstants<double>::pi * f * t);
            out[(size_t) i] = (float) (peak * env * tone / 1.75) + 0.002f * (random.nextFloat() - 0.5f);
        }
    }

    return out;
}

std::vector<float> makeSine (int numSamples, double sampleRate, double frequency, float amplitude)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return out;
}

float maxAbsDifference (const float* a, const float* b, int numSamples)
{
    // Returns 0 when numSamples is zero or negative.
    float worst = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        worst = juce::jmax (worst, std::abs (a[i] - b[i]));
    return worst;
}

juce::MemoryBlock makeWavInMemory (const std::vector<std::vector<float>>& channels, double sampleRate, int bitsPerSample)
{
    juce::MemoryBlock wav;

    if (channels.empty())
        return wav;

    const auto numSamples = (int) channels.front().size();
    std::vector<const float*> pointers;

    for (const auto& channel : channels)
    {
        jassert ((int) channel.size() >= numSamples);
        pointers.push_back (channel.data());
    }

    // false means the stream starts writing at the beginning of wav rather than appending to what
    // it already holds.
    auto stream = std::make_unique<juce::MemoryOutputStream> (wav, false);
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate,
                                                                             (unsigned int) channels.size(),
                                                                             bitsPerSample, {}, 0));
    // If no writer was made, stream still owns the stream and deletes it on return.
    if (writer == nullptr)
        return {};

    stream.release(); // the writer owns it now
    writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), numSamples);
    writer.reset(); // finishes the header and flushes the stream into wav

    return wav;
}
juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    // Flushing puts every written byte into block before it is returned, because out is destroyed
    // only after the return value is made.
    out.flush();
    return block;
}
} // namespace morvane::test
