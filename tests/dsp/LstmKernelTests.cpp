// The vector kernels of the RTNeural layer against the scalar std::exp / std::tanh path
// and against double precision: the activations over the whole float range, and the drive
// model over ten seconds of plucked notes.

#include "dsp/RT_LSTM.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#if RTNEURAL_HAS_KERNEL_SELECTION

 #if __has_include(<BinaryData.h>)
  #include <BinaryData.h>
  // Defined only when the build provides BinaryData.h, and tested with #if further down, so it
  // stays undefined rather than 0 when the header is absent; it gates loadEmbeddedModel and the
  // embedded-model test.
  #define MORVANE_TEST_HAS_BINARY_DATA 1
 #endif

 #include <cfloat>
 #include <cmath>
 #include <cstdint>
 #include <cstdio>
 #include <cstring>
 #include <limits>
 #include <random>
 #include <string>
 #include <utility>
 #include <vector>

 #if RTNEURAL_X86_KERNELS
  #include <xmmintrin.h>
 #endif

namespace
{
using RTNeural::Kernel;
using DriveModel = decltype (RT_LSTM::model);
using Matrix = std::vector<std::vector<float>>;

// The vector kernels each test compares against the scalar path; every loop over them calls
// skipUnsupported, so a CPU without AVX2 checks SSE2 only.
const Kernel vectorKernels[] = { Kernel::sse2, Kernel::avx2 };

// ---------------------------------------------------------------------------------------
// Weights

struct LstmWeights
{
    // w is inputs × 4·units and u is units × 4·units, with biases of 4·units entries. Column r
    // belongs to gate r / units, the layout the setters take and DoubleDriveModel reads back.
    // dense is outputs × units.
    Matrix w, u;
    std::vector<float> b;
    Matrix dense;
    std::vector<float> denseBias;
};

/** Uniform in [low, high) from the raw generator, whose sequence the standard fixes (the
    standard distributions may differ between libraries). */
float uniform (std::mt19937& rng, float low, float high)
{
    // rng() gives 32 bits; shifting by 8 keeps the top 24, which a float holds exactly, and
    // scaling by 2^-24 turns them into a fraction below 1. The top value is 0xFFFFFF · 2^-24 = 1 -
    // 2^-24.
    return low + (high - low) * (float) (rng() >> 8) * 0x1.0p-24f;
}

/** Uniform weights of +-0.5 and per-gate biases as a trained model has them (forget gates
    leaning open), so the gates are neither saturated nor linear. */
LstmWeights makeRandomWeights (int inputs, int units, int outputs, unsigned seed)
{
    // Every draw comes from this one generator in a fixed order (w, u, biases, dense, dense bias),
    // so a given seed always yields the same model. Reordering the draws changes every seeded
    // model, including the well-conditioned draw the drive-model test relies on.
    std::mt19937 rng (seed);
    auto weight = [&rng] { return uniform (rng, -0.5f, 0.5f); };
    // Four gates per unit, so 20 units give 80 gate rows.
    const auto gates = (size_t) (4 * units);

    LstmWeights weights;
    weights.w.assign ((size_t) inputs, std::vector<float> (gates));
    weights.u.assign ((size_t) units, std::vector<float> (gates));
    weights.b.resize (gates);
    weights.dense.assign ((size_t) outputs, std::vector<float> ((size_t) units));
    weights.denseBias.resize ((size_t) outputs);

    for (auto* matrix : { &weights.w, &weights.u })
        for (auto& row : *matrix)
            for (auto& v : row)
                v = weight();

    // Low and high bias bounds per gate block. Gate 1 is the forget gate, the one DoubleDriveModel
    // multiplies into the old cell state, and its range [0.4, 1.0) leans it open. For example,
    // with 20 units, row 25 falls in gate 25 / 20 = 1.
    const float biasLow[] = { -0.3f, 0.4f, -0.2f, -0.3f };
    const float biasHigh[] = { 0.7f, 1.0f, 0.3f, 0.7f };

    for (size_t r = 0; r < gates; ++r)
    {
        const auto gate = r / (size_t) units;
        weights.b[r] = uniform (rng, biasLow[gate], biasHigh[gate]);
    }

    // Scaled to ±0.4 for the dense weights and ±0.05 for its bias, so the output stays small next
    // to the dry signal it is added to.
    for (auto& row : weights.dense)
        for (auto& v : row)
            v = 0.8f * weight();

    for (auto& v : weights.denseBias)
        v = 0.1f * weight();

    return weights;
}

// A template, so the same loader serves RT_LSTM's layer and the LSTM layers of other sizes in the
// typed test.
template <typename Layer>
void loadLstm (Layer& layer, const LstmWeights& weights)
{
    layer.setWVals (weights.w);
    layer.setUVals (weights.u);
    layer.setBVals (weights.b);
}

// Layer 0 of the model is the LSTM and layer 1 the dense layer. setBias reads from a raw pointer,
// so denseBias must hold one entry per output.
void loadModel (RT_LSTM& lstm, const LstmWeights& weights)
{
    loadLstm (lstm.model.get<0>(), weights);
    lstm.model.get<1>().setWeights (weights.dense);
    lstm.model.get<1>().setBias (weights.denseBias.data());
}

