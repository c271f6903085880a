#pragma once

// Eight floats processed together on AVX. The build targets baseline x86-64, so nothing here is
// compiled for AVX by default: every function carries the target itself, callers must carry it
// too (ORVANTH_AVX2_FUNCTION) and must check avx2Available() before running any of it. Where
// the compiler cannot do this (not GCC or Clang, not x86) ORVANTH_FLOAT8_AVX is 0 and Float8
// does not exist; callers keep their four-wide path.

#ifndef ORVANTH_FLOAT8_AVX
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ORVANTH_FLOAT8_AVX 1
#else
#define ORVANTH_FLOAT8_AVX 0
#endif
#endif

#if ORVANTH_FLOAT8_AVX
#include <immintrin.h>

// AVX2 and nothing more: fused multiply-add in particular stays off, since a fused operation
// rounds once where the scalar code rounds twice.
#define ORVANTH_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#define ORVANTH_AVX2_INLINE inline __attribute__ ((target ("avx2"), always_inline))

namespace orvanth
{
/** True when this processor runs AVX2. Cheap, lock-free and safe during static initialisation,
    but meant for preparation: callers keep the answer. */
inline bool avx2Available() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

/** Call after the last eight-wide operation, before returning to or calling baseline code:
    clears the upper halves of the vector registers. Left set, they slow every later SSE
    instruction, and GCC does not add this itself to functions given the target by attribute. */
ORVANTH_AVX2_INLINE void leaveEightWide() noexcept { _mm256_zeroupper(); }

/** Float4's operations eight lanes wide. Every operation rounds exactly as the same scalar
    operation would, so a lane gives the bit pattern its scalar or four-wide code would give.
    Masks are all-ones or all-zero lanes. */
struct Float8
{
    __m256 v;

    ORVANTH_AVX2_INLINE static Float8 load (const float* p) noexcept { return {_mm256_loadu_ps (p)}; }
    ORVANTH_AVX2_INLINE static Float8 fill (float x) noexcept { return {_mm256_set1_ps (x)}; }
    ORVANTH_AVX2_INLINE static Float8 of (float a, float b, float c, float d, float e, float f, float g,
                                          float h) noexcept
    {
        return {_mm256_setr_ps (a, b, c, d, e, f, g, h)};
    }
    /** Four floats from lo in lanes 0 to 3, four from hi in lanes 4 to 7. */
    ORVANTH_AVX2_INLINE static Float8 halves (const float* lo, const float* hi) noexcept
    {
        return {_mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (lo)), _mm_loadu_ps (hi), 1)};
    }
    ORVANTH_AVX2_INLINE void store (float* p) const noexcept { _mm256_storeu_ps (p, v); }

    ORVANTH_AVX2_INLINE friend Float8 operator+ (Float8 a, Float8 b) noexcept { return {_mm256_add_ps (a.v, b.v)}; }
    ORVANTH_AVX2_INLINE friend Float8 operator- (Float8 a, Float8 b) noexcept { return {_mm256_sub_ps (a.v, b.v)}; }
    ORVANTH_AVX2_INLINE friend Float8 operator* (Float8 a, Float8 b) noexcept { return {_mm256_mul_ps (a.v, b.v)}; }
    ORVANTH_AVX2_INLINE friend Float8 operator/ (Float8 a, Float8 b) noexcept { return {_mm256_div_ps (a.v, b.v)}; }

    ORVANTH_AVX2_INLINE friend Float8 abs (Float8 a) noexcept
    {
        return {_mm256_andnot_ps (_mm256_set1_ps (-0.0f), a.v)};
    }

    ORVANTH_AVX2_INLINE friend Float8 lessThan (Float8 a, Float8 b) noexcept
    {
        return {_mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ)};
    }
    ORVANTH_AVX2_INLINE friend Float8 greaterThan (Float8 a, Float8 b) noexcept
    {
        return {_mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ)};
    }
    ORVANTH_AVX2_INLINE friend Float8 atLeast (Float8 a, Float8 b) noexcept
    {
        return {_mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ)};
    }

    /** Lanes of a where the mask is set, of b elsewhere. */
    ORVANTH_AVX2_INLINE friend Float8 select (Float8 mask, Float8 a, Float8 b) noexcept
    {
        return {_mm256_blendv_ps (b.v, a.v, mask.v)};
    }

    /** Lane i of x in every lane. */
    template <int i>
    ORVANTH_AVX2_INLINE static Float8 spread (Float8 x) noexcept
    {
        static_assert (i >= 0 && i < 8, "a lane of eight");
        return {_mm256_permutevar8x32_ps (x.v, _mm256_set1_epi32 (i))};
    }
    ORVANTH_AVX2_INLINE friend Float8 flipSign (Float8 x, Float8 mask) noexcept
    {
        return {_mm256_xor_ps (x.v, _mm256_and_ps (mask.v, _mm256_set1_ps (-0.0f)))};
    }

    /** Each half's four rows become its columns: lane i of a, b, c, d ends up in the vector
        i mod 4, in the half lane i came from. */
    ORVANTH_AVX2_INLINE friend void transposeHalves (Float8& a, Float8& b, Float8& c, Float8& d) noexcept
    {
        const __m256 ab0 = _mm256_unpacklo_ps (a.v, b.v); // a0 b0 a1 b1 per half
        const __m256 cd0 = _mm256_unpacklo_ps (c.v, d.v);
        const __m256 ab2 = _mm256_unpackhi_ps (a.v, b.v); // a2 b2 a3 b3 per half
        const __m256 cd2 = _mm256_unpackhi_ps (c.v, d.v);
        a.v = _mm256_shuffle_ps (ab0, cd0, _MM_SHUFFLE (1, 0, 1, 0));
        b.v = _mm256_shuffle_ps (ab0, cd0, _MM_SHUFFLE (3, 2, 3, 2));
        c.v = _mm256_shuffle_ps (ab2, cd2, _MM_SHUFFLE (1, 0, 1, 0));
        d.v = _mm256_shuffle_ps (ab2, cd2, _MM_SHUFFLE (3, 2, 3, 2));
    }
};
} // namespace orvanth
#endif
