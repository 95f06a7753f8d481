#include "EmbeddedResources.h"
#include "dsp/RT_LSTM.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr std::array<float, 3> positions { 0.0f, 0.5f, 1.0f };

std::string embeddedText()
{
    return { EmbeddedResources::driveModelJson, (size_t) EmbeddedResources::driveModelJsonSize };
}

// Ordered, so that the tests can see the order of the keys in the text.
nlohmann::ordered_json parsedText()
{
    return nlohmann::ordered_json::parse (embeddedText());
}

std::vector<std::string> keysOf (const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back (item.key());
    return keys;
}

/** Checks that value is an array of rows x cols numbers (cols == 0: a flat array of rows
    numbers), each exactly a 32-bit float, and counts them. */
void expectFloatTensor (const nlohmann::ordered_json& value, size_t rows, size_t cols, const std::string& name, int& count)
{
    ASSERT_TRUE (value.is_array()) << name;
    ASSERT_EQ (value.size(), rows) << name;

    auto expectFloat = [&] (const nlohmann::ordered_json& v)
    {
        ASSERT_TRUE (v.is_number_float()) << name << ": " << v.dump();
        const auto d = v.get<double>();
        EXPECT_TRUE (std::isfinite (d)) << name;
        EXPECT_EQ ((double) (float) d, d) << name << ": " << v.dump() << " is not a 32-bit float";
        ++count;
    };

    for (const auto& row : value)
    {
        if (cols == 0)
        {
            expectFloat (row);
            continue;
        }

        ASSERT_TRUE (row.is_array()) << name;
        ASSERT_EQ (row.size(), cols) << name;
        for (const auto& v : row)
            expectFloat (v);
    }
}

std::vector<float> drive (const nlohmann::json& weights, const std::vector<float>& input, float position)
{
    RT_LSTM lstm;
    lstm.lastCondition = position; // no ramp: the value itself at every sample
    lstm.model.reset();
    lstm.load_json3 (weights);

    std::vector<float> out (input.size());
    lstm.process (input.data(), position, out.data(), (int) input.size());

    // What the processor does to the top position.
    if (position == 1.0f)
        for (auto& v : out)
            v *= 0.5f;

    return out;
}

double rms (const std::vector<float>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}
} // namespace

TEST (DriveModelResource, IsOneAsciiLineWithSpacedSeparators)
{
    const auto text = embeddedText();
    ASSERT_FALSE (text.empty());
    EXPECT_EQ (text.front(), '{');
    EXPECT_EQ (text.back(), '}') << "no trailing newline or blank";

    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto ch = text[i];
        ASSERT_TRUE (ch >= 0x20 && ch < 0x7f) << "byte " << i << " is not printable ASCII";

        if (ch == '"' && (i == 0 || text[i - 1] != '\\'))
            inString = ! inString;

        if (inString)
            continue;

        if (ch == ',' || ch == ':')
        {
            ASSERT_LT (i + 2, text.size());
            EXPECT_EQ (text[i + 1], ' ') << "at byte " << i;
            EXPECT_NE (text[i + 2], ' ') << "at byte " << i;
        }
        else if (ch == ' ')
        {
            EXPECT_TRUE (text[i - 1] == ',' || text[i - 1] == ':') << "stray blank at byte " << i;
        }
    }

    EXPECT_TRUE (text.rfind ("{\"model_data\": {\"model\": \"SimpleRNN\", ", 0) == 0);
}

TEST (DriveModelResource, ModelDataDescribesTheCompiledModel)
{
    const auto root = parsedText();
    ASSERT_TRUE (root.is_object());
    EXPECT_EQ (keysOf (root), (std::vector<std::string> { "model_data", "state_dict" }));

    const auto& modelData = root.at ("model_data");
    EXPECT_EQ (keysOf (modelData), (std::vector<std::string> { "model", "input_size", "skip", "output_size", "unit_type",
                                                               "num_layers", "hidden_size", "bias_fl" }));

    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse (
        R"({"model": "SimpleRNN", "input_size": 2, "skip": 1, "output_size": 1, "unit_type": "LSTM",
            "num_layers": 1, "hidden_size": 20, "bias_fl": true})");

    // Compared item by item so that an integer written as 2.0 or a boolean as 1 fails.
    for (const auto& item : expected.items())
    {
        const auto& actual = modelData.at (item.key());
        EXPECT_EQ (actual.type(), item.value().type()) << item.key();
        EXPECT_EQ (actual, item.value()) << item.key();
    }
}

