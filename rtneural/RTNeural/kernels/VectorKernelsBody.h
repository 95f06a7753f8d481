// The vector kernels, written once over the vector types F4 (and F8 where present) and
// Wide, the widest of them. VectorKernels.h includes this file inside the namespace of
// each instruction set, after that set's vector types; no include guard and no includes
// of its own on purpose.

// e^x = 2^n * e^r with n = round (x / ln 2) and |r| <= ln 2 / 2. ln 2 is split in two so
// that n * ln2High is exact. On that interval 1 + r + r^2 * P(r), with P the degree-4
// minimax fit of (e^r - 1 - r) / r^2, is within 0.06 ulp of e^r before rounding.
inline constexpr float log2e = 1.44269504088896341f;
inline constexpr float ln2High = 0.693359375f;
inline constexpr float ln2Low = -2.12194440e-4f;

template <class V>
RTNEURAL_KERNEL_INLINE V expOfReduced (V x, V n) noexcept
{
    auto r = fnmadd (n, V::splat (ln2High), x);
    r = fnmadd (n, V::splat (ln2Low), r);

    auto p = V::splat (1.381457085e-3f);
    p = fmadd (p, r, V::splat (8.368715644e-3f));
    p = fmadd (p, r, V::splat (4.166838899e-2f));
    p = fmadd (p, r, V::splat (1.666652113e-1f));
    p = fmadd (p, r, V::splat (4.999999404e-1f));
    return fmadd (p, r * r, r) + V::splat (1.0f);
}

template <class V>
RTNEURAL_KERNEL_INLINE V pow2 (typename V::Int n) noexcept
{
    return bitsAsFloat (shiftLeft<23> (n + V::Int::splat (127)));
}

/** e^x for x in [-87.3, 88.5]: there 2^n needs one factor. From x = 88.38 up, where
    n = 128, that factor's bit pattern is infinity, and so is the result: the callers
    want exactly that saturation. NaN gives NaN. */
template <class V>
RTNEURAL_KERNEL_INLINE V expLimited (V x) noexcept
{
    const auto n = roundToInt (x * V::splat (log2e));
    return expOfReduced (x, toFloat (n)) * pow2<V> (n);
}

/** e^x over the whole float range: 0 below -104 (and subnormal results below -87.3, or 0
    where the CPU flushes them), infinity above 88.72, 1 for -0 and NaN for NaN. */
template <class V>
RTNEURAL_KERNEL_INLINE V exp (V x) noexcept
{
    // max and min return their second operand when one is NaN, which keeps a NaN x.
    x = min (V::splat (88.8f), max (V::splat (-104.0f), x));

    // n lies in [-150, 128]; 2^n in two factors, so that neither leaves the normal range
    // and the product rounds gradually into the subnormals or overflows to infinity.
    const auto n = roundToInt (x * V::splat (log2e));
    const auto half = shiftRightArithmetic<1> (n);
    return expOfReduced (x, toFloat (n)) * pow2<V> (half) * pow2<V> (n - half);
}

/** 1 / (1 + e^-x): exactly 1 from x = 17 up and 0 at -inf, below FLT_MIN from -87.3 down;
    NaN gives NaN. */
template <class V>
RTNEURAL_KERNEL_INLINE V sigmoid (V x) noexcept
{
    const auto negated = bitXor (x, V::splat (-0.0f));
    const auto e = expLimited (min (V::splat (88.5f), max (V::splat (-87.3f), negated)));
    return V::splat (1.0f) / (V::splat (1.0f) + e);
}