 #if MORVANE_TEST_HAS_BINARY_DATA
/** The trained model the plug-in embeds, when the build has it. */
bool loadEmbeddedModel (RT_LSTM& lstm)
{
    int size = 0;
    // size is filled in by the lookup. A null result means the build embeds no resource of that
    // name, and the caller turns that into a skipped test.
    const auto* text = BinaryData::getNamedResource ("driveModel_json", size);

    if (text == nullptr)
        return false;

    // Parses exactly the size bytes of the resource, as a pointer range.
    lstm.load_json3 (nlohmann::json::parse (text, text + size));
    return true;
}
 #endif

// ---------------------------------------------------------------------------------------
// A double-precision drive model on the weights the layers hold.

class DoubleDriveModel
{
public:
    // Copies the float weights the layers actually hold into double arrays. The sizes are fixed at
    // 2 inputs (sample and condition), 20 units, 80 gate rows and one output, so this only fits
    // the drive model's shape.
    explicit DoubleDriveModel (const DriveModel& model)
    {
        const auto& lstm = model.get<0>();
        const auto& dense = model.get<1>();

        for (size_t r = 0; r < 80; ++r)
        {
            for (size_t j = 0; j < 2; ++j)
                w[j][r] = lstm.getInputWeights()[j][r];

            for (size_t m = 0; m < 20; ++m)
                u[m][r] = lstm.getRecurrentWeights()[m][r];

            b[r] = lstm.getBias()[r];
        }

        for (size_t m = 0; m < 20; ++m)
            denseWeights[m] = dense.getWeight (0, (int) m);

        denseBias = dense.getBias (0);
    }

