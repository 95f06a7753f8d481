#include "PluckedPhrase.h"

#include <cmath>
#include <vector>

namespace morvane::host
{
namespace
{
    struct Pluck
    {
        double startSeconds;
        double frequency;
        float pan; // 0 = left, 1 = right
        float velocity;
    };

    /** Adds one decaying string into the buffer from its start to the buffer's end. */
    void addString (juce::AudioBuffer<float>& out, double sampleRate, const Pluck& pluck, juce::Random& random)
    {
        const auto start = (int) std::lround (pluck.startSeconds * sampleRate);

        if (start >= out.getNumSamples())
            return;

        const auto delay = juce::jmax (2, (int) std::lround (sampleRate / pluck.frequency));
        std::vector<float> line ((size_t) delay);

        // A low-passed noise burst sounds like a pick rather than a hiss.
        float smoothed = 0.0f;
        for (auto& s : line)
        {
            smoothed += 0.5f * (random.nextFloat() * 2.0f - 1.0f - smoothed);
            s = smoothed * pluck.velocity;
        }

        // Loss per round trip so that every string rings for about the same time.
        const auto decay = (float) std::pow (0.001, 1.0 / (3.5 * pluck.frequency));
        const float gains[] = { std::sqrt (1.0f - pluck.pan), std::sqrt (pluck.pan) };

        float previous = 0.0f;
        size_t index = 0;

        for (int i = start; i < out.getNumSamples(); ++i)
        {
            const auto current = line[index];
            const auto next = decay * 0.5f * (current + previous);
            previous = current;
            line[index] = next;
            index = (index + 1) % line.size();

            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                out.addSample (ch, i, current * gains[juce::jmin (ch, 1)]);
        }
    }
} // namespace

juce::AudioBuffer<float> PluckedPhrase::render (double sampleRate, double seconds, float peakGain)
{
    juce::AudioBuffer<float> out (2, juce::jmax (1, (int) std::lround (seconds * sampleRate)));
    out.clear();

    // E major shape on six strings: arpeggio first, then a strum.
    const double strings[] = { 82.41, 123.47, 164.81, 207.65, 246.94, 329.63 };
    std::vector<Pluck> plucks;

    for (int s = 0; s < 6; ++s)
        plucks.push_back ({ 0.05 + 0.3 * s, strings[s], 0.2f + 0.12f * (float) s, 0.8f });

    for (int s = 0; s < 6; ++s)
        plucks.push_back ({ 2.2 + 0.018 * s, strings[s], 0.2f + 0.12f * (float) s, 1.0f });

    juce::Random random (20240611);

    for (const auto& pluck : plucks)
        addString (out, sampleRate, pluck, random);

    const auto peak = out.getMagnitude (0, out.getNumSamples());

    if (peak > 0.0f)
        out.applyGain (peakGain / peak);

    return out;
}
} // namespace morvane::host
