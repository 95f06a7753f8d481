#pragma once

#include "Kernel.h"
#include "kernels/VectorKernels.h"

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace RTNeural
{

/** A fully connected layer with sizes fixed at compile time. Stateless.

    Float layers whose input count is a multiple of 4 sum their products in 4-wide vectors
    unless setKernel (Kernel::scalar) asked for the plain loop. Both vector kernels use the
    SSE2 sum: it inlines into forward(), and a dot product this short gains nothing from
    wider vectors. forward() is real-time safe: no allocation, no lock.
*/
template <typename T, int in_sizet, int out_sizet>
class DenseT
{
    static constexpr std::size_t nIn = (std::size_t) in_sizet;
    static constexpr std::size_t nOut = (std::size_t) out_sizet;

#if RTNEURAL_X86_KERNELS
    static constexpr bool hasVectorKernel = std::is_same_v<T, float> && in_sizet % 4 == 0;
#else
    static constexpr bool hasVectorKernel = false;
#endif

public:
    static constexpr int in_size = in_sizet;
    static constexpr int out_size = out_sizet;

    DenseT() noexcept
    {
        setKernel (Kernel::automatic);

        for (std::size_t k = 0; k < nOut; ++k)
            outs[k] = (T) 0;
    }

    /** Chooses the arithmetic of forward(); see resolveKernel(). Layers without a vector
        kernel always run Kernel::scalar. Not while forward() may run on another thread. */
    void setKernel (Kernel requested) noexcept
    {
        kernel = hasVectorKernel ? resolveKernel (requested) : Kernel::scalar;
    }

    /** The kernel asked for, as resolved: never Kernel::automatic. */
    Kernel getKernel() const noexcept { return kernel; }

    std::string getName() const { return "dense"; }
    constexpr bool isActivation() const noexcept { return false; }

    void reset() noexcept {}

    inline void forward (const T (&ins)[nIn]) noexcept
    {
        if constexpr (hasVectorKernel)
        {
            if (kernel != Kernel::scalar)
            {
                for (std::size_t k = 0; k < nOut; ++k)
                    outs[k] = bias[k] + kernels::sse2::dot<nIn> (weights[k], ins);

                return;
            }
        }

        for (std::size_t k = 0; k < nOut; ++k)
        {
            T sum = bias[k];
            for (std::size_t m = 0; m < nIn; ++m)
                sum += weights[k][m] * ins[m];
            outs[k] = sum;
        }
    }

    /** newWeights: out_size rows of in_size values. Extra values are ignored. */
    void setWeights (const std::vector<std::vector<T>>& newWeights)
    {
        for (std::size_t k = 0; k < nOut; ++k)
            for (std::size_t m = 0; m < nIn; ++m)
                weights[k][m] = newWeights[k][m];
    }

    void setWeights (T** newWeights)
    {
        for (std::size_t k = 0; k < nOut; ++k)
            for (std::size_t m = 0; m < nIn; ++m)
                weights[k][m] = newWeights[k][m];
    }

    /** b: out_size values. */
    void setBias (const T* b)
    {
        for (std::size_t k = 0; k < nOut; ++k)
            bias[k] = b[k];
    }

    T getWeight (int k, int m) const noexcept { return weights[(std::size_t) k][(std::size_t) m]; }
    T getBias (int k) const noexcept { return bias[(std::size_t) k]; }

    alignas (32) T outs[nOut];

private:
    alignas (32) T weights[nOut][nIn] {};
    alignas (32) T bias[nOut] {};
    Kernel kernel = Kernel::scalar;
};

} // namespace RTNeural