    // One time step. All 80 pre-activations are computed from the previous h before any unit
    // updates; updating h inside the first loop would mix two time steps. Rows 0–19 are the input
    // gate, 20–39 the forget gate, 40–59 the tanh candidate and 60–79 the output gate. It returns
    // the dense output only; the caller adds the dry sample.
    double forward (double sample, double condition)
    {
        double z[80];

        for (size_t r = 0; r < 80; ++r)
        {
            z[r] = b[r] + w[0][r] * sample + w[1][r] * condition;

            for (size_t m = 0; m < 20; ++m)
                z[r] += u[m][r] * h[m];
        }

        double y = denseBias;

        for (size_t k = 0; k < 20; ++k)
        {
            const auto sigmoid = [] (double x) { return 1.0 / (1.0 + std::exp (-x)); };
            c[k] = sigmoid (z[20 + k]) * c[k] + sigmoid (z[k]) * std::tanh (z[40 + k]);
            h[k] = sigmoid (z[60 + k]) * std::tanh (c[k]);
            y += denseWeights[k] * h[k];
        }

        return y;
    }

private:
    // The weights as copied by the constructor.
    double w[2][80] {}, u[20][80] {}, b[80] {}, denseWeights[20] {}, denseBias = 0;
    // The recurrent state starts at zero and carries across forward calls. A new instance
    // therefore matches a layer right after model.reset().
    double h[20] {}, c[20] {};
};

// ---------------------------------------------------------------------------------------
// Floating-point helpers

float floatFromBits (uint32_t bits)
{
    float x;
    // memcpy reinterprets the bits without breaking aliasing rules.
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

/** |y - reference| in units of the last place of the float nearest to the reference. */
double ulpError (float y, double reference)
{
    int exponent = 0;
    // Rounds the reference to float first, so the ulp is that of the float nearest to it. frexp
    // gives reference = m·2^e with m in [0.5, 1), and a float ulp is then 2^(e-24). For 1.0: e =
    // 1, so the ulp is 2^-23.
    std::frexp ((double) (float) reference, &exponent);
    // Clamping to FLT_MIN_EXP (-125) keeps subnormal references at the fixed subnormal spacing of
    // 2^-149. Callers handle references above FLT_MAX before calling, since frexp of infinity
    // gives no usable exponent.
    const double ulp = std::ldexp (1.0, std::max (exponent, FLT_MIN_EXP) - 24);
    return std::abs ((double) y - reference) / ulp;
}

 #if RTNEURAL_X86_KERNELS
using RTNeural::kernels::Activation;

// Calls the kernel namespaces directly, bypassing the layers' kernel selection, so the caller must
// have checked that the kernel is supported. Any kernel other than avx2 lands in the SSE2 code.
void applyActivation (Kernel kernel, Activation activation, const std::vector<float>& in, std::vector<float>& out)
{
    out.resize (in.size());

    if (kernel == Kernel::avx2)
        RTNeural::kernels::avx2::applyActivation (activation, in.data(), out.data(), in.size());
    else
        RTNeural::kernels::sse2::applyActivation (activation, in.data(), out.data(), in.size());
}

// The reference is computed in double with the standard library, so its own rounding error is far
// below a float ulp.
double referenceActivation (Activation activation, float x)
{
    switch (activation)
    {
        case Activation::exp:     return std::exp ((double) x);
        case Activation::sigmoid: return 1.0 / (1.0 + std::exp (-(double) x));
        case Activation::tanh:    return std::tanh ((double) x);
    }

    // Reached only for a value outside the three enumerators.
    return 0;
}

const char* nameOf (Activation activation)
{
    switch (activation)
    {
        case Activation::exp:     return "exp";
        case Activation::sigmoid: return "sigmoid";
        case Activation::tanh:    return "tanh";
    }

    return "?";
}

/** Sets flush-to-zero and denormals-are-zero for its lifetime, as the plug-in's audio
    thread runs. */
struct ScopedFlushDenormals
{
    // Reads MXCSR first so the destructor can restore it, then ORs in bit 15 (flush-to-zero) and
    // bit 6 (denormals-are-zero). The OR leaves the rounding mode and exception masks as they
    // were.
    ScopedFlushDenormals() : previous (_mm_getcsr()) { _mm_setcsr (previous | 0x8040); }
    ~ScopedFlushDenormals() { _mm_setcsr (previous); }
    unsigned int previous;
};
 #endif

std::string scientific (double x)
{
    char text[32];
    // Three significant digits, e.g. 1.234e-06 becomes "1.23e-06", for the recorded test
    // properties.
    std::snprintf (text, sizeof text, "%.3g", x);
    return text;
}

bool skipUnsupported (Kernel kernel)
{
    return ! RTNeural::isKernelSupported (kernel);
}
} // namespace

// ---------------------------------------------------------------------------------------

TEST (LstmKernelSelection, AutomaticPicksTheFastestKernelTheCpuRuns)
{
    // AVX2 with FMA wins; otherwise an x86 build uses SSE2; otherwise scalar. RTNEURAL_X86_KERNELS
    // is used as a value here, so it must be defined as 0 or 1.
    const auto expected = RTNeural::cpuHasAvx2AndFma() ? Kernel::avx2 : (RTNEURAL_X86_KERNELS ? Kernel::sse2 : Kernel::scalar);

    EXPECT_EQ (RTNeural::resolveKernel (Kernel::automatic), expected);
    EXPECT_EQ (RTNeural::resolveKernel (Kernel::scalar), Kernel::scalar);

    RT_LSTM lstm;
    // A freshly built model already carries the resolved automatic choice, before any setKernel
    // call.
    EXPECT_EQ (lstm.model.get<0>().getKernel(), expected);

    // Asking for a kernel the CPU lacks, such as avx2 without AVX2, must still resolve to one it
    // runs, and must never leave a layer reporting automatic.
    for (auto requested : { Kernel::automatic, Kernel::scalar, Kernel::sse2, Kernel::avx2 })
    {
        lstm.model.setKernel (requested);
        const auto resolved = lstm.model.get<0>().getKernel();

        EXPECT_NE (resolved, Kernel::automatic);
        EXPECT_TRUE (RTNeural::isKernelSupported (resolved));
        EXPECT_EQ (resolved, RTNeural::resolveKernel (requested));
        EXPECT_EQ (lstm.model.get<1>().getKernel(), resolved) << "setKernel reaches every layer";
    }
}

TEST (LstmKernelSelection, LayersWithoutVectorKernelsStayScalar)
{
    // 6 units and 6 dense inputs fit no group of 4 or 8, and double layers have no vector kernels.
    // They stay scalar even when a vector kernel is asked for by name.
    RTNeural::LSTMLayerT<float, 2, 6> oddUnits;
    RTNeural::LSTMLayerT<double, 2, 20> doubles;
    RTNeural::DenseT<float, 6, 1> oddInputs;

    for (auto requested : { Kernel::automatic, Kernel::sse2, Kernel::avx2 })
    {
        oddUnits.setKernel (requested);
        doubles.setKernel (requested);
        oddInputs.setKernel (requested);

        EXPECT_EQ (oddUnits.getKernel(), Kernel::scalar);
        EXPECT_EQ (doubles.getKernel(), Kernel::scalar);
        EXPECT_EQ (oddInputs.getKernel(), Kernel::scalar);
    }
}

