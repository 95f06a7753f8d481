/*
 * Tests the drive model wrapper RT_LSTM: an LSTM of 20 units over two inputs, the audio sample and
 * a conditioning value, then a dense layer down to one output. Weights are built in PyTorch's
 * tensor layout and serialized to the JSON that load_json3 reads. The loaded model is compared
 * with a double-precision reference that runs on the same tensors and adds the input sample to the
 * dense output. A probe weight set makes each output reveal the conditioning value that sample
 * saw, which checks the ramp across a call. Further tests cover state, aliasing buffers, loader
 * tolerance and errors, and transpose.
 */
#include "dsp/RT_LSTM.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// gates is 80: PyTorch stacks four blocks of 20 rows in the order i, f, g, o, and the reference
// indexes them that way.
constexpr int hidden = 20;
constexpr int gates = 4 * hidden;

using Matrix = std::vector<std::vector<float>>;

/** The six tensors of a PyTorch LSTM (input 2, hidden 20) and a linear layer (20 to 1). */
struct TorchWeights
{
    // Shapes follow PyTorch: weight_ih [80][2], weight_hh [80][20], lin.weight [1][20]. With
    // everything zero, every gate pre-activation is 0, so g = 0, c and h stay 0, and the output is
    // just the input sample.
    Matrix weightIh = Matrix (gates, std::vector<float> (2, 0.0f));
    Matrix weightHh = Matrix (gates, std::vector<float> (hidden, 0.0f));
    std::vector<float> biasIh = std::vector<float> (gates, 0.0f);
    std::vector<float> biasHh = std::vector<float> (gates, 0.0f);
    Matrix linWeight = Matrix (1, std::vector<float> (hidden, 0.0f));
    std::vector<float> linBias = std::vector<float> (1, 0.0f);

    // nlohmann turns the nested vectors into nested arrays. The loader test further down shows
    // that model_data is not consulted; only the six state_dict keys matter.
    nlohmann::json toJson() const
    {
        return {
            { "model_data", { { "model", "SimpleRNN" }, { "input_size", 2 }, { "skip", 1 }, { "output_size", 1 },
                              { "unit_type", "LSTM" }, { "num_layers", 1 }, { "hidden_size", hidden }, { "bias_fl", true } } },
            { "state_dict", { { "rec.weight_ih_l0", weightIh }, { "rec.weight_hh_l0", weightHh },
                              { "rec.bias_ih_l0", biasIh }, { "rec.bias_hh_l0", biasHh },
                              { "lin.weight", linWeight }, { "lin.bias", linBias } } }
        };
    }
};

/** Weights of the size a trained drive model has, different in every gate, so that a
    swapped gate block, a transposed matrix or a forgotten bias changes the output. */
TorchWeights makeRealisticWeights (unsigned seed = 7)
{
    // The seed is fixed, so two calls with the same seed give identical weights; the twin, fresh
    // and reload tests rely on this.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> weight (-0.5f, 0.5f);
    TorchWeights w;

    for (int r = 0; r < gates; ++r)
    {
        // gate runs 0..3. Input weights are scaled by gate + 1, so the o block spans ±2 against
        // ±0.5 for i. The forget bias is raised by 1 and the hh bias lowered by 0.1 per gate, so
        // every block differs.
        const auto gate = r / hidden;
        for (auto& v : w.weightIh[(size_t) r])
            v = weight (rng) * (float) (gate + 1);
        for (auto& v : w.weightHh[(size_t) r])
            v = weight (rng);
        w.biasIh[(size_t) r] = 0.2f * weight (rng) + (gate == 1 ? 1.0f : 0.0f);
        w.biasHh[(size_t) r] = 0.2f * weight (rng) - 0.1f * (float) gate;
    }

    for (auto& v : w.linWeight[0])
        v = weight (rng);
    w.linBias[0] = 0.01f;
    return w;
}

/** The LSTM and dense equations in double precision, straight from PyTorch's layout. */
class ReferenceModel
{
public:
    explicit ReferenceModel (const TorchWeights& weights) : w (weights) {}

