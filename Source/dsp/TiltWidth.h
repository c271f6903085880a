#pragma once

#include "dsp/EffectScene.h"

#include <cmath>

namespace orvanth
{
/** Tilt and width of the modern scenes, the step after the shimmer. A one-pole low-pass
    at 800 Hz splits each channel; the part above is raised and the part below lowered by
    half the tilt (dB) each. Then the side signal is scaled by the width; the mid passes,
    so a mono input stays mono. Tilt 0 and width 1 is an identity.

    The two low-pass states belong to the processor: it hands them in for the block and
    takes them back after it, so they stand still while the step is skipped. */
class TiltWidth
{
public:
    static constexpr double kSplitHz = 800.0;

    TiltWidth (const SceneSettings& scene, double sampleRate, float lowLeftState, float lowRightState) noexcept
        : lowLeft (lowLeftState)
        , lowRight (lowRightState)
        , weight ((float) (1.0 - std::exp (-2.0 * 3.14159265358979323846 * kSplitHz / sampleRate)))
        , highGain (std::pow (10.0f, scene.tiltDb / 40.0f))
        , lowGain (1.0f / highGain)
        , width (scene.width)
    {
    }

    /** One stereo sample in place. */
    void process (float& left, float& right) noexcept
    {
        lowLeft += weight * (left - lowLeft);
        lowRight += weight * (right - lowRight);

        const float l = (left - lowLeft) * highGain + lowLeft * lowGain;
        const float r = (right - lowRight) * highGain + lowRight * lowGain;

        const float mid = 0.5f * (l + r);
        const float side = 0.5f * (l - r) * width;
        left = mid + side;
        right = mid - side;
    }

    float lowLeft;  // low-pass state
    float lowRight; // low-pass state

private:
    float weight;
    float highGain;
    float lowGain;
    float width;
};
} // namespace orvanth
