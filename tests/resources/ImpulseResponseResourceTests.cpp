/*
 * Checks the 21 embedded WAV impulse responses of two bands, each band being eleven files in value
 * order that share a neutral unit impulse at index 5. bandEntries pairs each resource with its
 * expected channel count, a gain in dB and a row of expected magnitudes, and allFiles lists each
 * file once. decode reads a file through JUCE's WAV reader into left-justified integers, and
 * responseAt takes a single-frequency DFT of the first channel. The tests cover format, identical
 * stereo channels, RIFF layout, onset at sample zero, magnitude against the tables, and halfway
 * mixes of neighbours near Nyquist.
 */
#include "EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
constexpr int numTableFrequencies = 10;
using TableRow = std::array<double, numTableFrequencies>;

// Column f of each table row is the expected magnitude at tableFrequencies[f]; the top probe, 20
// kHz, stays below the 22.05 kHz Nyquist of a 44.1 kHz file.
constexpr TableRow tableFrequencies { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 };

// Magnitude in dB at 44.1 kHz with the gain of the band's call applied; index k is the
// band value k / 10.
constexpr std::array<TableRow, 11> lowBandTable { {
    { -17.0, -13.8, -9.5, -5.0, -1.3, -0.4, -0.1, 0.0, 0.1, -1.4 },
    { -13.4, -10.3, -6.2, -1.9, 0.9, 0.7, 0.3, 0.1, 0.1, -1.4 },
    { -10.5, -7.7, -3.9, -0.3, 0.9, 0.4, 0.1, 0.1, 0.1, -1.4 },
    { -7.1, -4.7, -1.8, 0.4, 0.6, 0.2, 0.1, 0.1, 0.1, -1.4 },
    { -3.7, -2.3, -0.7, 0.4, 0.3, 0.1, 0.0, 0.1, 0.1, -1.4 },
    { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 },
    { 4.3, 2.7, 0.9, -0.1, -0.2, -0.1, 0.0, 0.1, 0.1, -1.4 },
    { 7.9, 5.1, 2.0, -0.1, -0.5, -0.2, -0.1, 0.0, 0.1, -1.4 },
    { 11.2, 7.9, 3.9, 0.5, -0.8, -0.4, -0.1, 0.0, 0.1, -1.4 },
    { 14.0, 10.8, 6.4, 2.0, -0.8, -0.6, -0.2, 0.0, 0.1, -1.4 },
    { 17.3, 14.1, 9.6, 5.1, 1.4, 0.4, 0.1, 0.1, 0.1, -1.4 },
} };

// Same layout as the low-band table. The rows other than row 5 already include the 14 dB gain that
// bandEntries gives the high-band files. Row 5 is all zeros because the neutral impulse is flat
// and gets no gain.
constexpr std::array<TableRow, 11> highBandTable { {
    { 0.3, 0.5, 0.6, 0.5, 0.3, -0.3, -2.0, -6.9, -11.7, -17.2 },
    { 0.3, 0.5, 0.6, 0.6, 0.4, 0.0, -1.2, -5.0, -9.1, -13.9 },
    { 0.3, 0.5, 0.6, 0.6, 0.4, 0.2, -0.3, -2.8, -6.1, -10.8 },
    { 0.3, 0.5, 0.6, 0.6, 0.5, 0.4, 0.1, -1.0, -3.4, -8.2 },
    { 0.3, 0.5, 0.6, 0.6, 0.5, 0.4, 0.3, 0.0, -1.1, -5.1 },
    { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 },
    { 0.3, 0.5, 0.6, 0.6, 0.5, 0.4, 0.5, 0.9, 2.1, 2.5 },
    { 0.3, 0.5, 0.6, 0.6, 0.5, 0.5, 0.7, 1.9, 4.4, 5.6 },
    { 0.3, 0.5, 0.6, 0.6, 0.5, 0.6, 1.1, 3.6, 7.1, 8.5 },
    { 0.3, 0.5, 0.6, 0.6, 0.6, 0.9, 1.9, 5.8, 10.0, 11.4 },
    { 0.3, 0.6, 0.6, 0.6, 0.7, 1.2, 2.8, 7.7, 12.8, 14.9 },
} };

constexpr double sampleRate = 44100.0;
// A measured magnitude may differ from its table cell by this many dB either way.
constexpr double tableToleranceDb = 0.5;

