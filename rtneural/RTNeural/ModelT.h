#pragma once

#include "Kernel.h"

#include <cstddef>
#include <tuple>
#include <utility>

namespace RTNeural
{

/** A chain of layers whose types fix every size at compile time. The layers live
    inside the object; forward() allocates nothing. */
template <typename T, int in_size, int out_size, typename... Layers>
class ModelT
{
    static constexpr std::size_t nIn = (std::size_t) in_size;

public:
    static_assert (sizeof...(Layers) > 0, "A model needs at least one layer");

    /** The layer at Index, for setting its weights. */
    template <int Index>
    auto& get() noexcept
    {
        return std::get<Index> (layers);
    }

    template <int Index>
    const auto& get() const noexcept
    {
        return std::get<Index> (layers);
    }

    /** Chooses the arithmetic of every layer (see Kernel.h); layers start on
        Kernel::automatic. Not while forward() may run on another thread. */
    void setKernel (Kernel requested) noexcept
    {
        std::apply ([requested] (auto&... layer) { (layer.setKernel (requested), ...); }, layers);
    }

    /** Clears the state of every layer. */
    void reset() noexcept
    {
        std::apply ([] (auto&... layer) { (layer.reset(), ...); }, layers);
    }

    /** Runs one frame of in_size inputs through the chain; returns the first output. */
    T forward (const T* input) noexcept
    {
        for (std::size_t j = 0; j < nIn; ++j)
            inputs[j] = input[j];

        forwardFrom<0> (inputs);
        return getOutputs()[0];
    }

    const T* getOutputs() const noexcept
    {
        return std::get<sizeof...(Layers) - 1> (layers).outs;
    }

private:
    template <std::size_t Index, typename Input>
    void forwardFrom (const Input& ins) noexcept
    {
        auto& layer = std::get<Index> (layers);
        layer.forward (ins);

        if constexpr (Index + 1 < sizeof...(Layers))
            forwardFrom<Index + 1> (layer.outs);
    }

    std::tuple<Layers...> layers;
    alignas (32) T inputs[nIn] {};
};

} // namespace RTNeural
