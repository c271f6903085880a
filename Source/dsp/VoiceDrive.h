#pragma once

#include <cmath>

namespace orvanth
{
/** tanh saturation of the oscillator sum, scaled so small signals pass at unity.
    The modern form is the first-order antiderivative of tanh, ln cosh, differenced
    between consecutive inputs, which suppresses most of the aliasing the plain curve
    would add; the first version used the plain curve. */
struct VoiceDrive
{
    static constexpr float kThreshold = 0.001f; // at or below: no saturation at all
    static constexpr float kScalePerDrive = 4.0f;
    static constexpr double kMinStep = 0.00001; // below: tanh of the midpoint instead

    static float legacy (float x, float scale) noexcept { return std::tanh (scale * x) / scale; }

    /** exp(-2|u|): ln cosh u = |u| + ln (1 + exp(-2|u|)) - ln 2, which cannot overflow. */
    static double decayTerm (double u) noexcept { return std::exp (-2.0 * std::abs (u)); }

    /** One sample of the modern drive. prev carries the previous scaled input and
        prevDecay its decayTerm between calls.

        (ln cosh X - ln cosh P) / (X - P) is evaluated as
        (|X| - |P| + ln ((1 + e_X) / (1 + e_P))) / (X - P): one exponential and one
        logarithm per sample, and the logarithm of a ratio near 1 keeps the quotient exact
        to about 1e-11 even for the smallest steps it is used for. */
    static float antiAliased (float x, float scale, double& prev, double& prevDecay) noexcept
    {
        const double half = 0.5 * (double) scale;
        const double u = (double) x * half;
        const double step = u - prev;
        const double decay = decayTerm (u);
        const double y = std::abs (step) > kMinStep
                             ? (std::abs (u) - std::abs (prev) + std::log ((1.0 + decay) / (1.0 + prevDecay))) / step
                             : std::tanh (0.5 * (prev + u));
        prev = u;
        prevDecay = decay;
        return (float) (y / half);
    }
};
} // namespace orvanth