/** One embedded impulse response as a band loads it. */
struct BandEntry
{
    const char* name;
    const char* data;
    // Byte length of the whole resource, handed unchanged to the memory stream.
    int size;
    int channels;
    // Added before any magnitude comparison, so the tables can hold the levels the band really
    // produces.
    float gainDb;
    // Points at the row of lowBandTable or highBandTable for this entry's value index.
    const TableRow* table;
};

// Stringizes the resource name for test traces and pairs it with the resource's data pointer and
// its generated Size constant.
#define MORVANE_RESOURCE(name) \
    std::tuple<const char*, const char*, int> { #name, EmbeddedResources::name, EmbeddedResources::name##Size }

/** The eleven entries of one band in value order, the neutral impulse at index 5. */
std::vector<BandEntry> bandEntries (bool highBand)
{
    const std::array<std::tuple<const char*, const char*, int>, 11> low { {
        MORVANE_RESOURCE (lowBandImpulse00), MORVANE_RESOURCE (lowBandImpulse01), MORVANE_RESOURCE (lowBandImpulse02),
        MORVANE_RESOURCE (lowBandImpulse03), MORVANE_RESOURCE (lowBandImpulse04), MORVANE_RESOURCE (neutralImpulse),
        MORVANE_RESOURCE (lowBandImpulse06), MORVANE_RESOURCE (lowBandImpulse07), MORVANE_RESOURCE (lowBandImpulse08),
        MORVANE_RESOURCE (lowBandImpulse09), MORVANE_RESOURCE (lowBandImpulse10),
    } };
    const std::array<std::tuple<const char*, const char*, int>, 11> high { {
        MORVANE_RESOURCE (highBandImpulse00), MORVANE_RESOURCE (highBandImpulse01), MORVANE_RESOURCE (highBandImpulse02),
        MORVANE_RESOURCE (highBandImpulse03), MORVANE_RESOURCE (highBandImpulse04), MORVANE_RESOURCE (neutralImpulse),
        MORVANE_RESOURCE (highBandImpulse06), MORVANE_RESOURCE (highBandImpulse07), MORVANE_RESOURCE (highBandImpulse08),
        MORVANE_RESOURCE (highBandImpulse09), MORVANE_RESOURCE (highBandImpulse10),
    } };

    const auto& files = highBand ? high : low;
    const auto& table = highBand ? highBandTable : lowBandTable;

    std::vector<BandEntry> entries;
    for (size_t k = 0; k < files.size(); ++k)
    {
        // Index 5 holds neutralImpulse in both arrays, so both bands treat it as the centre value.
        const bool neutral = (k == 5);
        const auto [name, data, size] = files[k];
        // Only the neutral impulse is mono. High-band files other than the neutral one get +14 dB,
        // and every low-band file gets 0 dB.
        entries.push_back ({ name, data, size, neutral ? 1 : 2, neutral || ! highBand ? 0.0f : 14.0f, &table[k] });
    }
    return entries;
}

#undef MORVANE_RESOURCE

/** All 21 files once each: both bands' ten own files and the shared neutral impulse. */
std::vector<BandEntry> allFiles()
{
    auto entries = bandEntries (false);
    for (auto& e : bandEntries (true))
        if (e.data != EmbeddedResources::neutralImpulse)
            entries.push_back (e);
    return entries;
}

struct DecodedFile
{
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    // If the reader cannot be created, this stays true and channels stays empty, so a test that
    // checks the channel count fails instead of reading garbage.
    bool floatingPoint = true;
    std::vector<std::vector<int>> channels; // left-justified 32-bit, as the reader gives them
};

/** Decodes with the same reader the convolution's loader uses. */
DecodedFile decode (const BandEntry& entry)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (entry.data, (size_t) entry.size, false), true));

    DecodedFile file;
    if (reader == nullptr)
        return file;

    file.sampleRate = reader->sampleRate;
    file.bitsPerSample = reader->bitsPerSample;
    file.floatingPoint = reader->usesFloatingPointData;

    const auto numFrames = (int) reader->lengthInSamples;
    // One buffer per channel, each numFrames long, filled as integers rather than floats so that
    // exact sample values can be compared.
    file.channels.assign (reader->numChannels, std::vector<int> ((size_t) numFrames));
    std::vector<int*> destinations;
    for (auto& c : file.channels)
        destinations.push_back (c.data());
    // A failed read clears all channels, so callers see an empty file rather than partly filled
    // buffers.
    if (! reader->read (destinations.data(), (int) destinations.size(), 0, numFrames, false))
        file.channels.clear();
    return file;
}