    // All 80 pre-activations are computed from the previous h before any unit updates. Updating h
    // inside the first loop would feed this step's values into later rows.
    double step (double sample, double condition)
    {
        const double x[2] = { sample, condition };
        double z[gates];

        for (int r = 0; r < gates; ++r)
        {
            double sum = (double) w.biasIh[(size_t) r] + (double) w.biasHh[(size_t) r];
            for (int j = 0; j < 2; ++j)
                sum += (double) w.weightIh[(size_t) r][(size_t) j] * x[j];
            for (int m = 0; m < hidden; ++m)
                sum += (double) w.weightHh[(size_t) r][(size_t) m] * h[m];
            z[r] = sum;
        }

        const auto sigmoid = [] (double v) { return 1.0 / (1.0 + std::exp (-v)); };
        double y = (double) w.linBias[0];

        for (int k = 0; k < hidden; ++k)
        {
            const double i = sigmoid (z[k]), f = sigmoid (z[hidden + k]);
            const double g = std::tanh (z[2 * hidden + k]), o = sigmoid (z[3 * hidden + k]);
            c[k] = f * c[k] + i * g;
            h[k] = o * std::tanh (c[k]);
        }

        for (int m = 0; m < hidden; ++m)
            y += (double) w.linWeight[0][(size_t) m] * h[m];

        // The network predicts a residual: the dense output is added to the raw sample.
        return y + sample;
    }

private:
    TorchWeights w;
    double h[hidden] {};
    double c[hidden] {};
};

/** A model whose output reveals the conditioning value it was fed: with the input,
    forget and output gates pinned open, shut and open, unit 0 holds tanh (tanh (a·x1))
    and the dense layer passes it on. */
struct ConditionProbe
{
    // Only g of unit 0 sees the condition, through weight 0.5. Biases of ±30 saturate i and o to 1
    // and f to 0, so c0 = tanh(0.5·x1) each step with nothing carried over, h0 = tanh(c0), and
    // lin.weight picks out h0 alone. All other units keep g = 0 and h = 0.
    static constexpr float gain = 0.5f;

    static TorchWeights weights()
    {
        TorchWeights w;
        w.weightIh[2 * hidden][1] = gain;
        for (int k = 0; k < hidden; ++k)
        {
            w.biasIh[(size_t) k] = 30.0f;
            w.biasIh[(size_t) (hidden + k)] = -30.0f;
            w.biasIh[(size_t) (3 * hidden + k)] = 30.0f;
        }
        w.linWeight[0][0] = 1.0f;
        return w;
    }

    // Undoes both tanh steps in double precision. For example, x1 = 0.5 gives tanh(0.25) ≈ 0.2449,
    // then an output of about 0.2401, and atanh twice divided by 0.5 returns 0.5. The output
    // always lies within (-1, 1), so atanh is defined.
    static float conditionFrom (float output) { return (float) (std::atanh (std::atanh ((double) output)) / gain); }
};

// The layers' state is cleared before the weights go in, so each test starts from zero state.
RT_LSTM makeModel (const TorchWeights& weights)
{
    RT_LSTM model;
    model.model.reset();
    model.load_json3 (weights.toJson());
    return model;
}

std::vector<float> run (RT_LSTM& model, const std::vector<float>& input, float condition)
{
    std::vector<float> out (input.size());
    // A whole call shares one target condition; any ramp toward it happens inside process.
    model.process (input.data(), condition, out.data(), (int) input.size());
    return out;
}

// Silence makes the residual term zero, so each output is the probe's h0 and maps straight back to
// x1.
std::vector<float> conditionsSeen (RT_LSTM& model, float condition, int numSamples)
{
    const std::vector<float> silence ((size_t) numSamples, 0.0f);
    std::vector<float> seen;
    for (auto y : run (model, silence, condition))
        seen.push_back (ConditionProbe::conditionFrom (y));
    return seen;
}
} // namespace

// The model is default-constructed and never loaded, and its output must equal the input bit for
// bit.
TEST (DriveModel, UntrainedModelPassesInputUnchanged)
{
    RT_LSTM model;
    const auto input = morvane::test::makePluckedSignal (1000, 44100.0, 0.9f);
    EXPECT_EQ (run (model, input, 0.5f), input);
}

