#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace RTNeural
{

/** A fully connected layer with sizes fixed at compile time. Stateless. */
template <typename T, int in_sizet, int out_sizet>
class DenseT
{
    static constexpr std::size_t nIn = (std::size_t) in_sizet;
    static constexpr std::size_t nOut = (std::size_t) out_sizet;

public:
    static constexpr int in_size = in_sizet;
    static constexpr int out_size = out_sizet;

    DenseT() noexcept
    {
        for (std::size_t k = 0; k < nOut; ++k)
            outs[k] = (T) 0;
    }

    std::string getName() const { return "dense"; }
    constexpr bool isActivation() const noexcept { return false; }

    void reset() noexcept {}

    inline void forward (const T (&ins)[nIn]) noexcept
    {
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
};

} // namespace RTNeural
