#pragma once

#include <cmath>

namespace orvanth
{
/** tanh saturation of the oscillator sum, scaled so small signals pass at unity.
    The modern form is the first-order antiderivative (ln cosh) of tanh, evaluated
    between consecutive inputs, which suppresses most of the aliasing the plain
    curve would add; the first version used the plain curve. */
struct VoiceDrive
{
    static constexpr float kThreshold = 0.001f; // at or below: no saturation at all
    static constexpr float kScalePerDrive = 4.0f;
    static constexpr double kMinStep = 0.00001; // below: tanh of the midpoint instead

    /** ln cosh u, written so it cannot overflow for large |u|. */
    static double logCosh (double u) noexcept
    {
        const double a = std::abs (u);
        return std::log1p (std::exp (-2.0 * a)) + a - 0.69314718055994530942;
    }

    static float legacy (float x, float scale) noexcept { return std::tanh (scale * x) / scale; }

    /** One sample of the modern drive. prev and prevLogCosh carry the previous scaled input
        and its ln cosh between calls. */
    static float antiAliased (float x, float scale, double& prev, double& prevLogCosh) noexcept
    {
        const double half = 0.5 * (double) scale;
        const double u = (double) x * half;
        const double step = u - prev;
        const double lu = logCosh (u);
        const double y = std::abs (step) > kMinStep ? (lu - prevLogCosh) / step : std::tanh (0.5 * (prev + u));
        prev = u;
        prevLogCosh = lu;
        return (float) (y / half);
    }
};
} // namespace orvanth