 #if RTNEURAL_X86_KERNELS

// Every 4099th bit pattern of both signs: about a million values spread over all binades,
// subnormals, infinities and NaNs included.
TEST (LstmKernelActivations, StayWithinAFewUlpOverTheWholeFloatRange)
{
    std::vector<float> in;
    // The counter is 64-bit so that stepping past 0xffffffff ends the loop instead of wrapping.
    // 2^32 / 4099 gives about 1.05 million inputs, and patterns from 0x80000000 up are the
    // negative half.
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099)
        in.push_back (floatFromBits ((uint32_t) bits));

    struct Case
    {
        Activation activation;
        double maxUlp;
    };

    // Over all 2^32 inputs the worst errors are 1.01 (exp), 2.48 (sigmoid) and 1.52 (tanh) ulp.
    const Case cases[] = { { Activation::exp, 2.0 }, { Activation::sigmoid, 3.0 }, { Activation::tanh, 2.0 } };
    // Reused across cases; applyActivation resizes it to the input length.
    std::vector<float> out;

    for (auto kernel : vectorKernels)
    {
        if (skipUnsupported (kernel))
            continue;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (RTNeural::getKernelName (kernel)) + " " + nameOf (c.activation));
            applyActivation (kernel, c.activation, in, out);

            // Only the worst normal-range error is kept and checked once after the loop. The
            // failure count caps reports at 10 per case, so a broken kernel does not print a
            // million lines.
            double worstUlp = 0;
            float worstInput = 0;
            int failures = 0;

            for (size_t k = 0; k < in.size() && failures < 10; ++k)
            {
                const auto x = in[k];
                const auto y = out[k];

                // A NaN input only has to give NaN back; it has no ulp error to measure.
                if (std::isnan (x))
                {
                    EXPECT_TRUE (std::isnan (y)) << "NaN in gives NaN out";
                    continue;
                }

                if (std::isnan (y))
                {
                    ADD_FAILURE() << "NaN for " << x;
                    ++failures;
                    continue;
                }

                const auto reference = referenceActivation (c.activation, x);

                // For example exp(89) ≈ 4.5e38 exceeds FLT_MAX ≈ 3.4e38, so only +infinity passes.
                if (reference > FLT_MAX)
                {
                    if (! (std::isinf (y) && y > 0))
                    {
                        ++failures;
                        ADD_FAILURE() << "overflow to infinity expected for " << x << ", got " << y;
                    }
                }
                else if (std::abs (reference) < FLT_MIN)
                {
                    // A subnormal result may come back flushed, but never larger than FLT_MIN.
                    if (! (std::abs ((double) y - reference) <= FLT_MIN))
                    {
                        ++failures;
                        ADD_FAILURE() << "for " << x << " got " << y << ", expected " << reference;
                    }
                }
                else
                {
                    // Everything else is a normal float result, measured in ulps of the reference.
                    const auto ulps = ulpError (y, reference);

                    if (ulps > worstUlp)
                    {
                        worstUlp = ulps;
                        worstInput = x;
                    }
                }
            }

