// 4-wide float and int vectors on SSE2, the instruction set every x86-64 CPU has.
// Included by VectorKernels.h inside the namespace of one kernel; no include guard and
// no includes of its own on purpose.

inline constexpr bool hasFusedMultiplyAdd = false;

struct I4
{
    __m128i v;

    static RTNEURAL_KERNEL_INLINE I4 splat (int x) noexcept { return { _mm_set1_epi32 (x) }; }
};

RTNEURAL_KERNEL_INLINE I4 operator+ (I4 a, I4 b) noexcept { return { _mm_add_epi32 (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE I4 operator- (I4 a, I4 b) noexcept { return { _mm_sub_epi32 (a.v, b.v) }; }

template <int bits>
RTNEURAL_KERNEL_INLINE I4 shiftLeft (I4 a) noexcept { return { _mm_slli_epi32 (a.v, bits) }; }

template <int bits>
RTNEURAL_KERNEL_INLINE I4 shiftRightArithmetic (I4 a) noexcept { return { _mm_srai_epi32 (a.v, bits) }; }

struct F4
{
    __m128 v;

    using Int = I4;
    static constexpr std::size_t lanes = 4;

    static RTNEURAL_KERNEL_INLINE F4 splat (float x) noexcept { return { _mm_set1_ps (x) }; }
    /** p aligned to 16 bytes. */
    static RTNEURAL_KERNEL_INLINE F4 load (const float* p) noexcept { return { _mm_load_ps (p) }; }
    static RTNEURAL_KERNEL_INLINE F4 loadUnaligned (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    RTNEURAL_KERNEL_INLINE void storeUnaligned (float* p) const noexcept { _mm_storeu_ps (p, v); }
    /** p aligned to 16 bytes. */
    RTNEURAL_KERNEL_INLINE void store (float* p) const noexcept { _mm_store_ps (p, v); }
};

RTNEURAL_KERNEL_INLINE F4 operator+ (F4 a, F4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 operator- (F4 a, F4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 operator* (F4 a, F4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 operator/ (F4 a, F4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

/** a * b + c, rounded twice: SSE2 has no fused multiply-add. */
RTNEURAL_KERNEL_INLINE F4 fmadd (F4 a, F4 b, F4 c) noexcept { return { _mm_add_ps (_mm_mul_ps (a.v, b.v), c.v) }; }
/** c - a * b, rounded twice. */
RTNEURAL_KERNEL_INLINE F4 fnmadd (F4 a, F4 b, F4 c) noexcept { return { _mm_sub_ps (c.v, _mm_mul_ps (a.v, b.v)) }; }

/** Like the instructions: b when either is NaN, so min (limit, x) keeps a NaN x. */
RTNEURAL_KERNEL_INLINE F4 min (F4 a, F4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 max (F4 a, F4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

RTNEURAL_KERNEL_INLINE F4 bitAnd (F4 a, F4 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 bitOr (F4 a, F4 b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 bitXor (F4 a, F4 b) noexcept { return { _mm_xor_ps (a.v, b.v) }; }

/** All bits set in the lanes where a < b (false for NaN). */
RTNEURAL_KERNEL_INLINE F4 lessThan (F4 a, F4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }

/** mask ? a : b per lane, for masks from a comparison. */
RTNEURAL_KERNEL_INLINE F4 select (F4 mask, F4 a, F4 b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
}

/** Rounds to nearest (the default rounding mode); NaN and overflow give INT_MIN. */
RTNEURAL_KERNEL_INLINE I4 roundToInt (F4 a) noexcept { return { _mm_cvtps_epi32 (a.v) }; }
RTNEURAL_KERNEL_INLINE F4 toFloat (I4 a) noexcept { return { _mm_cvtepi32_ps (a.v) }; }
RTNEURAL_KERNEL_INLINE F4 bitsAsFloat (I4 a) noexcept { return { _mm_castsi128_ps (a.v) }; }

RTNEURAL_KERNEL_INLINE float sumOfLanes (F4 a) noexcept
{
    const auto pairs = _mm_add_ps (a.v, _mm_movehl_ps (a.v, a.v));
    return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
}