/** The response (first channel) at one frequency, by a direct DFT. */
std::complex<double> responseAt (const std::vector<int>& samples, double frequency)
{
    // Dividing by 2^31 maps left-justified samples to about ±1.0. For example, the neutral
    // impulse's first sample, 8388607 * 256, becomes about 0.99999988.
    const double scale = 1.0 / 2147483648.0;
    std::complex<double> sum;
    for (size_t n = 0; n < samples.size(); ++n)
        sum += (samples[n] * scale) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency * (double) n / sampleRate);
    return sum;
}

} // namespace

TEST (ImpulseResponseResources, EveryFileIsTwentyFourBitPcmAt44k1WithItsChannelCount)
{
    const auto files = allFiles();
    ASSERT_EQ (files.size(), 21u);

    for (const auto& entry : files)
    {
        SCOPED_TRACE (entry.name);
        const auto file = decode (entry);
        ASSERT_EQ ((int) file.channels.size(), entry.channels);
        EXPECT_EQ (file.sampleRate, sampleRate);
        EXPECT_EQ (file.bitsPerSample, 24u);
        EXPECT_FALSE (file.floatingPoint);
        // At least 1000 frames, so that responseAt sees more than a few samples of each response.
        EXPECT_GE (file.channels[0].size(), 1000u);
    }
}

TEST (ImpulseResponseResources, StereoFilesHaveIdenticalChannels)
{
    for (const auto& entry : allFiles())
    {
        if (entry.channels != 2)
            continue;

        SCOPED_TRACE (entry.name);
        const auto file = decode (entry);
        ASSERT_EQ (file.channels.size(), 2u);
        // Two channels must match sample for sample, so a stereo file behaves like its mono
        // content on both sides.
        EXPECT_EQ (file.channels[0], file.channels[1]);
    }
}

TEST (ImpulseResponseResources, NeutralImpulseIsOneSecondOfUnitImpulse)
{
    const auto file = decode (bandEntries (false)[5]);
    ASSERT_EQ (file.channels.size(), 1u);

    const auto& samples = file.channels[0];
    ASSERT_EQ (samples.size(), 44100u);
    EXPECT_EQ (samples[0], 8388607 * 256); // largest positive 24-bit value, left-justified
    for (size_t i = 1; i < samples.size(); ++i)
        ASSERT_EQ (samples[i], 0) << "at sample " << i;
}

// The bands hand the whole resource to the loader; the length only matches the file when
// the RIFF size is right, and a chunk after "data" proves the length covers it too.
TEST (ImpulseResponseResources, ResourceLengthIsRiffSizePlusEightWithAChunkAfterData)
{
    for (const auto& entry : allFiles())
    {
        SCOPED_TRACE (entry.name);
        const char* bytes = entry.data;
        ASSERT_GE (entry.size, 12);
        ASSERT_EQ (std::memcmp (bytes, "RIFF", 4), 0);
        ASSERT_EQ (std::memcmp (bytes + 8, "WAVE", 4), 0);
        // The RIFF size field counts everything after itself, so adding the 8 bytes of "RIFF" and
        // the field must give the resource length.
        EXPECT_EQ ((std::int64_t) juce::ByteOrder::littleEndianInt (bytes + 4) + 8, (std::int64_t) entry.size);

        std::vector<juce::String> chunkIds;
        std::int64_t pos = 12;
        // Walks the chunks that follow the "WAVE" tag. Each chunk takes an 8-byte header plus its
        // size plus one pad byte when the size is odd: a chunk of size 17 moves pos by 8 + 17 + 1
        // = 26.
        while (pos + 8 <= entry.size)
        {
            chunkIds.push_back (juce::String (bytes + pos, 4));
            const auto chunkSize = (std::int64_t) juce::ByteOrder::littleEndianInt (bytes + pos + 4);
            pos += 8 + chunkSize + (chunkSize & 1);
        }
        // The walk must land exactly on the end. Overshooting means a chunk size runs past the
        // resource.
        EXPECT_EQ (pos, (std::int64_t) entry.size) << "chunks do not end with the file";

        const auto data = std::find (chunkIds.begin(), chunkIds.end(), juce::String ("data"));
        ASSERT_NE (data, chunkIds.end());
        EXPECT_NE (std::next (data), chunkIds.end()) << "no chunk follows the data chunk";
    }
}