            // Checked once per kernel and activation; the 10-failure cap above does not affect
            // this bound.
            EXPECT_LE (worstUlp, c.maxUlp) << "worst at " << worstInput;
            // Recorded in the test report as the kernel name, the activation and "_max_ulp",
            // whether or not the bound held.
            RecordProperty (std::string (RTNeural::getKernelName (kernel)) + "_" + nameOf (c.activation) + "_max_ulp",
                            scientific (worstUlp));
        }
    }
}

TEST (LstmKernelActivations, SaturateCleanlyAndKeepTheSignOfZero)
{
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        Activation activation;
        float x;
        float expected;
    };

    // The exp cases straddle the float limits: exp(88) ≈ 1.65e38 is finite, while 88.8 lies past
    // ln(FLT_MAX) ≈ 88.72. exp(-104) ≈ 6.8e-46 is below the smallest subnormal and rounds to 0.
    // sigmoid(20) = 1 - 2e-9 and tanh(10) = 1 - 4e-9 round to exactly 1.0f.
    const Case cases[] = {
        { Activation::exp, 0.0f, 1.0f },       { Activation::exp, -0.0f, 1.0f },     { Activation::exp, 88.0f, std::exp (88.0f) },
        { Activation::exp, 88.8f, inf },       { Activation::exp, 1e30f, inf },      { Activation::exp, inf, inf },
        { Activation::exp, -104.0f, 0.0f },    { Activation::exp, -1e30f, 0.0f },    { Activation::exp, -inf, 0.0f },
        { Activation::sigmoid, 0.0f, 0.5f },   { Activation::sigmoid, -0.0f, 0.5f }, { Activation::sigmoid, 20.0f, 1.0f },
        { Activation::sigmoid, 88.0f, 1.0f },  { Activation::sigmoid, 1e30f, 1.0f }, { Activation::sigmoid, inf, 1.0f },
        { Activation::sigmoid, -1e30f, 0.0f }, { Activation::sigmoid, -inf, 0.0f },
        { Activation::tanh, 0.0f, 0.0f },      { Activation::tanh, -0.0f, -0.0f },   { Activation::tanh, 10.0f, 1.0f },
        { Activation::tanh, -10.0f, -1.0f },   { Activation::tanh, 88.0f, 1.0f },    { Activation::tanh, -88.0f, -1.0f },
        { Activation::tanh, 1e30f, 1.0f },     { Activation::tanh, -1e30f, -1.0f },  { Activation::tanh, inf, 1.0f },
        { Activation::tanh, -inf, -1.0f },
    };

    for (auto kernel : vectorKernels)
    {
        if (skipUnsupported (kernel))
            continue;

        for (const auto& c : cases)
        {
            // Odd lengths also run the tail of applyActivation.
            const std::vector<float> in (3, c.x);
            std::vector<float> out;
            applyActivation (kernel, c.activation, in, out);

            for (auto y : out)
            {
                EXPECT_EQ (y, c.expected) << RTNeural::getKernelName (kernel) << " " << nameOf (c.activation) << "(" << c.x << ")";
                // EXPECT_EQ holds 0.0 and -0.0 equal, so the sign, as for tanh(-0), needs its own
                // check.
                EXPECT_EQ (std::signbit (y), std::signbit (c.expected)) << nameOf (c.activation) << "(" << c.x << ")";
            }
        }

        // Where the CPU flushes subnormals, as on the audio thread, they count as zeros.
        const ScopedFlushDenormals flush;
        // All four are subnormal. With denormals-are-zero they enter the kernels as signed zeros,
        // so exp gives 1 and sigmoid 0.5, and tanh must keep each input's sign. The flush scope
        // ends with each kernel's loop pass.
        const std::vector<float> tiny { 1e-40f, -1e-40f, FLT_MIN / 2, -FLT_MIN / 2 };
        std::vector<float> out;

        applyActivation (kernel, Activation::exp, tiny, out);
        for (auto y : out)
            EXPECT_EQ (y, 1.0f);

        applyActivation (kernel, Activation::sigmoid, tiny, out);
        for (auto y : out)
            EXPECT_EQ (y, 0.5f);

        applyActivation (kernel, Activation::tanh, tiny, out);
        for (size_t k = 0; k < tiny.size(); ++k)
        {
            EXPECT_EQ (out[k], 0.0f);
            EXPECT_EQ (std::signbit (out[k]), std::signbit (tiny[k]));
        }
    }
}

 #endif // RTNEURAL_X86_KERNELS

