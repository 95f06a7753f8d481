// The drive model's loader on arbitrary JSON text: it either loads every weight or
// throws, and never reads outside a tensor. A loaded model must then run.

#include "dsp/RT_LSTM.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    nlohmann::json weights;

    try
    {
        weights = nlohmann::json::parse (data, data + size);
    }
    catch (const nlohmann::json::exception&)
    {
        return -1; // not JSON: nothing for the loader, and not worth keeping
    }

    RT_LSTM model;

    try
    {
        model.load_json3 (weights);
    }
    catch (const nlohmann::json::exception&)
    {
        return 0;
    }
    catch (const std::invalid_argument&)
    {
        return 0;
    }

    // The weights can be anything, NaN included; only memory safety is asked here.
    float block[64] {};

    for (int i = 0; i < 64; ++i)
        block[i] = (float) (i % 7) * 0.1f - 0.3f;

    model.process (block, 0.5f, block, 64);
    model.process (block, 1.0f, block, 0);
    model.process (block, 1.0f, block, 64);
    return 0;
}
