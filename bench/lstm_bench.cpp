// The drive model on each arithmetic kernel of the RTNeural layer, side by side in one run:
// the scalar reference (std::exp, std::tanh), SSE2, AVX2 with FMA, and the kernel the
// layer picks on its own. The vector activations are measured per value against the
// standard library as well.

#include "dsp/RT_LSTM.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Samples per timed call; the input holds 64 such blocks (32768 samples), and processBlocks walks
// through them in turn.
constexpr int blockSize = 512;
constexpr double twoPi = 6.283185307179586;

// Uniform weights of +-0.5 and biases that keep every gate away from both saturation and
// its linear middle, as in a trained model; seeded, so every run measures the same model.
void loadRealisticWeights (RT_LSTM& lstm)
{
    std::mt19937 rng (20);
    std::uniform_real_distribution<float> weight (-0.5f, 0.5f);

    // w has two input rows and u twenty recurrent rows, each 80 wide; the bias loop below treats
    // those 80 columns as four groups of 20.
    std::vector<std::vector<float>> w (2, std::vector<float> (80));
    std::vector<std::vector<float>> u (20, std::vector<float> (80));
    std::vector<float> b (80);

    for (auto& row : w)
        for (auto& v : row)
            v = weight (rng);

    for (auto& row : u)
        for (auto& v : row)
            v = weight (rng);

    const float biasLow[] = { -0.3f, 0.4f, -0.2f, -0.3f };
    const float biasHigh[] = { 0.7f, 1.0f, 0.3f, 0.7f };

    // r / 20 picks the group's range: r = 45 falls in group 2 and draws its bias from [-0.2, 0.3].
    for (size_t r = 0; r < b.size(); ++r)
        b[r] = std::uniform_real_distribution<float> (biasLow[r / 20], biasHigh[r / 20]) (rng);

    // One output from the 20 hidden values, with weights scaled to within +-0.4.
    std::vector<std::vector<float>> dense (1, std::vector<float> (20));
    for (auto& v : dense[0])
        v = 0.8f * weight (rng);

    const float denseBias = -0.02f;

    auto& model = lstm.model;
    model.get<0>().setWVals (w);
    model.get<0>().setUVals (u);
    model.get<0>().setBVals (b);
    model.get<1>().setWeights (dense);
    model.get<1>().setBias (&denseBias);
}

// Decaying plucked notes with a little noise, like a guitar into the plug-in.
std::vector<float> makePlucks (int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.001f, 0.001f);

    // Each note lasts 11025 samples, a quarter second at 44.1 kHz, and the pitch cycles through
    // 110, 220, 330 and 440 Hz. For i = 30000: note 2, f = 330 Hz, t ≈ 0.18 s, envelope 0.5 ·
    // e^-1.08 ≈ 0.17.
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = (i % 11025) / 44100.0;
        const double f = 110.0 * (1 + (i / 11025) % 4);
        out[(size_t) i] = (float) (0.5 * std::exp (-6.0 * t) * std::sin (twoPi * f * t)) + noise (rng);
    }

    return out;
}

#if RTNEURAL_HAS_KERNEL_SELECTION
bool useKernel (benchmark::State& state, RT_LSTM& lstm, RTNeural::Kernel kernel)
{
    // A kernel the CPU cannot run shows up as a different kernel reported back by the first layer.
    // That is why the check compares the two and exempts automatic, whose choice is always
    // accepted.
    lstm.model.setKernel (kernel);

    if (kernel != RTNeural::Kernel::automatic && lstm.model.get<0>().getKernel() != kernel)
    {
        state.SkipWithError ("this CPU lacks the kernel's instructions");
        return false;
    }

    // The label names the kernel actually running, so the automatic case shows which one it chose.
    state.SetLabel (RTNeural::getKernelName (lstm.model.get<0>().getKernel()));
    return true;
}
#endif

