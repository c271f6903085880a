#pragma once

#include "simd/Float4.h"

namespace orvanth
{
/** Three fixed vowel-like band-pass resonances whose centres scale with a body factor.
    Each band is normalised to unit gain at its centre (band output × 1/Q) before its
    own gain, so the bank's output stays comparable to its input.

    The bands are TPT state-variable filters with the framework's coefficients and
    arithmetic, run side by side in the lanes of one vector (the fourth lane is silent). */
class FormantBank
{
public:
    static constexpr int kNumBands = 3;

    /** Tunes the bands and clears them: centres are the table's frequencies times
        bodyFactor, held within 40 Hz .. 0.45·sampleRate. */
    void prepare (double sampleRate, int maxBlockSize, float bodyFactor);

    /** Clears the filter states; the tuning stays. */
    void reset() noexcept
    {
        s1 = Float4::fill (0.0f);
        s2 = Float4::fill (0.0f);
    }

    /** The weighted sum of the three band outputs for one input sample. */
    float process (float x) noexcept
    {
        const auto in = Float4::fill (x);
        const auto yHP = h * (in - s1 * gPlusR2 - s2);
        const auto yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const auto yLP = yBP * g + s2;
        s2 = yBP * g + yLP;

        float w[4];
        (yBP * invQ * gains).store (w);
        return w[0] + w[1] + w[2];
    }

    /** Centre frequency of band k in Hz after tuning and clamping. */
    float centreHz (int k) const noexcept { return centres[k]; }

private:
    Float4 g = Float4::fill (0.0f), h = Float4::fill (0.0f), gPlusR2 = Float4::fill (0.0f);
    Float4 s1 = Float4::fill (0.0f), s2 = Float4::fill (0.0f);
    Float4 invQ = Float4::fill (0.0f);
    Float4 gains = Float4::of (1.0f, 0.7f, 0.3f, 0.0f);
    float centres[kNumBands] = {};
};
} // namespace orvanth