TEST (DriveModelResource, StateDictHoldsSixTensorsOfExactFloats)
{
    const auto root = parsedText();
    const auto& stateDict = root.at ("state_dict");

    // name, rows, columns (0: a flat vector)
    const std::vector<std::tuple<std::string, size_t, size_t>> tensors {
        { "rec.weight_ih_l0", 80, 2 },
        { "rec.weight_hh_l0", 80, 20 },
        { "rec.bias_ih_l0", 80, 0 },
        { "rec.bias_hh_l0", 80, 0 },
        { "lin.weight", 1, 20 },
        { "lin.bias", 1, 0 },
    };

    std::vector<std::string> names;
    for (const auto& t : tensors)
        names.push_back (std::get<0> (t));
    EXPECT_EQ (keysOf (stateDict), names);

    int count = 0;
    for (const auto& [name, rows, cols] : tensors)
    {
        SCOPED_TRACE (name);
        expectFloatTensor (stateDict.at (name), rows, cols, name, count);
    }

    EXPECT_EQ (count, 1941);
}

class DriveModelOutput : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        weights = nlohmann::json::parse (embeddedText());
        input = morvane::test::makePluckedSignal ((int) sampleRate, sampleRate, 0.5f);

        for (size_t p = 0; p < positions.size(); ++p)
            outputs[p] = drive (weights, input, positions[p]);
    }

    static void TearDownTestSuite()
    {
        weights = {};
        input = {};
        outputs = {};
    }

    static inline nlohmann::json weights;
    static inline std::vector<float> input;
    static inline std::array<std::vector<float>, 3> outputs;
};

TEST_F (DriveModelOutput, IsFiniteAndBounded)
{
    for (size_t p = 0; p < positions.size(); ++p)
    {
        SCOPED_TRACE (positions[p]);
        float peak = 0.0f;
        for (auto v : outputs[p])
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::abs (v));
        }

        EXPECT_LT (peak, 1.5f);
        EXPECT_GT (rms (outputs[p]), rms (input)) << "a drive makes a decaying note louder";
    }
}

TEST_F (DriveModelOutput, ThePositionsSoundDifferentAtSimilarLoudness)
{
    for (size_t a = 0; a < positions.size(); ++a)
    {
        for (size_t b = a + 1; b < positions.size(); ++b)
        {
            SCOPED_TRACE (std::to_string (positions[a]) + " vs " + std::to_string (positions[b]));

            std::vector<float> difference (input.size());
            for (size_t i = 0; i < input.size(); ++i)
                difference[i] = outputs[a][i] - outputs[b][i];

            // At least -20 dB apart: far above the model's own error, so a conditioning
            // input that got lost on the way would show.
            const auto louder = std::max (rms (outputs[a]), rms (outputs[b]));
            EXPECT_GT (rms (difference), 0.1 * louder);

            // After the halving at the top position the three stay within 6 dB.
            const auto ratioDb = 20.0 * std::log10 (rms (outputs[a]) / rms (outputs[b]));
            EXPECT_LT (std::abs (ratioDb), 6.0);
        }
    }
}

TEST_F (DriveModelOutput, SilenceStaysSilent)
{
    // An offset on silence would be heard as a click at every start and as DC downstream,
    // and a state that does not settle after loud notes as a hum in the pauses.
    auto notesThenSilence = input;
    notesThenSilence.resize (input.size() + (size_t) sampleRate / 2, 0.0f);

    for (auto position : positions)
    {
        SCOPED_TRACE (position);
        const std::vector<float> silence ((size_t) sampleRate / 4, 0.0f);
        const auto fromRest = drive (weights, silence, position);
        EXPECT_LT (rms (fromRest, fromRest.size() / 2), 1.0e-3);

        const auto afterNotes = drive (weights, notesThenSilence, position);
        EXPECT_LT (rms (afterNotes, afterNotes.size() - (size_t) sampleRate / 4), 1.0e-3);
    }
}

TEST_F (DriveModelOutput, SwitchingPositionsStaysBounded)
{
    // Between blocks the processor ramps the conditioning value through values the model
    // was not trained on; the output must not run away there.
    RT_LSTM lstm;
    lstm.model.reset();
    lstm.load_json3 (weights);

    const float sequence[] { 0.0f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.0f };
    constexpr int blockSize = 64;
    std::vector<float> out ((size_t) blockSize);
    size_t start = 0;

    for (int block = 0; start + blockSize <= input.size(); ++block, start += blockSize)
    {
        const auto position = sequence[(size_t) (block / 8) % std::size (sequence)];
        lstm.process (input.data() + start, position, out.data(), blockSize);

        for (auto v : out)
        {
            ASSERT_TRUE (std::isfinite (v)) << "block " << block;
            ASSERT_LT (std::abs (v), 2.0f) << "block " << block;
        }
    }
}
