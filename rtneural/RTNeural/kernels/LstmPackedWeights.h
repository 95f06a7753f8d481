#pragma once

#include <cstddef>

namespace RTNeural::kernels
{

/** An LSTM layer's weights rearranged for the vector kernels.

    The units are split into groups of 8 while 8 remain, then one group of 4. Within a
    group the four gates (i, f, c, o) each take one contiguous run of group-width values,
    so every 8-wide (AVX) or 4-wide (SSE) slice of the 4 * out_size pre-activations holds
    one gate of consecutive units and its activation needs no shuffling. Both vector
    kernels read this one layout: an 8-wide run is simply two 4-wide slices.

    Only float layers whose unit count is a multiple of 4 have vector kernels.
*/
template <int in_size, int out_size>
struct LstmPackedWeights
{
    static_assert (out_size > 0 && out_size % 4 == 0, "The vector kernels work on groups of 4 units");

    static constexpr std::size_t nIn = (std::size_t) in_size;
    static constexpr std::size_t nOut = (std::size_t) out_size;
    static constexpr std::size_t nGates = 4 * nOut;

    /** Position of gate `gate` (0 i, 1 f, 2 c, 3 o) of unit `unit` in a packed row. */
    static constexpr std::size_t index (std::size_t gate, std::size_t unit) noexcept
    {
        const auto groupStart = unit - unit % 8;
        const auto width = groupStart + 8 <= nOut ? (std::size_t) 8 : (std::size_t) 4;
        return 4 * groupStart + gate * width + (unit - groupStart);
    }

    /** Copies weights kept in gate-block order (row r = gate * out_size + unit). */
    void pack (const float (&inputWeights)[nIn][nGates],
               const float (&recurrentWeights)[nOut][nGates],
               const float (&bias)[nGates]) noexcept
    {
        for (std::size_t gate = 0; gate < 4; ++gate)
        {
            for (std::size_t unit = 0; unit < nOut; ++unit)
            {
                const auto from = gate * nOut + unit;
                const auto to = index (gate, unit);

                for (std::size_t j = 0; j < nIn; ++j)
                    w[j][to] = inputWeights[j][from];

                for (std::size_t m = 0; m < nOut; ++m)
                    u[m][to] = recurrentWeights[m][from];

                b[to] = bias[from];
            }
        }
    }

    alignas (32) float w[nIn][nGates] {};
    alignas (32) float u[nOut][nGates] {};
    alignas (32) float b[nGates] {};
};

} // namespace RTNeural::kernels
