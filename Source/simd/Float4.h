#pragma once

#include <cmath>
#include <cstring>

#ifndef ORVANTH_FLOAT4_SSE2 // may be set to 0 to build and check the portable lanes
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define ORVANTH_FLOAT4_SSE2 1
#else
#define ORVANTH_FLOAT4_SSE2 0
#endif
#endif

#if ORVANTH_FLOAT4_SSE2
#include <emmintrin.h>
#endif

#if defined(_MSC_VER)
#define ORVANTH_INLINE __forceinline
#else
#define ORVANTH_INLINE inline __attribute__ ((always_inline))
#endif

namespace orvanth
{
/** Four floats processed together: the voice's oscillators, drive samples and filter
    lanes and the rooms' delay lines run through this so each step handles four values
    at once. It depends on nothing of the processor's or the reverb library's.
    Every operation rounds exactly as the same scalar operation would, so a lane gives
    the bit pattern its scalar code would give. Masks are all-ones or all-zero lanes.
    SSE2 on x86 (the baseline of every 64-bit x86 target); plain arrays elsewhere. */
struct Float4
{
#if ORVANTH_FLOAT4_SSE2
    __m128 v;

    static Float4 load (const float* p) noexcept { return {_mm_loadu_ps (p)}; }
    static Float4 fill (float x) noexcept { return {_mm_set1_ps (x)}; }
    static Float4 of (float a, float b, float c, float d) noexcept { return {_mm_setr_ps (a, b, c, d)}; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return {_mm_add_ps (a.v, b.v)}; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return {_mm_sub_ps (a.v, b.v)}; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return {_mm_mul_ps (a.v, b.v)}; }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return {_mm_div_ps (a.v, b.v)}; }
    friend Float4 operator& (Float4 a, Float4 b) noexcept { return {_mm_and_ps (a.v, b.v)}; }
    friend Float4 operator| (Float4 a, Float4 b) noexcept { return {_mm_or_ps (a.v, b.v)}; }

    friend Float4 min (Float4 a, Float4 b) noexcept { return {_mm_min_ps (a.v, b.v)}; }
    friend Float4 max (Float4 a, Float4 b) noexcept { return {_mm_max_ps (a.v, b.v)}; }
    friend Float4 abs (Float4 a) noexcept { return {_mm_andnot_ps (_mm_set1_ps (-0.0f), a.v)}; }

    friend Float4 lessThan (Float4 a, Float4 b) noexcept { return {_mm_cmplt_ps (a.v, b.v)}; }
    friend Float4 greaterThan (Float4 a, Float4 b) noexcept { return {_mm_cmpgt_ps (a.v, b.v)}; }
    friend Float4 atLeast (Float4 a, Float4 b) noexcept { return {_mm_cmpge_ps (a.v, b.v)}; }

    /** Lanes of a where the mask is set, of b elsewhere. */
    friend Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        return {_mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v))};
    }
    friend bool anyLane (Float4 mask) noexcept { return _mm_movemask_ps (mask.v) != 0; }

    /** Lane i of x in every lane. */
    template <int i>
    static Float4 spread (Float4 x) noexcept
    {
        return {_mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (i, i, i, i))};
    }
    friend Float4 flipSign (Float4 x, Float4 mask) noexcept
    {
        return {_mm_xor_ps (x.v, _mm_and_ps (mask.v, _mm_set1_ps (-0.0f)))};
    }

    /** [first, v[0], v[1], v[2]]: the lanes move up one place. */
    static Float4 shiftUp (Float4 x, float first) noexcept
    {
        const __m128 t = _mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (2, 1, 0, 0));
        return {_mm_move_ss (t, _mm_set_ss (first))};
    }
    float last() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3))); }

    /** Rows become columns: a[i], b[i], c[i], d[i] end up in the i-th vector. */
    friend void transpose (Float4& a, Float4& b, Float4& c, Float4& d) noexcept
    {
        _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v);
    }
#else
    float v[4];

    static Float4 load (const float* p) noexcept { return {{p[0], p[1], p[2], p[3]}}; }
    static Float4 fill (float x) noexcept { return {{x, x, x, x}}; }
    static Float4 of (float a, float b, float c, float d) noexcept { return {{a, b, c, d}}; }
    void store (float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }

    template <typename Op>
    static Float4 map (Float4 a, Float4 b, Op op) noexcept
    {
        return {{op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3])}};
    }
    static float bits (bool on) noexcept
    {
        unsigned u = on ? 0xffffffffu : 0u;
        float f;
        std::memcpy (&f, &u, sizeof f);
        return f;
    }
    static unsigned word (float f) noexcept
    {
        unsigned u;
        std::memcpy (&u, &f, sizeof u);
        return u;
    }
    static float fromWord (unsigned u) noexcept
    {
        float f;
        std::memcpy (&f, &u, sizeof f);
        return f;
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x + y; });
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x - y; });
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x * y; });
    }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x / y; });
    }
    friend Float4 operator& (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return fromWord (word (x) & word (y)); });
    }
    friend Float4 operator| (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return fromWord (word (x) | word (y)); });
    }

    friend Float4 min (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x < y ? x : y; });
    }
    friend Float4 max (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x > y ? x : y; });
    }
    friend Float4 abs (Float4 a) noexcept
    {
        return map (a, a, [] (float x, float) { return std::abs (x); });
    }

    friend Float4 lessThan (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return bits (x < y); });
    }
    friend Float4 greaterThan (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return bits (x > y); });
    }
    friend Float4 atLeast (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return bits (x >= y); });
    }

    friend Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        Float4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = word (mask.v[i]) != 0 ? a.v[i] : b.v[i];
        return r;
    }
    template <int i>
    static Float4 spread (Float4 x) noexcept
    {
        return fill (x.v[i]);
    }
    friend bool anyLane (Float4 mask) noexcept
    {
        return (word (mask.v[0]) | word (mask.v[1]) | word (mask.v[2]) | word (mask.v[3])) != 0;
    }

    friend Float4 flipSign (Float4 x, Float4 mask) noexcept
    {
        Float4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = word (mask.v[i]) != 0 ? -x.v[i] : x.v[i];
        return r;
    }
    static Float4 shiftUp (Float4 x, float first) noexcept { return of (first, x.v[0], x.v[1], x.v[2]); }
    float last() const noexcept { return v[3]; }

    friend void transpose (Float4& a, Float4& b, Float4& c, Float4& d) noexcept
    {
        Float4* rows[4] = {&a, &b, &c, &d};
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
            {
                const float t = rows[i]->v[j];
                rows[i]->v[j] = rows[j]->v[i];
                rows[j]->v[i] = t;
            }
    }
#endif

    /** One lane, for scalar tails and tests. */
    float lane (int i) const noexcept
    {
        float out[4];
        store (out);
        return out[i];
    }
};
} // namespace orvanth