// Time per 512-sample block of one channel; per_sample is the time of one sample.
void processBlocks (benchmark::State& state, [[maybe_unused]] int kernel)
{
    RT_LSTM lstm;
    loadRealisticWeights (lstm);

#if RTNEURAL_HAS_KERNEL_SELECTION
    // The kernel arrives as an int because the build without kernel selection registers with a
    // plain 0.
    if (! useKernel (state, lstm, (RTNeural::Kernel) kernel))
        return;
#endif

    const auto input = makePlucks (blockSize * 64);
    std::vector<float> output ((size_t) blockSize);
    size_t block = 0;

    for (auto _ : state)
    {
        // The layer's state is never reset, so it carries across blocks and across the wrap from
        // block 63 back to 0.
        lstm.process (input.data() + block * blockSize, 0.5f, output.data(), blockSize);
        // Without these, the compiler could drop the writes to output as unread.
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
        block = (block + 1) % 64;
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    // The iteration-invariant rate gives samples per second, and kInvert turns it into seconds per
    // sample. For example, 512 samples in 51.2 µs gives 1e7 per second, shown as 100 ns.
    state.counters["per_sample"] = benchmark::Counter ((double) blockSize,
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

#if RTNEURAL_HAS_KERNEL_SELECTION
BENCHMARK_CAPTURE (processBlocks, scalar, (int) RTNeural::Kernel::scalar);
BENCHMARK_CAPTURE (processBlocks, sse2, (int) RTNeural::Kernel::sse2);
BENCHMARK_CAPTURE (processBlocks, avx2, (int) RTNeural::Kernel::avx2);
BENCHMARK_CAPTURE (processBlocks, automatic, (int) RTNeural::Kernel::automatic);
#else
BENCHMARK_CAPTURE (processBlocks, installed_rtneural, 0);
#endif

#if RTNEURAL_HAS_KERNEL_SELECTION && RTNEURAL_X86_KERNELS
using RTNeural::kernels::Activation;

std::vector<float> activationInputs (Activation activation)
{
    std::vector<float> in (1024);
    std::mt19937 rng (3);
    // +-80 keeps std::exp within float range, whose limit lies near 88.7. Sigmoid and tanh are
    // already saturated well inside +-10.
    const float range = activation == Activation::exp ? 80.0f : 10.0f;
    std::uniform_real_distribution<float> value (-range, range);

    for (auto& v : in)
        v = value (rng);

    return in;
}

float standardActivation (Activation activation, float x)
{
    switch (activation)
    {
        case Activation::exp:     return std::exp (x);
        case Activation::sigmoid: return 1.0f / (1.0f + std::exp (-x));
        case Activation::tanh:    return std::tanh (x);
    }

    // Reached only for a value outside the three enumerators.
    return x;
}

// Time per 1024 values.
void activations (benchmark::State& state, Activation activation, RTNeural::Kernel kernel)
{
    // Checked once before timing, so the loop never calls into instructions the CPU lacks.
    if (! RTNeural::isKernelSupported (kernel))
    {
        state.SkipWithError ("this CPU lacks the kernel's instructions");
        return;
    }

    const auto in = activationInputs (activation);
    std::vector<float> out (in.size());

    for (auto _ : state)
    {
        switch (kernel)
        {
            case RTNeural::Kernel::avx2:
                RTNeural::kernels::avx2::applyActivation (activation, in.data(), out.data(), in.size());
                break;
            case RTNeural::Kernel::sse2:
                RTNeural::kernels::sse2::applyActivation (activation, in.data(), out.data(), in.size());
                break;
            // Only scalar is registered here; automatic shares the standard-library path so the
            // switch covers every kernel.
            case RTNeural::Kernel::automatic:
            case RTNeural::Kernel::scalar:
                for (size_t k = 0; k < in.size(); ++k)
                    out[k] = standardActivation (activation, in[k]);
                break;
        }

        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }

    // Items are single activation values, 1024 per iteration.
    state.SetItemsProcessed (state.iterations() * (int64_t) in.size());
}

BENCHMARK_CAPTURE (activations, exp_std, Activation::exp, RTNeural::Kernel::scalar);
BENCHMARK_CAPTURE (activations, exp_sse2, Activation::exp, RTNeural::Kernel::sse2);
BENCHMARK_CAPTURE (activations, exp_avx2, Activation::exp, RTNeural::Kernel::avx2);
BENCHMARK_CAPTURE (activations, sigmoid_std, Activation::sigmoid, RTNeural::Kernel::scalar);
BENCHMARK_CAPTURE (activations, sigmoid_sse2, Activation::sigmoid, RTNeural::Kernel::sse2);
BENCHMARK_CAPTURE (activations, sigmoid_avx2, Activation::sigmoid, RTNeural::Kernel::avx2);
BENCHMARK_CAPTURE (activations, tanh_std, Activation::tanh, RTNeural::Kernel::scalar);
BENCHMARK_CAPTURE (activations, tanh_sse2, Activation::tanh, RTNeural::Kernel::sse2);
BENCHMARK_CAPTURE (activations, tanh_avx2, Activation::tanh, RTNeural::Kernel::avx2);
#endif
} // namespace

// Defines main, which runs every benchmark registered above.
BENCHMARK_MAIN();