// ---------------------------------------------------------------------------------------
// The drive model

namespace
{
// Ten seconds at 44.1 kHz.
constexpr int tenSeconds = 441000;

// Processes in blocks of up to 512 samples, as a host would. 441000 samples make 861 full blocks
// and a last one of 168.
std::vector<float> runDriveModel (RT_LSTM& lstm, const std::vector<float>& input, float condition)
{
    // Starting on the condition itself keeps the comparison free of the first block's ramp.
    lstm.model.reset();
    lstm.lastCondition = condition;

    std::vector<float> output (input.size());

    for (size_t start = 0; start < input.size(); start += 512)
    {
        const auto n = (int) std::min ((size_t) 512, input.size() - start);
        lstm.process (input.data() + start, condition, output.data() + start, n);
    }

    return output;
}

/** Runs ten seconds of plucked notes at each drive type through every kernel and checks
    them against the scalar path and against double precision. */
void expectKernelsMatchReferences (const RT_LSTM& loaded)
{
    // One input signal is shared by every condition and kernel.
    const auto input = morvane::test::makePluckedSignal (tenSeconds, 44100.0);

    for (const float condition : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE ("condition " + std::to_string (condition));

        // A new double model per condition, so each reference starts from zero state just as
        // runDriveModel resets the float model.
        std::vector<double> reference (input.size());
        DoubleDriveModel doubleModel (loaded.model);

        for (size_t i = 0; i < input.size(); ++i)
            reference[i] = doubleModel.forward (input[i], condition) + input[i];

        // Copies of loaded, so each kernel run starts from the same weights and loaded itself is
        // left unchanged.
        auto scalar = loaded;
        scalar.model.setKernel (Kernel::scalar);
        const auto scalarOut = runDriveModel (scalar, input, condition);

        auto maxErrorToDouble = [&reference] (const std::vector<float>& out)
        {
            double worst = 0;
            for (size_t i = 0; i < out.size(); ++i)
                worst = std::max (worst, std::abs ((double) out[i] - reference[i]));
            return worst;
        };

        // std::to_string(0.5f) gives "0.500000"; the first three characters give "0.0", "0.5" and
        // "1.0" for the property names.
        const auto conditionName = std::to_string (condition).substr (0, 3);
        const auto scalarError = maxErrorToDouble (scalarOut);
        EXPECT_LE (scalarError, 1e-4) << "scalar";
        ::testing::Test::RecordProperty ("scalar_vs_double_" + conditionName, scientific (scalarError));

        double outputRange = 0;
        for (auto y : scalarOut)
            outputRange = std::max (outputRange, (double) std::abs (y));
        // Guards against weights that output nearly nothing, which would make every comparison
        // pass trivially.
        EXPECT_GT (outputRange, 0.05) << "the model must do something for the comparison to mean anything";

        // automatic is run too; it resolves to one of the other three, so this checks the path the
        // plug-in takes by default.
        for (auto kernel : { Kernel::sse2, Kernel::avx2, Kernel::automatic })
        {
            if (skipUnsupported (kernel))
                continue;

            auto vector = loaded;
            vector.model.setKernel (kernel);
            const auto out = runDriveModel (vector, input, condition);
            const auto name = RTNeural::getKernelName (kernel);

            // Against the scalar path the bound is ten times tighter than against double: both are
            // float computations of the same sum, so only the order of operations and the
            // activation approximations differ.
            const auto toScalar = morvane::test::maxAbsDifference (out.data(), scalarOut.data(), (int) out.size());
            const auto toDouble = maxErrorToDouble (out);
            EXPECT_LE (toScalar, 1e-5f) << name;
            EXPECT_LE (toDouble, 1e-4) << name;

            ::testing::Test::RecordProperty (std::string (name) + "_vs_scalar_" + conditionName, scientific (toScalar));
            ::testing::Test::RecordProperty (std::string (name) + "_vs_double_" + conditionName, scientific (toDouble));
        }
    }
}
} // namespace

