#include "RT_LSTM.h"

#include <stdexcept>
#include <string>

namespace
{
using Matrix = std::vector<std::vector<float>>;

[[noreturn]] void throwShapeError (const char* tensor, const std::string& what)
{
    throw std::invalid_argument (std::string ("drive model weights: \"") + tensor + "\" " + what);
}

// A missing key is a malformed weight file; a path through something that is not an
// object is left to nlohmann's own out_of_range, as is a value of the wrong kind.
const nlohmann::json& tensorAt (const nlohmann::json& weights, const char* tensor)
{
    if (weights.is_object())
    {
        const auto stateDict = weights.find ("state_dict");

        if (stateDict == weights.end())
            throwShapeError (tensor, "is missing: no \"state_dict\"");

        if (stateDict->is_object() && ! stateDict->contains (tensor))
            throwShapeError (tensor, "is missing");
    }

    return weights.at (nlohmann::json::json_pointer (std::string ("/state_dict/") + tensor));
}

Matrix matrixAt (const nlohmann::json& weights, const char* tensor, size_t rows, size_t cols)
{
    auto m = tensorAt (weights, tensor).get<Matrix>();

    if (m.size() < rows)
        throwShapeError (tensor, "has " + std::to_string (m.size()) + " rows, needs " + std::to_string (rows));

    for (size_t r = 0; r < rows; ++r)
        if (m[r].size() < cols)
            throwShapeError (tensor, "row " + std::to_string (r) + " has " + std::to_string (m[r].size())
                                         + " values, needs " + std::to_string (cols));

    return m;
}

std::vector<float> vectorAt (const nlohmann::json& weights, const char* tensor, size_t size)
{
    auto v = tensorAt (weights, tensor).get<std::vector<float>>();

    if (v.size() < size)
        throwShapeError (tensor, "has " + std::to_string (v.size()) + " values, needs " + std::to_string (size));

    return v;
}
} // namespace

std::vector<std::vector<float>> transpose (const std::vector<std::vector<float>>& x)
{
    if (x.empty())
        throw std::invalid_argument ("transpose: the matrix has no rows");

    const auto rows = x.size();
    const auto cols = x[0].size();

    for (size_t i = 1; i < rows; ++i)
        if (x[i].size() < cols)
            throw std::invalid_argument ("transpose: row " + std::to_string (i) + " is shorter than the first");

    std::vector<std::vector<float>> result (cols, std::vector<float> (rows, 0.0f));

    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j)
            result[j][i] = x[i][j];

    return result;
}

void RT_LSTM::load_json3 (const nlohmann::json& weights)
{
    const auto gates = (size_t) (4 * hiddenSize);
    const auto units = (size_t) hiddenSize;

    auto& lstm = model.get<0>();
    auto& dense = model.get<1>();

    lstm.setWVals (transpose (matrixAt (weights, "rec.weight_ih_l0", gates, 2)));
    lstm.setUVals (transpose (matrixAt (weights, "rec.weight_hh_l0", gates, units)));

    const auto biasIh = vectorAt (weights, "rec.bias_ih_l0", gates);
    auto biasHh = vectorAt (weights, "rec.bias_hh_l0", gates);

    // PyTorch keeps two bias vectors per gate; the layer needs their sum.
    for (size_t i = 0; i < gates; ++i)
        biasHh[i] = biasHh[i] + biasIh[i];

    lstm.setBVals (biasHh);

    dense.setWeights (matrixAt (weights, "lin.weight", 1, units));
    dense.setBias (vectorAt (weights, "lin.bias", 1).data());
}

void RT_LSTM::process (const float* input, float condition, float* output, int numSamples) noexcept
{
    // Written as a negated equality so that a NaN on either side counts as a change.
    const bool changed = ! (condition == lastCondition);

    // A call without samples never uses the step, so it is not computed (no division by zero).
    if (changed && numSamples > 0)
        conditionStep = (condition - lastCondition) / (float) numSamples;

    rampCondition = changed;

    for (int i = 0; i < numSamples; ++i)
    {
        modelInput[0] = input[i];
        modelInput[1] = rampCondition ? (float) (i + 1) * conditionStep + lastCondition : condition;

        const float y = model.forward (modelInput);
        output[i] = y + input[i];
    }

    lastCondition = condition;
}
