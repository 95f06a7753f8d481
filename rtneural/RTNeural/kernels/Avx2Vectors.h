// 8-wide float and int vectors on AVX2 with FMA, and 4-wide ones with the same
// instructions (for the last group of 4 units). Included by VectorKernels.h inside the
// namespace of the AVX2 kernel, where every function is compiled for AVX2 and FMA; no
// include guard and no includes of its own on purpose.

inline constexpr bool hasFusedMultiplyAdd = true;

struct I4
{
    __m128i v;

    static RTNEURAL_KERNEL_INLINE I4 splat (int x) noexcept { return { _mm_set1_epi32 (x) }; }
};

struct I8
{
    __m256i v;

    static RTNEURAL_KERNEL_INLINE I8 splat (int x) noexcept { return { _mm256_set1_epi32 (x) }; }
};

RTNEURAL_KERNEL_INLINE I4 operator+ (I4 a, I4 b) noexcept { return { _mm_add_epi32 (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE I4 operator- (I4 a, I4 b) noexcept { return { _mm_sub_epi32 (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE I8 operator+ (I8 a, I8 b) noexcept { return { _mm256_add_epi32 (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE I8 operator- (I8 a, I8 b) noexcept { return { _mm256_sub_epi32 (a.v, b.v) }; }

template <int bits>
RTNEURAL_KERNEL_INLINE I4 shiftLeft (I4 a) noexcept { return { _mm_slli_epi32 (a.v, bits) }; }
template <int bits>
RTNEURAL_KERNEL_INLINE I8 shiftLeft (I8 a) noexcept { return { _mm256_slli_epi32 (a.v, bits) }; }
template <int bits>
RTNEURAL_KERNEL_INLINE I4 shiftRightArithmetic (I4 a) noexcept { return { _mm_srai_epi32 (a.v, bits) }; }
template <int bits>
RTNEURAL_KERNEL_INLINE I8 shiftRightArithmetic (I8 a) noexcept { return { _mm256_srai_epi32 (a.v, bits) }; }

struct F4
{
    __m128 v;

    using Int = I4;
    static constexpr std::size_t lanes = 4;

    static RTNEURAL_KERNEL_INLINE F4 splat (float x) noexcept { return { _mm_set1_ps (x) }; }
    static RTNEURAL_KERNEL_INLINE F4 load (const float* p) noexcept { return { _mm_load_ps (p) }; }
    static RTNEURAL_KERNEL_INLINE F4 loadUnaligned (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    RTNEURAL_KERNEL_INLINE void store (float* p) const noexcept { _mm_store_ps (p, v); }
    RTNEURAL_KERNEL_INLINE void storeUnaligned (float* p) const noexcept { _mm_storeu_ps (p, v); }
};

struct F8
{
    __m256 v;

    using Int = I8;
    static constexpr std::size_t lanes = 8;

    static RTNEURAL_KERNEL_INLINE F8 splat (float x) noexcept { return { _mm256_set1_ps (x) }; }
    /** p aligned to 32 bytes. */
    static RTNEURAL_KERNEL_INLINE F8 load (const float* p) noexcept { return { _mm256_load_ps (p) }; }
    static RTNEURAL_KERNEL_INLINE F8 loadUnaligned (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
    /** p aligned to 32 bytes. */
    RTNEURAL_KERNEL_INLINE void store (float* p) const noexcept { _mm256_store_ps (p, v); }
    RTNEURAL_KERNEL_INLINE void storeUnaligned (float* p) const noexcept { _mm256_storeu_ps (p, v); }
};

RTNEURAL_KERNEL_INLINE F4 operator+ (F4 a, F4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 operator- (F4 a, F4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 operator* (F4 a, F4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 operator/ (F4 a, F4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F8 operator+ (F8 a, F8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F8 operator- (F8 a, F8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F8 operator* (F8 a, F8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F8 operator/ (F8 a, F8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }

/** a * b + c, rounded once. */
RTNEURAL_KERNEL_INLINE F4 fmadd (F4 a, F4 b, F4 c) noexcept { return { _mm_fmadd_ps (a.v, b.v, c.v) }; }
RTNEURAL_KERNEL_INLINE F8 fmadd (F8 a, F8 b, F8 c) noexcept { return { _mm256_fmadd_ps (a.v, b.v, c.v) }; }
/** c - a * b, rounded once. */
RTNEURAL_KERNEL_INLINE F4 fnmadd (F4 a, F4 b, F4 c) noexcept { return { _mm_fnmadd_ps (a.v, b.v, c.v) }; }
RTNEURAL_KERNEL_INLINE F8 fnmadd (F8 a, F8 b, F8 c) noexcept { return { _mm256_fnmadd_ps (a.v, b.v, c.v) }; }

/** Like the instructions: b when either is NaN, so min (limit, x) keeps a NaN x. */
RTNEURAL_KERNEL_INLINE F4 min (F4 a, F4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 max (F4 a, F4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F8 min (F8 a, F8 b) noexcept { return { _mm256_min_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F8 max (F8 a, F8 b) noexcept { return { _mm256_max_ps (a.v, b.v) }; }

RTNEURAL_KERNEL_INLINE F4 bitAnd (F4 a, F4 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 bitOr (F4 a, F4 b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F4 bitXor (F4 a, F4 b) noexcept { return { _mm_xor_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F8 bitAnd (F8 a, F8 b) noexcept { return { _mm256_and_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F8 bitOr (F8 a, F8 b) noexcept { return { _mm256_or_ps (a.v, b.v) }; }
RTNEURAL_KERNEL_INLINE F8 bitXor (F8 a, F8 b) noexcept { return { _mm256_xor_ps (a.v, b.v) }; }

/** All bits set in the lanes where a < b (false for NaN). */
RTNEURAL_KERNEL_INLINE F4 lessThan (F4 a, F4 b) noexcept { return { _mm_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }
RTNEURAL_KERNEL_INLINE F8 lessThan (F8 a, F8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }

/** mask ? a : b per lane, for masks from a comparison. */
RTNEURAL_KERNEL_INLINE F4 select (F4 mask, F4 a, F4 b) noexcept { return { _mm_blendv_ps (b.v, a.v, mask.v) }; }
RTNEURAL_KERNEL_INLINE F8 select (F8 mask, F8 a, F8 b) noexcept { return { _mm256_blendv_ps (b.v, a.v, mask.v) }; }

/** Rounds to nearest (the default rounding mode); NaN and overflow give INT_MIN. */
RTNEURAL_KERNEL_INLINE I4 roundToInt (F4 a) noexcept { return { _mm_cvtps_epi32 (a.v) }; }
RTNEURAL_KERNEL_INLINE I8 roundToInt (F8 a) noexcept { return { _mm256_cvtps_epi32 (a.v) }; }
RTNEURAL_KERNEL_INLINE F4 toFloat (I4 a) noexcept { return { _mm_cvtepi32_ps (a.v) }; }
RTNEURAL_KERNEL_INLINE F8 toFloat (I8 a) noexcept { return { _mm256_cvtepi32_ps (a.v) }; }
RTNEURAL_KERNEL_INLINE F4 bitsAsFloat (I4 a) noexcept { return { _mm_castsi128_ps (a.v) }; }
RTNEURAL_KERNEL_INLINE F8 bitsAsFloat (I8 a) noexcept { return { _mm256_castsi256_ps (a.v) }; }

RTNEURAL_KERNEL_INLINE float sumOfLanes (F4 a) noexcept
{
    const auto pairs = _mm_add_ps (a.v, _mm_movehl_ps (a.v, a.v));
    return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_movehdup_ps (pairs)));
}

RTNEURAL_KERNEL_INLINE float sumOfLanes (F8 a) noexcept
{
    return sumOfLanes (F4 { _mm_add_ps (_mm256_castps256_ps128 (a.v), _mm256_extractf128_ps (a.v, 1)) });
}
