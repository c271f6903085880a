#pragma once

#include "simd/Float4.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace orvanth
{
/** tanh saturation of the oscillator sum, scaled so small signals pass at unity, four
    oversampled samples at a time. The modern form is the first-order
    antiderivative of tanh, ln cosh, differenced between consecutive inputs, which
    suppresses most of the aliasing the plain curve would add; the first version used
    the plain curve.

    Both run on rational and polynomial approximations whose relative error stays below
    1e-7 (see the tables below) instead of a libm exp and log per sample; the result is
    within 1e-6 of the definition evaluated in double precision. */
struct VoiceDrive
{
    static constexpr float kThreshold = 0.001f; // at or below: no saturation at all
    static constexpr float kScalePerDrive = 4.0f;

    /** The first version's curve on four samples: tanh (scale·x) / scale. */
    struct Legacy
    {
        Float4 scale;

        explicit Legacy (float driveScale) noexcept
            : scale (Float4::fill (driveScale))
        {
        }
        Float4 operator() (Float4 x) const noexcept { return tanh (x * scale) / scale; }
    };

    /** The modern curve on consecutive groups of four samples: with X := x·scale/2 and P
        the previous X, ((ln cosh X − ln cosh P) / (X − P)) / (scale/2).

        The difference quotient is evaluated as atanh (tanh (m)·tanh (h)) / h with
        m := (X + P)/2 and h := (X − P)/2, an identity of ln cosh. It has no cancellation:
        for equal inputs it is exactly tanh of their mean, and a step of any size keeps
        float accuracy, so no separate small-step branch is needed. */
    struct AntiAliased
    {
        Float4 half;
        Float4 carry; // the previous group's X; lane 3 is the latest

        /** previous: the X of the sample before the first one. */
        AntiAliased (float driveScale, double previous) noexcept
            : half (Float4::fill (0.5f * driveScale))
            , carry (Float4::fill ((float) previous))
        {
        }

        ORVANTH_INLINE Float4 operator() (Float4 x) noexcept
        {
            const auto X = x * half;
            const auto P = shiftIn (X, carry);
            carry = X;
            return differenceQuotient (X, P) / half;
        }

        /** The X of the last sample seen (a padded group repeats its final sample). */
        double previous() const noexcept { return (double) carry.lane (3); }
    };

    /** x := tanh (scale·x) / scale for n samples, in place. */
    static void legacy (float* x, int n, float scale) noexcept { forEachVector (x, n, Legacy (scale)); }

    /** The modern curve for n samples in place; prev carries the last X between calls. */
    static void antiAliased (float* x, int n, float scale, double& prev) noexcept
    {
        AntiAliased drive (scale, prev);
        forEachVector (x, n, drive);
        if (n > 0)
            prev = drive.previous();
    }

    /** tanh x with a relative error below 6e-8 (before float rounding); ±1 beyond ±9. */
    static Float4 tanh (Float4 x) noexcept
    {
        const auto xc = clampArgument (x);
        const auto z = xc * xc;
        return xc * tanhNumerator (z) / tanhDenominator (z);
    }

private:
    /** Applies f to x four samples at a time, in place; a last partial vector is padded
        with its final sample and only its real samples are written back. */
    template <typename F>
    static void forEachVector (float* x, int n, F&& f) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            f (Float4::load (x + i)).store (x + i);

        if (i < n)
        {
            float tail[4];
            for (int k = 0; k < 4; ++k)
                tail[k] = x[std::min (i + k, n - 1)];
            f (Float4::load (tail)).store (tail);
            for (int k = 0; i + k < n; ++k)
                x[i + k] = tail[k];
        }
    }

    /** (ln cosh X − ln cosh P) / (X − P) per lane. */
    static ORVANTH_INLINE Float4 differenceQuotient (Float4 X, Float4 P) noexcept
    {
        const auto mid = Float4::fill (0.5f);
        const auto m = (X + P) * mid;
        const auto h = (X - P) * mid;

        // Between the edges of the waveforms consecutive inputs differ little, and the
        // quotient's Taylor series in h around the midpoint needs only tanh m:
        // t·(1 − s·h²/3 + s·h⁴·(2/15 − t²/5)) with t := tanh m, s := 1 − t²; the next term
        // stays below 1.1e-8 for |h| ≤ 0.1.
        if (!anyLane (greaterThan (abs (h), Float4::fill (kSeriesStep))))
        {
            const auto one = Float4::fill (1.0f);
            const auto t = tanh (m);
            const auto t2 = t * t;
            const auto z = h * h;
            const auto inner =
                Float4::fill (-1.0f / 3.0f) + z * (Float4::fill (2.0f / 15.0f) - t2 * Float4::fill (0.2f));
            return t * (one + (one - t2) * z * inner);
        }

        // tanh m · tanh h / h as one quotient: m·Nm·Nh / (Dm·Dh).
        const auto mc = clampArgument (m);
        const auto hc = clampArgument (h);
        const auto zm = mc * mc;
        const auto zh = hc * hc;
        const auto far = greaterThan (abs (h), Float4::fill (kTanhLimit)); // tanh h = ±1 there
        const auto numerator = mc * tanhNumerator (zm) * select (far, Float4::fill (1.0f), tanhNumerator (zh));
        const auto denominator = tanhDenominator (zm) * select (far, abs (h), tanhDenominator (zh));
        const auto w = numerator / denominator;

        const auto a = h * w; // tanh m · tanh h
        const auto z = a * a;
        auto ratio = atanhRatio (z);
        if (anyLane (greaterThan (z, Float4::fill (kAtanhSeriesLimit))))
            ratio = exactAtanhRatio (a, ratio); // only for steps of about half the range or more
        return w * ratio;
    }

    static constexpr float kSeriesStep = 0.1f; // largest |h| for the series

    // tanh (x) / x ≈ N (x²) / D (x²) on |x| ≤ 9: a relative least-maximum fit (Lawson
    // iteration on 400 Chebyshev nodes, 40 digits), error 6.0e-8 before float rounding.
    static constexpr float kTanhLimit = 9.0f; // tanh 9 = 1 − 3e-8: 1 in float
    static constexpr float kTanhN[] = {0.99999994252241998f,    0.12919254011191978f,     0.0029207835988069128f,
                                       9.2675199050187916e-06f, -1.2780397951744056e-08f, 1.8254347438433712e-11f};
    static constexpr float kTanhD[] = {1.0f, 0.46252538456765930f, 0.023763272799000457f, 0.00022810251241686125f};

    // atanh (a) / a ≈ S (a²) for a² ≤ 1/4: a Chebyshev fit, error 2.4e-8.
    static constexpr float kAtanhSeriesLimit = 0.25f;
    static constexpr float kAtanhS[] = {0.99999998122241466f, 0.33333872479252290f,  0.19975236234844357f,
                                        0.14694692594107474f, 0.081472340132037599f, 0.18307324762033798f};

    template <std::size_t N>
    static Float4 horner (const float (&c)[N], Float4 z) noexcept
    {
        auto r = Float4::fill (c[N - 1]);
        for (std::size_t k = N - 1; k-- > 0;)
            r = r * z + Float4::fill (c[k]);
        return r;
    }

    static Float4 tanhNumerator (Float4 z) noexcept { return horner (kTanhN, z); }
    static Float4 tanhDenominator (Float4 z) noexcept { return horner (kTanhD, z); }
    static Float4 atanhRatio (Float4 z) noexcept { return horner (kAtanhS, z); }

    static Float4 clampArgument (Float4 x) noexcept
    {
        return min (max (x, Float4::fill (-kTanhLimit)), Float4::fill (kTanhLimit));
    }

    /** atanh (a) / a in double for the lanes beyond the series' range. */
    static Float4 exactAtanhRatio (Float4 a, Float4 series) noexcept
    {
        float av[4], r[4];
        a.store (av);
        series.store (r);
        for (int i = 0; i < 4; ++i)
            if ((double) av[i] * av[i] > kAtanhSeriesLimit)
            {
                // Two rounded tanh values can meet 1: stay just inside the pole.
                const double v = std::min (std::abs ((double) av[i]), 1.0 - 1.0e-7);
                r[i] = (float) (std::atanh (v) / v);
            }
        return Float4::load (r);
    }

    /** [carry[3], x[0], x[1], x[2]]: each lane's previous sample. */
    static Float4 shiftIn (Float4 x, Float4 carry) noexcept;
};

#if ORVANTH_FLOAT4_SSE2
inline Float4 VoiceDrive::shiftIn (Float4 x, Float4 carry) noexcept
{
    const __m128 t = _mm_shuffle_ps (carry.v, x.v, _MM_SHUFFLE (0, 0, 3, 3)); // c3 c3 x0 x0
    return {_mm_shuffle_ps (t, x.v, _MM_SHUFFLE (2, 1, 2, 0))};               // c3 x0 x1 x2
}
#else
inline Float4 VoiceDrive::shiftIn (Float4 x, Float4 carry) noexcept
{
    return Float4::of (carry.v[3], x.v[0], x.v[1], x.v[2]);
}
#endif
} // namespace orvanth