// Each expected list encodes the ramp p + (i + 1)(c - p) / n, which reaches the target on the last
// sample. For example, going from 0.5 to 0 over 5 samples gives 0.4, 0.3, 0.2, 0.1, 0. A freshly
// loaded model ramps from 0, as the first rows show.
TEST (DriveModel, ConditioningRampsAcrossTheCallThatChangesIt)
{
    struct Step
    {
        float condition;
        int numSamples;
        std::vector<float> expected;
    };

    const std::vector<std::vector<Step>> sequences {
        { { 0.0f, 4, { 0.0f, 0.0f, 0.0f, 0.0f } } },
        { { 0.5f, 4, { 0.125f, 0.25f, 0.375f, 0.5f } } },
        { { 1.0f, 4, { 0.25f, 0.5f, 0.75f, 1.0f } }, { 1.0f, 4, { 1.0f, 1.0f, 1.0f, 1.0f } } },
        { { 0.5f, 2, { 0.25f, 0.5f } }, { 0.0f, 5, { 0.4f, 0.3f, 0.2f, 0.1f, 0.0f } } },
        // A call without samples takes the new value without a ramp to come.
        { { 0.5f, 0, {} }, { 0.5f, 3, { 0.5f, 0.5f, 0.5f } } },
    };

    for (const auto& sequence : sequences)
    {
        auto model = makeModel (ConditionProbe::weights());

        for (const auto& step : sequence)
        {
            const auto seen = conditionsSeen (model, step.condition, step.numSamples);
            ASSERT_EQ (seen.size(), step.expected.size());
            for (size_t i = 0; i < seen.size(); ++i)
                EXPECT_NEAR (seen[i], step.expected[i], 2e-6f) << "condition " << step.condition << ", sample " << i;
            // The remembered condition becomes the call's value even when the call has no samples.
            EXPECT_EQ (model.lastCondition, step.condition);
        }
    }
}

// Both instances run the same signal first, so their LSTM state is identical before the empty
// call.
TEST (DriveModel, CallWithoutSamplesTouchesNeitherOutputNorState)
{
    auto model = makeModel (makeRealisticWeights());
    auto twin = makeModel (makeRealisticWeights());
    const auto signal = morvane::test::makePluckedSignal (256, 44100.0);
    run (model, signal, 0.5f);
    run (twin, signal, 0.5f);

    float untouched = 123.0f;
    model.process (&untouched, 1.0f, &untouched, 0);
    EXPECT_EQ (untouched, 123.0f);

    // The state is as the twin's; only the remembered condition moved on.
    twin.lastCondition = 1.0f;
    EXPECT_EQ (run (model, signal, 1.0f), run (twin, signal, 1.0f));
}

// Output must match bit for bit when input and output are the same buffer.
TEST (DriveModel, InPlaceEqualsSeparateBuffers)
{
    auto separate = makeModel (makeRealisticWeights());
    auto inPlace = makeModel (makeRealisticWeights());
    auto buffer = morvane::test::makePluckedSignal (2048, 44100.0);

    const auto expected = run (separate, buffer, 1.0f);
    inPlace.process (buffer.data(), 1.0f, buffer.data(), (int) buffer.size());
    EXPECT_EQ (buffer, expected);
}

TEST (DriveModel, ResetReproducesTheOutput)
{
    auto model = makeModel (makeRealisticWeights());
    const auto signal = morvane::test::makePluckedSignal (4096, 44100.0);

    // lastCondition is set to 0 before both runs so each run ramps 0 to 0.5 alike.
    // model.model.reset() clears the layers, not this field.
    model.lastCondition = 0.0f;
    const auto first = run (model, signal, 0.5f);
    model.model.reset();
    model.lastCondition = 0.0f;
    EXPECT_EQ (run (model, signal, 0.5f), first);
}

TEST (DriveModel, InstancesAreIndependent)
{
    auto a = makeModel (makeRealisticWeights());
    auto b = makeModel (makeRealisticWeights());
    auto fresh = makeModel (makeRealisticWeights());
    const auto signal = morvane::test::makePluckedSignal (1024, 44100.0);

    // Driving a with another signal must leave b matching an untouched instance, so no state is
    // shared between instances.
    run (a, morvane::test::makePluckedSignal (3000, 44100.0, 0.9f, 3), 1.0f);
    EXPECT_EQ (run (b, signal, 0.5f), run (fresh, signal, 0.5f));
}

TEST (DriveModel, MatchesDoublePrecisionReference)
{
    const auto weights = makeRealisticWeights (11);
    auto model = makeModel (weights);
    ReferenceModel reference (weights);

    const auto signal = morvane::test::makePluckedSignal (48000, 48000.0, 0.8f);
    std::vector<float> out (signal.size());

    // Blocks of 480 with the drive type changing now and then, ramps included.
    const float conditions[] = { 0.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f };
    double worst = 0.0;
    float previous = 0.0f;

    // 48000 samples give 100 blocks of 480. The condition changes every 17 blocks: 0 until block
    // 16, 0.5 from block 17, 1.0 from block 51, 0 from block 85. Blocks 34 and 68 repeat the
    // previous value and so have no ramp.
    for (size_t start = 0, block = 0; start < signal.size(); start += 480, ++block)
    {
        const float condition = conditions[(block / 17) % std::size (conditions)];
        model.process (signal.data() + start, condition, out.data() + start, 480);

        for (size_t i = 0; i < 480; ++i)
        {
            // Mirrors the model's ramp. For block 17 (0 to 0.5), sample 0 gets 0.5/480 ≈ 0.00104
            // and sample 479 gets 0.5.
            const double x1 = condition == previous ? condition
                                                    : previous + (double) (i + 1) * (condition - previous) / 480.0;
            worst = std::max (worst, std::abs (reference.step (signal[start + i], x1) - out[start + i]));
        }
        previous = condition;
    }

    // Over a full second the float model drifts from the double reference through the recurrent
    // state, hence the loose bound.
    EXPECT_LT (worst, 1e-4);
}

