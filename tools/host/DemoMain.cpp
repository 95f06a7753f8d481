// morvane_demo <bundle> <outdir>
//
// Hosts an installed Morvane bundle through JUCE's VST3 hosting, as a DAW would, runs a
// plucked-string phrase through a few settings and writes each result as a 24-bit WAV
// file, printing its level and how long the processing took against real time.

#include "HostedPlugin.h"
#include "PluckedPhrase.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double phraseSeconds = 6.0;
// -15 dBFS leaves room for the bands' boost at their top positions.
const float inputPeak = juce::Decibels::decibelsToGain (-15.0f);

struct Setting
{
    const char* name;
    const char* description;
    // Normalised values by parameter ID; everything else stays at its default.
    std::vector<std::pair<const char*, float>> values;
};

const std::vector<Setting>& settings()
{
    // Band knobs run from -15 (normalised 0) to +15 (normalised 1); the drive type's
    // three positions are its normalised values 0, 0.5 and 1.
    static const std::vector<Setting> all {
        { "neutral", "every parameter at its default (drive type 0)", {} },
        { "drive-mid", "drive type 0.5", { { "drivetype", 0.5f } } },
        { "drive-high", "drive type 1 (driven, then halved)", { { "drivetype", 1.0f } } },
        { "power-on", "power switch on: drive model out, drive type 1 ignored",
          { { "poweR power", 1.0f }, { "drivetype", 1.0f } } },
        { "bands-min", "both bands at -15", { { "highband", 0.0f }, { "lowband", 0.0f } } },
        { "bands-max", "both bands at +15", { { "highband", 1.0f }, { "lowband", 1.0f } } },
    };
    return all;
}

struct Level
{
    double peakDb;
    double rmsDb;
};

Level measure (const juce::AudioBuffer<float>& buffer)
{
    double peak = 0.0, sumOfSquares = 0.0;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            peak = juce::jmax (peak, (double) std::abs (data[i]));
            sumOfSquares += (double) data[i] * data[i];
        }
    }

    const auto count = (double) buffer.getNumChannels() * buffer.getNumSamples();
    const auto toDb = [] (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -200.0; };
    return { toDb (peak), toDb (std::sqrt (sumOfSquares / count)) };
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

int run (const juce::File& bundle, const juce::File& outDir)
{
    if (! outDir.createDirectory())
    {
        std::fprintf (stderr, "Cannot create %s\n", outDir.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto input = morvane::host::PluckedPhrase::render (sampleRate, phraseSeconds, inputPeak);
    const auto inputFile = outDir.getChildFile ("input.wav");

    if (! writeWav (inputFile, input))
    {
        std::fprintf (stderr, "Cannot write %s\n", inputFile.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto inputLevel = measure (input);
    std::printf ("Morvane demo: %s\n", bundle.getFullPathName().toRawUTF8());
    std::printf ("%.1f s plucked-string phrase, stereo, %.0f Hz, blocks of %d samples\n\n",
                 phraseSeconds, sampleRate, blockSize);
    std::printf ("%-12s %10s %10s %12s  %s\n", "setting", "peak dBFS", "RMS dBFS", "time / real", "file");
    std::printf ("%-12s %10.1f %10.1f %12s  %s\n", "input", inputLevel.peakDb, inputLevel.rmsDb, "-",
                 inputFile.getFileName().toRawUTF8());

    for (const auto& setting : settings())
    {
        // A fresh instance per setting, so each render starts from the same state.
        juce::String error;
        auto plugin = morvane::host::HostedPlugin::load (bundle, error);

        if (plugin == nullptr)
        {
            std::fprintf (stderr, "Cannot load %s: %s\n", bundle.getFullPathName().toRawUTF8(), error.toRawUTF8());
            return 1;
        }

        if (! plugin->prepare (sampleRate, blockSize, input.getNumChannels()))
        {
            std::fprintf (stderr, "The plug-in refused a stereo layout\n");
            return 1;
        }

        for (const auto& [id, value] : setting.values)
        {
            if (! plugin->setParameter (id, value))
            {
                std::fprintf (stderr, "The plug-in has no parameter \"%s\"\n", id);
                return 1;
            }
        }

        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto output = plugin->render (input);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        const auto file = outDir.getChildFile (juce::String (setting.name) + ".wav");

        if (! writeWav (file, output))
        {
            std::fprintf (stderr, "Cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }

        const auto level = measure (output);
        std::printf ("%-12s %10.1f %10.1f %12.4f  %s  (%s)%s\n", setting.name, level.peakDb, level.rmsDb,
                     seconds / phraseSeconds, file.getFileName().toRawUTF8(), setting.description,
                     level.peakDb > 0.0 ? " [clipped in the file]" : "");
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <Morvane.vst3 bundle> <output folder>\n", argv[0]);
        return 2;
    }

    // Without DISPLAY the plug-in's framework falls back to ":0", which on a headless
    // machine may be another job's short-lived virtual display; its end would end this
    // process too. The demo draws nothing, so it points an unset DISPLAY nowhere.
    ::setenv ("DISPLAY", ":-1", 0);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return run (cwd.getChildFile (juce::String::fromUTF8 (argv[1])), cwd.getChildFile (juce::String::fromUTF8 (argv[2])));
}
