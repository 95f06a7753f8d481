// JUCE's convolution on the FFT it is built with: its own, or FFTW when linked against
// the JUCE copy that opens libfftw3f.so (then every name starts with FFTW/, and
// tools/run-benchmarks.sh prints how much faster each is than its twin).
//
// One convolution as an impulse-response set runs it (zero latency, uniform partitions,
// first channel of the file, untrimmed, not normalised), stereo at 48 kHz, on embedded
// responses of three lengths; and the transform pair each convolution block needs.
// neutralImpulse-trimmed alone is loaded trimmed, to price the unit impulse's silent tail.

#include "FftwCheck.h"

#include <EmbeddedResources.h>
#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <string>


namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

#if MORVANE_BENCH_FFTW
const std::string prefix = "FFTW/";
#else
const std::string prefix;
#endif

struct Response
{
    const char* name;
    const char* data;
    int size;
    juce::dsp::Convolution::Trim trim = juce::dsp::Convolution::Trim::no;
};

void convolution (benchmark::State& state, Response response)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto blockSize = (int) state.range (0);

    juce::SharedResourcePointer<juce::dsp::ConvolutionMessageQueue> queue;
    juce::dsp::Convolution convolution (*queue);
    convolution.loadImpulseResponse (response.data, (size_t) response.size, juce::dsp::Convolution::Stereo::no,
                                     response.trim, 0, juce::dsp::Convolution::Normalise::no);
    convolution.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });

    // Sixteen blocks of noise, so the convolution never runs on its own output.
    juce::AudioBuffer<float> source (numChannels, 16 * blockSize), buffer (numChannels, blockSize);
    juce::Random random (7);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

    int position = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, source, ch, (position++ % 16) * blockSize, blockSize);

        juce::dsp::AudioBlock<float> block (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One forward and one inverse real-only transform, as each block of one channel needs; the
// convolution uses size 4 x block up to 128 samples and 2 x block above.
void transformPair (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    const juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 << order));
    juce::Random random (3);

    for (auto& v : data)
        v = random.nextFloat() - 0.5f;

    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (data.data(), true);
        fft.performRealOnlyInverseTransform (data.data());
        benchmark::DoNotOptimize (data.data());
    }

    state.SetItemsProcessed (state.iterations() * (1 << order));
}

void registerAll()
{
    using namespace EmbeddedResources;

    const Response responses[] = {
        { "highBandImpulse03", highBandImpulse03, highBandImpulse03Size },
        { "lowBandImpulse10", lowBandImpulse10, lowBandImpulse10Size },
        { "neutralImpulse", neutralImpulse, neutralImpulseSize },
        // What the unit impulse would cost without its second of trailing zeros.
        { "neutralImpulse-trimmed", neutralImpulse, neutralImpulseSize, juce::dsp::Convolution::Trim::yes },
    };

    for (const auto& r : responses)
        benchmark::RegisterBenchmark ((prefix + "Convolution/" + r.name).c_str(), [r] (benchmark::State& s) { convolution (s, r); })
            ->Arg (64)->Arg (128)->Arg (512)->Arg (1024)->Unit (benchmark::kMicrosecond);

    benchmark::RegisterBenchmark ((prefix + "FFT/transform-pair").c_str(), transformPair)->DenseRange (8, 11);
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    if (! fftwInUseWhereExpected())
        return 1;

    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