TEST (LstmKernelDriveModel, MatchesScalarAndDoublePrecisionWithRealisticWeights)
{
    // A draw that is well conditioned, as trained models are: some random draws sit so
    // close to a bifurcation that float and double part ways whatever the arithmetic.
    RT_LSTM lstm;
    // Seed 2 gives the well-conditioned draw described above.
    loadModel (lstm, makeRandomWeights (2, 20, 1, 2));
    expectKernelsMatchReferences (lstm);
}

TEST (LstmKernelDriveModel, MatchesScalarAndDoublePrecisionWithTheEmbeddedModel)
{
 #if MORVANE_TEST_HAS_BINARY_DATA
    RT_LSTM lstm;

    if (! loadEmbeddedModel (lstm))
        GTEST_SKIP() << "this build embeds no drive model";

    expectKernelsMatchReferences (lstm);
 #else
    GTEST_SKIP() << "these tests are built without the embedded resources";
 #endif
}

TEST (LstmKernelDriveModel, ResetZeroesTheStateOfEveryKernel)
{
    for (auto kernel : { Kernel::scalar, Kernel::sse2, Kernel::avx2 })
    {
        if (skipUnsupported (kernel))
            continue;

        RT_LSTM lstm;
        // Seed 5 and 2048 samples are enough to make the state clearly nonzero.
        loadModel (lstm, makeRandomWeights (2, 20, 1, 5));
        lstm.model.setKernel (kernel);

        const auto input = morvane::test::makePluckedSignal (2048, 44100.0);
        const auto first = runDriveModel (lstm, input, 0.5f);

        const auto& layer = lstm.model.get<0>();
        float stateSize = 0;
        // The sum of |h| and |c| over all 20 units must be above zero after the run, so the reset
        // check below is not vacuous.
        for (int k = 0; k < 20; ++k)
            stateSize += std::abs (layer.outs[k]) + std::abs (layer.getCellState()[k]);
        EXPECT_GT (stateSize, 0.0f);

        lstm.model.reset();

        for (int k = 0; k < 20; ++k)
        {
            EXPECT_EQ (layer.outs[k], 0.0f) << RTNeural::getKernelName (kernel);
            EXPECT_EQ (layer.getCellState()[k], 0.0f) << RTNeural::getKernelName (kernel);
        }

        // runDriveModel resets too: the same input gives the same output, bit for bit.
        EXPECT_EQ (runDriveModel (lstm, input, 0.5f), first) << RTNeural::getKernelName (kernel);
    }
}

TEST (LstmKernelDriveModel, KernelsShareTheStateAndTheWeights)
{
    // 6000 samples in six blocks of 1000.
    const auto input = morvane::test::makePluckedSignal (6000, 44100.0);
    const auto weights = makeRandomWeights (2, 20, 1, 3);
    // Shifts every gate's bias, so the change shows in the output from block 3 on.
    auto changedBias = weights.b;
    for (auto& v : changedBias)
        v += 0.25f;

    // A switch of kernel mid-stream continues from the same state, and weights set while
    // another kernel runs reach every kernel.
    auto run = [&] (bool switching)
    {
        RT_LSTM lstm;
        loadModel (lstm, weights);
        // Set to the condition the blocks use, so no condition ramp runs in either pass.
        lstm.lastCondition = 1.0f;
        lstm.model.setKernel (Kernel::scalar);

        std::vector<float> out (input.size());
        // The switching run cycles avx2, sse2, scalar over the six blocks. Block 3 changes the
        // bias while avx2 is selected, and the two blocks after it run under sse2 and scalar. A
        // missing kernel resolves to a supported one, as the selection test checks.
        const Kernel order[] = { Kernel::avx2, Kernel::sse2, Kernel::scalar };

        for (size_t block = 0; block * 1000 < input.size(); ++block)
        {
            if (switching)
                lstm.model.setKernel (order[block % 3]);

            if (block == 3)
                lstm.model.get<0>().setBVals (changedBias);

            lstm.process (input.data() + block * 1000, 1.0f, out.data() + block * 1000, 1000);
        }

        return out;
    };

    const auto plain = run (false);
    const auto switched = run (true);
    // The plain run keeps scalar throughout, so any state or weights lost on a switch show up as a
    // difference.
    EXPECT_LE (morvane::test::maxAbsDifference (plain.data(), switched.data(), (int) plain.size()), 1e-5f);
}