TEST (DriveModelLoader, MapsPyTorchGatesOntoTheModel)
{
    // The reference reads PyTorch's layout directly, so a swapped gate, a missing
    // transpose or an unsummed bias shows as a different output.
    const auto weights = makeRealisticWeights (3);
    auto model = makeModel (weights);
    ReferenceModel reference (weights);

    const auto signal = morvane::test::makePluckedSignal (2000, 44100.0, 0.7f);
    // Setting the condition beforehand removes the ramp, so the reference can be fed a constant
    // 0.5.
    model.lastCondition = 0.5f;
    const auto out = run (model, signal, 0.5f);

    for (size_t i = 0; i < signal.size(); ++i)
        ASSERT_NEAR (out[i], reference.step (signal[i], 0.5), 1e-5) << "sample " << i;
}

TEST (DriveModelLoader, IgnoresSurplusDataAndModelDescription)
{
    const auto weights = makeRealisticWeights (5);
    auto json = weights.toJson();
    auto& dict = json["state_dict"];

    // Every tensor gets an extra column and an extra row of 9s (3 wide for ih, 21 for hh). The
    // output may only stay the same if the loader reads just the leading 80×2, 80×20, 80, 1×20 and
    // 1 entries.
    for (auto& row : dict["rec.weight_ih_l0"])
        row.push_back (9.0f);
    dict["rec.weight_ih_l0"].push_back (std::vector<float> (3, 9.0f));
    for (auto& row : dict["rec.weight_hh_l0"])
        row.push_back (9.0f);
    dict["rec.weight_hh_l0"].push_back (std::vector<float> (21, 9.0f));
    dict["rec.bias_ih_l0"].push_back (9.0f);
    dict["rec.bias_hh_l0"].push_back (9.0f);
    dict["lin.weight"][0].push_back (9.0f);
    dict["lin.weight"].push_back (std::vector<float> (21, 9.0f));
    dict["lin.bias"].push_back (9.0f);
    dict["extra.tensor"] = { 1, 2, 3 };
    // model_data now claims a GRU of 64 units; the loaded model must ignore it.
    json["model_data"] = { { "hidden_size", 64 }, { "unit_type", "GRU" } };

    RT_LSTM plain = makeModel (weights);
    RT_LSTM padded;
    padded.load_json3 (json);

    const auto signal = morvane::test::makePluckedSignal (1000, 44100.0);
    EXPECT_EQ (run (padded, signal, 1.0f), run (plain, signal, 1.0f));
}

TEST (DriveModelLoader, ReloadingKeepsStateAndCondition)
{
    const auto weights = makeRealisticWeights();
    auto reloaded = makeModel (weights);
    auto kept = makeModel (weights);
    const auto signal = morvane::test::makePluckedSignal (1500, 44100.0);

    // Both instances reach the same state before only one of them is reloaded.
    run (reloaded, signal, 1.0f);
    run (kept, signal, 1.0f);
    reloaded.load_json3 (weights.toJson());

    EXPECT_EQ (reloaded.lastCondition, 1.0f);
    // After the reload, both must ramp from 1.0 to 0.5 from the same hidden state.
    EXPECT_EQ (run (reloaded, signal, 0.5f), run (kept, signal, 0.5f));
}