/** tanh with its sign and -0 kept; exactly +-1 from |x| = 9 up; NaN gives NaN. */
template <class V>
RTNEURAL_KERNEL_INLINE V tanh (V x) noexcept
{
    const auto sign = bitAnd (x, V::splat (-0.0f));
    const auto a = bitXor (x, sign);

    // |x| < 0.625: an odd polynomial, accurate where the exponential form cancels.
    const auto z = a * a;
    auto p = V::splat (-5.70498872745e-3f);
    p = fmadd (p, z, V::splat (2.06390887954e-2f));
    p = fmadd (p, z, V::splat (-5.37397155531e-2f));
    p = fmadd (p, z, V::splat (1.33314422036e-1f));
    p = fmadd (p, z, V::splat (-3.33332819422e-1f));
    const auto small = fmadd (p * z, a, a);

    // Otherwise (1 - e) / (1 + e) with e = e^(-2|x|) in (0, 0.29], which cannot overflow.
    const auto e = expLimited (max (V::splat (-87.3f), a * V::splat (-2.0f)));
    const auto large = (V::splat (1.0f) - e) / (V::splat (1.0f) + e);

    return bitOr (select (lessThan (a, V::splat (0.625f)), small, large), sign);
}

/** One LSTM time step on packed weights: gate pre-activations, then per unit group the
    gates, the new cell state c and the new hidden state h. x holds in_size inputs; c and
    h hold out_size values and are read before they are written. */
template <int in_size, int out_size>
void lstmStep (const float* x, const LstmPackedWeights<in_size, out_size>& weights, float* c, float* h) noexcept;

// With fused multiply-add, 10 accumulators and a broadcast input stay in the 16 vector
// registers; larger layers take several passes over the inputs.
inline constexpr std::size_t maxAccumulators = 10;

template <std::size_t first, class Weights>
RTNEURAL_KERNEL_INLINE void preActivations (const float* x, const Weights& weights, const float* h, float* z) noexcept
{
    constexpr auto lanes = Wide::lanes;
    constexpr auto vectors = Weights::nGates / lanes;
    constexpr auto count = vectors - first < maxAccumulators ? vectors - first : maxAccumulators;

    Wide acc[count];

    RTNEURAL_UNROLL
    for (std::size_t r = 0; r < count; ++r)
        acc[r] = Wide::load (weights.b + (first + r) * lanes);

    RTNEURAL_UNROLL
    for (std::size_t j = 0; j < Weights::nIn; ++j)
    {
        const auto xj = Wide::splat (x[j]);

        RTNEURAL_UNROLL
        for (std::size_t r = 0; r < count; ++r)
            acc[r] = fmadd (Wide::load (weights.w[j] + (first + r) * lanes), xj, acc[r]);
    }

    RTNEURAL_UNROLL
    for (std::size_t m = 0; m < Weights::nOut; ++m)
    {
        const auto hm = Wide::splat (h[m]);

        RTNEURAL_UNROLL
        for (std::size_t r = 0; r < count; ++r)
            acc[r] = fmadd (Wide::load (weights.u[m] + (first + r) * lanes), hm, acc[r]);
    }

    RTNEURAL_UNROLL
    for (std::size_t r = 0; r < count; ++r)
        acc[r].store (z + (first + r) * lanes);

    if constexpr (first + count < vectors)
        preActivations<first + count> (x, weights, h, z);
}

// Without fused multiply-add every product needs a register of its own, and ten
// accumulators plus a broadcast input crowd out the rest. Here each accumulator runs
// through all inputs at once, reading the inputs broadcast to memory beforehand.
template <class Weights>
RTNEURAL_KERNEL_INLINE void preActivationsFromMemory (const float* x, const Weights& weights, const float* h, float* z) noexcept
{
    constexpr auto lanes = Wide::lanes;
    constexpr auto vectors = Weights::nGates / lanes;

    Wide broadcast[Weights::nIn + Weights::nOut];

    RTNEURAL_UNROLL
    for (std::size_t j = 0; j < Weights::nIn; ++j)
        broadcast[j] = Wide::splat (x[j]);

    RTNEURAL_UNROLL
    for (std::size_t m = 0; m < Weights::nOut; ++m)
        broadcast[Weights::nIn + m] = Wide::splat (h[m]);

    RTNEURAL_UNROLL
    for (std::size_t r = 0; r < vectors; ++r)
    {
        auto acc = Wide::load (weights.b + r * lanes);

        RTNEURAL_UNROLL
        for (std::size_t j = 0; j < Weights::nIn; ++j)
            acc = fmadd (Wide::load (weights.w[j] + r * lanes), broadcast[j], acc);

        RTNEURAL_UNROLL
        for (std::size_t m = 0; m < Weights::nOut; ++m)
            acc = fmadd (Wide::load (weights.u[m] + r * lanes), broadcast[Weights::nIn + m], acc);

        acc.store (z + r * lanes);
    }
}