TEST (LstmKernelDriveModel, SettersKeepTheGivenLayout)
{
    // Weights are compared with exact equality: the getters must hand back the [input][gate row]
    // and [unit][gate row] layout the setters received, whatever the vector kernels keep
    // internally.
    const auto weights = makeRandomWeights (2, 20, 1, 9);
    RTNeural::LSTMLayerT<float, 2, 20> layer;
    loadLstm (layer, weights);

    for (size_t r = 0; r < 80; ++r)
    {
        for (size_t j = 0; j < 2; ++j)
            ASSERT_EQ (layer.getInputWeights()[j][r], weights.w[j][r]);

        for (size_t m = 0; m < 20; ++m)
            ASSERT_EQ (layer.getRecurrentWeights()[m][r], weights.u[m][r]);

        ASSERT_EQ (layer.getBias()[r], weights.b[r]);
    }

    // Checked at compile time, so forward is not called here.
    static_assert (noexcept (layer.forward (std::declval<const float (&)[2]>())), "forward runs on the audio thread");
}

// ---------------------------------------------------------------------------------------
// Other layer sizes: whole groups of 8 units, a last group of 4, and a single group of 4.

template <typename Sizes>
class LstmKernelSizes : public ::testing::Test
{
};

template <int inputs, int units, int outputs>
struct Sizes
{
    // Carries the three sizes as one type, so the typed test can take them as its parameter.
    static constexpr int in = inputs, hidden = units, out = outputs;
};

using KernelSizes = ::testing::Types<Sizes<3, 12, 2>, Sizes<1, 8, 1>, Sizes<2, 4, 3>, Sizes<4, 32, 1>>;
// Besides the unit counts, the list also varies inputs (1 to 4) and outputs (1 to 3).
TYPED_TEST_SUITE (LstmKernelSizes, KernelSizes);

TYPED_TEST (LstmKernelSizes, VectorKernelsFollowTheScalarPath)
{
    constexpr int in = TypeParam::in, hidden = TypeParam::hidden, out = TypeParam::out;
    using Model = RTNeural::ModelT<float, in, out, RTNeural::LSTMLayerT<float, in, hidden>, RTNeural::DenseT<float, hidden, out>>;

    // Seed 21 for the weights and seed 4 for 3000 steps of inputs in [-1, 1), the same for every
    // kernel.
    const auto weights = makeRandomWeights (in, hidden, out, 21);
    std::mt19937 rng (4);
    std::vector<float> inputs (3000 * (size_t) in);
    for (auto& v : inputs)
        v = uniform (rng, -1.0f, 1.0f);

    auto run = [&] (Kernel kernel)
    {
        // A new model per run, with reset after setKernel, so every kernel starts from zero state
        // on the same weights.
        Model model;
        loadLstm (model.template get<0>(), weights);
        model.template get<1>().setWeights (weights.dense);
        model.template get<1>().setBias (weights.denseBias.data());
        model.setKernel (kernel);
        model.reset();

        std::vector<float> result;
        for (size_t t = 0; t < 3000; ++t)
        {
            // Each step reads the next in floats and appends all out outputs, so result holds 3000
            // · out values.
            model.forward (inputs.data() + t * (size_t) in);
            for (int k = 0; k < out; ++k)
                result.push_back (model.getOutputs()[k]);
        }

        return result;
    };

    const auto scalar = run (Kernel::scalar);

    for (auto kernel : vectorKernels)
    {
        if (skipUnsupported (kernel))
            continue;

        const auto vector = run (kernel);
        // Compared over every output of every step against the scalar run.
        EXPECT_LE (morvane::test::maxAbsDifference (vector.data(), scalar.data(), (int) scalar.size()), 1e-5f)
            << RTNeural::getKernelName (kernel);
    }
}

#endif // RTNEURAL_HAS_KERNEL_SELECTION