TEST (DriveModelLoader, ShapeErrorsNameTheTensor)
{
    struct Case
    {
        const char* what;
        const char* tensor;
        std::function<void (nlohmann::json&)> damage;
    };

    // Each case damages one tensor. Removing the whole state_dict is expected to name
    // rec.weight_ih_l0. "79 rows" deletes the last row; the ragged case shortens only row 79 of
    // weight_hh.
    const std::vector<Case> cases {
        { "missing", "rec.weight_ih_l0", [] (auto& j) { j["state_dict"].erase ("rec.weight_ih_l0"); } },
        { "missing", "rec.weight_hh_l0", [] (auto& j) { j["state_dict"].erase ("rec.weight_hh_l0"); } },
        { "missing", "rec.bias_ih_l0", [] (auto& j) { j["state_dict"].erase ("rec.bias_ih_l0"); } },
        { "missing", "rec.bias_hh_l0", [] (auto& j) { j["state_dict"].erase ("rec.bias_hh_l0"); } },
        { "missing", "lin.weight", [] (auto& j) { j["state_dict"].erase ("lin.weight"); } },
        { "missing", "lin.bias", [] (auto& j) { j["state_dict"].erase ("lin.bias"); } },
        { "no state_dict", "rec.weight_ih_l0", [] (auto& j) { j.erase ("state_dict"); } },
        { "79 rows", "rec.weight_ih_l0", [] (auto& j) { j["state_dict"]["rec.weight_ih_l0"].erase (79); } },
        { "short row", "rec.weight_ih_l0", [] (auto& j) { j["state_dict"]["rec.weight_ih_l0"][40].erase (1); } },
        { "ragged row", "rec.weight_hh_l0", [] (auto& j) { j["state_dict"]["rec.weight_hh_l0"][79].erase (19); } },
        { "19 columns", "rec.weight_hh_l0", [] (auto& j) { for (auto& r : j["state_dict"]["rec.weight_hh_l0"]) r.erase (19); } },
        { "79 values", "rec.bias_ih_l0", [] (auto& j) { j["state_dict"]["rec.bias_ih_l0"].erase (0); } },
        { "79 values", "rec.bias_hh_l0", [] (auto& j) { j["state_dict"]["rec.bias_hh_l0"].erase (0); } },
        { "no rows", "lin.weight", [] (auto& j) { j["state_dict"]["lin.weight"] = nlohmann::json::array(); } },
        { "19 values", "lin.weight", [] (auto& j) { j["state_dict"]["lin.weight"][0].erase (0); } },
        { "empty", "lin.bias", [] (auto& j) { j["state_dict"]["lin.bias"] = nlohmann::json::array(); } },
    };

    for (const auto& c : cases)
    {
        auto json = makeRealisticWeights().toJson();
        c.damage (json);
        RT_LSTM model;

        try
        {
            model.load_json3 (json);
            // A load that succeeds fails the case. An exception other than invalid_argument
            // escapes and fails the test.
            ADD_FAILURE() << c.what << " " << c.tensor << ": loaded";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_NE (std::string (e.what()).find (c.tensor), std::string::npos) << e.what();
        }
    }
}

TEST (DriveModelLoader, WrongKindsRaiseTheParsersOwnErrors)
{
    auto notANumber = makeRealisticWeights().toJson();
    notANumber["state_dict"]["rec.bias_ih_l0"][3] = "0.5";
    // Wrong JSON kinds are expected to surface as nlohmann's own exceptions, not be rewrapped as
    // invalid_argument.
    EXPECT_THROW (RT_LSTM().load_json3 (notANumber), nlohmann::json::type_error);

    auto notAnObject = makeRealisticWeights().toJson();
    notAnObject["state_dict"] = 5;
    EXPECT_THROW (RT_LSTM().load_json3 (notAnObject), nlohmann::json::out_of_range);

    EXPECT_THROW (RT_LSTM().load_json3 (nlohmann::json::array()), nlohmann::json::exception);
}

TEST (Transpose, SwapsRowsAndColumns)
{
    // Shapes are those of the PyTorch tensors, plus a one-column case.
    const std::vector<std::pair<size_t, size_t>> shapes { { 80, 2 }, { 80, 20 }, { 1, 20 }, { 3, 1 } };

    for (const auto& [rows, cols] : shapes)
    {
        Matrix x (rows, std::vector<float> (cols));
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < cols; ++j)
                x[i][j] = (float) (i * 100 + j);

        const auto t = transpose (x);
        ASSERT_EQ (t.size(), cols);
        for (size_t j = 0; j < cols; ++j)
        {
            ASSERT_EQ (t[j].size(), rows);
            for (size_t i = 0; i < rows; ++i)
                EXPECT_EQ (t[j][i], x[i][j]);
        }
    }
}

TEST (Transpose, RefusesEmptyAndRaggedMatrices)
{
    EXPECT_THROW (transpose ({}), std::invalid_argument);
    // A row shorter than the first throws, while a later row longer than the first is accepted.
    EXPECT_THROW (transpose ({ { 1.0f, 2.0f }, { 3.0f } }), std::invalid_argument);
    EXPECT_NO_THROW (transpose ({ { 1.0f }, { 3.0f, 4.0f } }));
}