// Neighbours are crossfaded, so their onsets must coincide: one sample apart they would
// cancel towards the top of the band.
TEST (ImpulseResponseResources, EveryResponseStartsAtSampleZeroWithItsPeakThere)
{
    for (const auto& entry : allFiles())
    {
        SCOPED_TRACE (entry.name);
        const auto file = decode (entry);
        ASSERT_FALSE (file.channels.empty());

        const auto& samples = file.channels[0];
        ASSERT_NE (samples[0], 0);
        const auto peak = std::max_element (samples.begin(), samples.end(),
                                             [] (int a, int b) { return std::abs ((std::int64_t) a) < std::abs ((std::int64_t) b); });
        // max_element returns the first of equal maxima, so index 0 means no later sample is
        // louder than sample 0 in absolute value.
        EXPECT_EQ (peak - samples.begin(), 0);

        // Only the unit impulse may reach full scale; a designed response there has clipped.
        if (entry.data != EmbeddedResources::neutralImpulse)
        {
            // Strictly below the largest left-justified 24-bit value.
            EXPECT_LT (std::abs ((std::int64_t) *peak), (std::int64_t) 8388607 * 256);
        }
    }
}

TEST (ImpulseResponseResources, MagnitudeFollowsTheBandTables)
{
    for (const bool highBand : { false, true })
    {
        for (const auto& entry : bandEntries (highBand))
        {
            SCOPED_TRACE (juce::String (highBand ? "high band: " : "low band: ") + entry.name);
            const auto file = decode (entry);
            ASSERT_FALSE (file.channels.empty());

            // Applies the entry's gain as a linear factor to the magnitude before converting to
            // dB. For the high band, 14 dB is a factor of about 5.01.
            const auto gain = (double) juce::Decibels::decibelsToGain (entry.gainDb);
            for (size_t f = 0; f < tableFrequencies.size(); ++f)
                EXPECT_NEAR (20.0 * std::log10 (gain * std::abs (responseAt (file.channels[0], tableFrequencies[f]))),
                             (*entry.table)[f], tableToleranceDb)
                    << "at " << tableFrequencies[f] << " Hz";
        }
    }
}

// A half-and-half crossfade between neighbours must not dip below the quieter of the two
// near Nyquist, which it would if their phases there disagreed.
TEST (ImpulseResponseResources, HalfwayCrossfadeBetweenNeighboursDoesNotCancelNearNyquist)
{
    for (const bool highBand : { false, true })
    {
        const auto entries = bandEntries (highBand);
        std::vector<std::vector<int>> responses;
        for (const auto& entry : entries)
            responses.push_back (decode (entry).channels.at (0));

        // Only adjacent values are paired, since those are the neighbours that get crossfaded.
        for (size_t k = 0; k + 1 < entries.size(); ++k)
        {
            SCOPED_TRACE (juce::String (entries[k].name) + " with " + entries[k + 1].name);
            for (const double frequency : { 16000.0, 20000.0, 21000.0 })
            {
                // Each response is scaled by its own entry gain. The neutral impulse has 0 dB
                // while its high-band neighbours have 14 dB, so both sides are compared at the
                // level the band plays them.
                const auto a = responseAt (responses[k], frequency) * (double) juce::Decibels::decibelsToGain (entries[k].gainDb);
                const auto b = responseAt (responses[k + 1], frequency) * (double) juce::Decibels::decibelsToGain (entries[k + 1].gainDb);
                const auto quieter = std::min (std::abs (a), std::abs (b));
                // The halfway mix may sit at most 0.25 dB below the quieter of the two. A phase
                // disagreement would pull the average of a and b well below either.
                EXPECT_GT (20.0 * std::log10 (std::abs (0.5 * (a + b))), 20.0 * std::log10 (quieter) - 0.25)
                    << "at " << frequency << " Hz";
            }
        }
    }
}