template <class V, class Weights>
RTNEURAL_KERNEL_INLINE void updateUnits (std::size_t unit, const float* z, float* c, float* h) noexcept
{
    const auto i = sigmoid (V::load (z + Weights::index (0, unit)));
    const auto f = sigmoid (V::load (z + Weights::index (1, unit)));
    const auto g = tanh (V::load (z + Weights::index (2, unit)));
    const auto o = sigmoid (V::load (z + Weights::index (3, unit)));

    const auto cellState = fmadd (f, V::loadUnaligned (c + unit), i * g);
    cellState.storeUnaligned (c + unit);
    (o * tanh (cellState)).storeUnaligned (h + unit);
}

template <int in_size, int out_size>
void lstmStep (const float* x, const LstmPackedWeights<in_size, out_size>& weights, float* c, float* h) noexcept
{
    using Weights = LstmPackedWeights<in_size, out_size>;

    alignas (32) float z[Weights::nGates];

    if constexpr (hasFusedMultiplyAdd)
        preActivations<0> (x, weights, h, z);
    else
        preActivationsFromMemory (x, weights, h, z);

    constexpr auto wideUnits = Weights::nOut - Weights::nOut % Wide::lanes;

    RTNEURAL_UNROLL
    for (std::size_t unit = 0; unit < wideUnits; unit += Wide::lanes)
        updateUnits<Wide, Weights> (unit, z, c, h);

    // With 8-wide vectors a unit count of 8k + 4 leaves one group of 4.
    if constexpr (wideUnits < Weights::nOut)
        updateUnits<F4, Weights> (wideUnits, z, c, h);
}

/** Sum of a[k] * b[k] for k below size, a multiple of 4. */
template <std::size_t size>
RTNEURAL_KERNEL_INLINE float dot (const float* a, const float* b) noexcept
{
    static_assert (size % 4 == 0, "dot works on whole 4-wide vectors");

    auto acc = F4::loadUnaligned (a) * F4::loadUnaligned (b);

    RTNEURAL_UNROLL
    for (std::size_t k = 4; k < size; k += 4)
        acc = fmadd (F4::loadUnaligned (a + k), F4::loadUnaligned (b + k), acc);

    return sumOfLanes (acc);
}

template <Activation activation, class V>
RTNEURAL_KERNEL_INLINE V activate (V x) noexcept
{
    if constexpr (activation == Activation::exp)
        return exp (x);
    else if constexpr (activation == Activation::sigmoid)
        return sigmoid (x);
    else
        return tanh (x);
}

template <Activation activation>
void activateArray (const float* in, float* out, std::size_t size) noexcept
{
    std::size_t k = 0;

    for (; k + Wide::lanes <= size; k += Wide::lanes)
        activate<activation> (Wide::loadUnaligned (in + k)).storeUnaligned (out + k);

    if (k < size)
    {
        alignas (32) float tail[Wide::lanes] {};

        for (std::size_t t = 0; k + t < size; ++t)
            tail[t] = in[k + t];

        const auto result = activate<activation> (Wide::load (tail));
        result.store (tail);

        for (std::size_t t = 0; k + t < size; ++t)
            out[k + t] = tail[t];
    }
}

/** Applies an activation to `size` values; in and out may be the same array. */
inline void applyActivation (Activation activation, const float* in, float* out, std::size_t size) noexcept
{
    switch (activation)
    {
        case Activation::exp:     activateArray<Activation::exp> (in, out, size); break;
        case Activation::sigmoid: activateArray<Activation::sigmoid> (in, out, size); break;
        case Activation::tanh:    activateArray<Activation::tanh> (in, out, size); break;
    }
}
