// Writes each embedded impulse response as the plug-in's bands load it at a sample rate:
// one file <name>.f32 per response in the output folder, raw little-endian 32-bit floats
// at that rate, stored level (the band's gain not applied).
//
//   morvane_responses_at_rate <sample rate in Hz> <output folder>

#include "dsp/ImpulseResponseRate.h"

#include <EmbeddedResources.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <sample rate in Hz> <output folder>\n", argv[0]);
        return 2;
    }

    const auto sampleRate = juce::String (argv[1]).getDoubleValue();
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    if (! (sampleRate > 0.0) || ! folder.createDirectory())
    {
        std::fprintf (stderr, "need a positive rate and a folder that can be created\n");
        return 2;
    }

    // Every file once: both bands share the neutral impulse.
    std::vector<EmbeddedResources::BandResponse> files;

    for (const auto* band : { &EmbeddedResources::lowBandResponses(), &EmbeddedResources::highBandResponses() })
        for (const auto& file : *band)
            if (std::none_of (files.begin(), files.end(), [&] (const auto& f) { return f.data == file.data; }))
                files.push_back (file);

    for (const auto& file : files)
    {
        const auto response = ImpulseResponseRate::forSampleRate (file.data, (size_t) file.size, sampleRate);

        if (response.getNumChannels() == 0)
        {
            std::fprintf (stderr, "%s: not readable\n", file.name);
            return 1;
        }

        juce::MemoryOutputStream bytes;

        for (int i = 0; i < response.getNumSamples(); ++i)
            bytes.writeFloat (response.getSample (0, i));

        const auto target = folder.getChildFile (juce::String (file.name) + ".f32");

        if (! target.replaceWithData (bytes.getData(), bytes.getDataSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", target.getFullPathName().toRawUTF8());
            return 1;
        }

        std::printf ("%-20s %6d samples\n", file.name, response.getNumSamples());
    }

    return 0;
}
