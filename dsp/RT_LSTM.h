#pragma once

#include <RTNeural/RTNeural.h>
#include <nlohmann/json.hpp>

#include <vector>

/** The drive model: one LSTM layer (inputs: the sample and a conditioning value, 20 units)
    and a dense output, whose result is added to the input sample.

    Call order: model.reset() and load_json3() off the audio thread, then process() once
    per block on the audio thread.
*/
class RT_LSTM
{
public:
    /** Loads every weight from the parsed PyTorch state dictionary
        ("/state_dict/rec.weight_ih_l0" and the five tensors after it). Leaves the
        recurrent state and the conditioning ramp alone.

        Throws std::invalid_argument, naming the tensor, when a tensor is missing or
        smaller than the model; nlohmann::json's exceptions for values of the wrong kind.
        Surplus rows, columns and keys are ignored.
    */
    void load_json3 (const nlohmann::json& weights);

    /** Drives numSamples samples. input and output may be the same buffer. A change of
        condition since the previous call ramps linearly across this call.
        Audio thread: no allocation, no lock. */
    void process (const float* input, float condition, float* output, int numSamples) noexcept;

    int hiddenSize = 20;
    float lastCondition = 0.0f;
    float conditionStep = 0.0f;
    bool rampCondition = false;
    RTNeural::ModelT<float, 2, 1, RTNeural::LSTMLayerT<float, 2, 20>, RTNeural::DenseT<float, 20, 1>> model;
    float modelInput[2] { 0.0f, 0.0f };
};

/** Rows become columns: the result has x[0].size() rows of x.size() values.
    Throws std::invalid_argument for no rows, or a row shorter than the first. */
std::vector<std::vector<float>> transpose (const std::vector<std::vector<float>>& x);
