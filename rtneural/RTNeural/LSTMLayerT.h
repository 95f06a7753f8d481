#pragma once

#include "Kernel.h"
#include "kernels/VectorKernels.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace RTNeural
{

/** An LSTM layer with sizes fixed at compile time.

    Gates in PyTorch order: input, forget, cell candidate, output. The weights are kept
    input-major, exactly as the setters receive them: for every input (or previous hidden
    value) one contiguous row of 4 * out_size gate pre-activation weights, so one step is
    a sum of scaled rows, ready for vector units.

    Float layers whose unit count is a multiple of 4 also keep a copy of the weights packed
    for the vector kernels (kernels/LstmPackedWeights.h) and run the fastest kernel the CPU
    has; setKernel() picks another, e.g. Kernel::scalar, the plain std::exp / std::tanh
    arithmetic. Every kernel shares the same state, so a switch between steps continues
    the same sequence.

    Call reset() before the first forward(). forward() is real-time safe: no allocation,
    no lock, no system call.
*/
template <typename T, int in_sizet, int out_sizet>
class LSTMLayerT
{
    // Array extents and loop bounds, unsigned as the language wants them.
    static constexpr std::size_t nIn = (std::size_t) in_sizet;
    static constexpr std::size_t nOut = (std::size_t) out_sizet;
    static constexpr std::size_t nGates = 4 * nOut;

#if RTNEURAL_X86_KERNELS
    static constexpr bool hasVectorKernels = std::is_same_v<T, float> && out_sizet % 4 == 0;
#else
    static constexpr bool hasVectorKernels = false;
#endif

public:
    static constexpr int in_size = in_sizet;
    static constexpr int out_size = out_sizet;

    LSTMLayerT() noexcept
    {
        setKernel (Kernel::automatic);
        reset();
    }

    /** Chooses the arithmetic of forward(); see resolveKernel(). Layers without vector
        kernels always run Kernel::scalar. Not while forward() may run on another thread. */
    void setKernel (Kernel requested) noexcept
    {
        kernel = hasVectorKernels ? resolveKernel (requested) : Kernel::scalar;
    }

    /** The kernel forward() runs: never Kernel::automatic. */
    Kernel getKernel() const noexcept { return kernel; }

    std::string getName() const { return "lstm"; }
    constexpr bool isActivation() const noexcept { return false; }

    /** Clears the hidden and cell state; the weights stay. */
    void reset() noexcept
    {
        for (std::size_t k = 0; k < nOut; ++k)
        {
            outs[k] = (T) 0;
            cellState[k] = (T) 0;
        }
    }

    /** One time step: updates the cell state and the hidden state `outs`. */
    inline void forward (const T (&ins)[nIn]) noexcept
    {
        if constexpr (hasVectorKernels)
        {
            switch (kernel)
            {
                case Kernel::avx2:
                    kernels::avx2::lstmStep (ins, packed, cellState, outs);
                    return;
                case Kernel::sse2:
                    kernels::sse2::lstmStep (ins, packed, cellState, outs);
                    return;
                case Kernel::automatic:
                case Kernel::scalar:
                    break;
            }
        }

        forwardScalar (ins);
    }

    /** wVals: in_size rows of 4 * out_size values, gate blocks in the order i, f, c, o.
        Precondition: at least that shape; extra values are ignored. */
    void setWVals (const std::vector<std::vector<T>>& wVals)
    {
        for (std::size_t j = 0; j < nIn; ++j)
            for (std::size_t r = 0; r < nGates; ++r)
                inputWeights[j][r] = wVals[j][r];

        repack();
    }

    /** uVals: out_size rows (one per previous hidden value) of 4 * out_size values. */
    void setUVals (const std::vector<std::vector<T>>& uVals)
    {
        for (std::size_t m = 0; m < nOut; ++m)
            for (std::size_t r = 0; r < nGates; ++r)
                recurrentWeights[m][r] = uVals[m][r];

        repack();
    }

    /** bVals: 4 * out_size values, one bias per gate unit. */
    void setBVals (const std::vector<T>& bVals)
    {
        for (std::size_t r = 0; r < nGates; ++r)
            bias[r] = bVals[r];

        repack();
    }

    const T (&getInputWeights() const noexcept)[nIn][nGates] { return inputWeights; }
    const T (&getRecurrentWeights() const noexcept)[nOut][nGates] { return recurrentWeights; }
    const T (&getBias() const noexcept)[nGates] { return bias; }
    const T (&getCellState() const noexcept)[nOut] { return cellState; }

    /** The hidden state, which is also the layer's output. */
    alignas (32) T outs[nOut];

private:
    static T sigmoid (T x) noexcept { return (T) 1 / ((T) 1 + std::exp (-x)); }

    // The reference arithmetic, on the weights as the setters received them.
    void forwardScalar (const T (&ins)[nIn]) noexcept
    {
        alignas (32) T z[nGates];

        for (std::size_t r = 0; r < nGates; ++r)
            z[r] = bias[r];

        for (std::size_t j = 0; j < nIn; ++j)
            for (std::size_t r = 0; r < nGates; ++r)
                z[r] += inputWeights[j][r] * ins[j];

        for (std::size_t m = 0; m < nOut; ++m)
            for (std::size_t r = 0; r < nGates; ++r)
                z[r] += recurrentWeights[m][r] * outs[m];

        for (std::size_t k = 0; k < nOut; ++k)
        {
            const T i = sigmoid (z[k]);
            const T f = sigmoid (z[nOut + k]);
            const T g = std::tanh (z[2 * nOut + k]);
            const T o = sigmoid (z[3 * nOut + k]);

            cellState[k] = f * cellState[k] + i * g;
            outs[k] = o * std::tanh (cellState[k]);
        }
    }

    alignas (32) T inputWeights[nIn][nGates] {};
    alignas (32) T recurrentWeights[nOut][nGates] {};
    alignas (32) T bias[nGates] {};
    alignas (32) T cellState[nOut] {};

    void repack() noexcept
    {
        if constexpr (hasVectorKernels)
            packed.pack (inputWeights, recurrentWeights, bias);
    }

    struct NoPackedWeights
    {
    };

#if RTNEURAL_X86_KERNELS
    using PackedWeights = std::conditional_t<hasVectorKernels, kernels::LstmPackedWeights<in_sizet, out_sizet>, NoPackedWeights>;
#else
    using PackedWeights = NoPackedWeights;
#endif

    PackedWeights packed {};
    Kernel kernel = Kernel::scalar;
};

} // namespace RTNeural
