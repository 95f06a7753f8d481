// The signal-processing core's per-block cost at 48 kHz, stereo.

#include "dsp/IRInterpProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

//==============================================================================
// Impulse-response set: eleven responses of a few thousand samples, made in code.

constexpr int responseLength = 4096;

// Each sample is noise in [-0.5, 0.5) scaled by exp(-i / decaySamples). With responseLength / 6 ≈
// 683, the last of the 4096 samples is scaled by about exp(-6) ≈ 0.0025, so every response fades
// almost to silence.
std::vector<float> decayingNoise (int length, double decaySamples, int seed)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) length);

    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * (2.0f * random.nextFloat() - 1.0f) * (float) std::exp (-(double) i / decaySamples);

    return out;
}

juce::MemoryBlock makeWav (const std::vector<float>& samples)
{
    juce::MemoryBlock wav;
    // The writer takes ownership of the stream only when it is created. Until then the unique_ptr
    // holds the stream, so it is freed if createWriterFor returns null, and the function then
    // returns an empty block.
    auto stream = std::make_unique<juce::MemoryOutputStream> (wav, false);
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0));

    if (writer != nullptr)
    {
        stream.release();
        const float* channels[] = { samples.data() };
        writer->writeFromFloatArrays (channels, 1, (int) samples.size());
    }

    // Destroying the writer before the return lets it finish the WAV data and release the stream
    // into wav. Without this, the block would be returned incomplete.
    writer.reset();
    return wav;
}

// Lives for the whole run, as the embedded files do.
const std::vector<juce::MemoryBlock>& responseFiles()
{
    // The eleven files are built once, on the first call, and every benchmark shares them. Seeds 1
    // to 11 give each response its own noise.
    static const std::vector<juce::MemoryBlock> files = []
    {
        std::vector<juce::MemoryBlock> result;

        for (int k = 0; k <= 10; ++k)
            result.push_back (makeWav (decayingNoise (responseLength, responseLength / 6.0, k + 1)));

        return result;
    }();

    return files;
}

// A fresh stereo block of noise for every iteration, so the set never runs on its own output.
struct InputBlocks
{
    explicit InputBlocks (int blockSize)
        : source (numChannels, blockSize * 16), block (numChannels, blockSize), size (blockSize)
    {
        juce::Random random (99);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    }

    juce::AudioBuffer<float>& next()
    {
        // The position cycles over sixteen slices of the source. For example, call 17 takes slice
        // 0 again.
        const auto start = (position++ % 16) * size;

        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, source, ch, start, size);

        return block;
    }

    juce::AudioBuffer<float> source, block;
    int size, position = 0;
};

void runSet (benchmark::State& state, float value)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto blockSize = (int) state.range (0);

    IRInterpProcessor set;

    // The responses sit at values k / 10, that is 0.0, 0.1 and so on up to 1.0. The value 0.25
    // falls between the responses at 0.2 and 0.3, and 0.3f equals (float) 3 / 10.0f, so it lands
    // on one response exactly.
    for (size_t k = 0; k < responseFiles().size(); ++k)
        set.setIRForValue (responseFiles()[k].getData(), (int) responseFiles()[k].getSize(), (float) k / 10.0f, 0.0f);

    set.prepare (sampleRate, blockSize, numChannels);
    InputBlocks input (blockSize);

    // Let the crossfade from value 0.0 settle (0.05 s) and the faded elements rest.
    for (int done = 0; done < (int) (0.2 * sampleRate); done += blockSize)
    {
        // The value is set before every block, as in the measured loop. For example, 0.2 s is 9600
        // samples, which is 150 warm-up blocks at 64 samples or 19 blocks at 512.
        set.setParamValue (value);
        set.process (input.next());
    }

    for (auto _ : state)
    {
        auto& block = input.next();
        set.setParamValue (value);
        set.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void IRSetBetweenTwoResponses (benchmark::State& state) { runSet (state, 0.25f); }
void IRSetExactHit (benchmark::State& state) { runSet (state, 0.3f); }

// The baseline: one framework convolution of the same kind of response, on the same shared queue.
void BareConvolution (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto blockSize = (int) state.range (0);

    juce::SharedResourcePointer<juce::dsp::ConvolutionMessageQueue> queue;
    juce::dsp::Convolution convolution (*queue);
    // This is the response the set holds at value 0.3, the one IRSetExactHit lands on. That makes
    // the two benchmarks directly comparable.
    const auto& wav = responseFiles()[3];
    convolution.loadImpulseResponse (wav.getData(), wav.getSize(), juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, 0, juce::dsp::Convolution::Normalise::no);
    convolution.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
    InputBlocks input (blockSize);

    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> block (input.next());
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (block.getChannelPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

// Each benchmark runs at block sizes of 64 and 512 samples, read back through state.range (0).
BENCHMARK (IRSetBetweenTwoResponses)->Arg (64)->Arg (512);
BENCHMARK (IRSetExactHit)->Arg (64)->Arg (512);
BENCHMARK (BareConvolution)->Arg (64)->Arg (512);

BENCHMARK_MAIN();
