#pragma once

#include "dsp/EffectScene.h"

#include <cmath>

namespace orvanth
{
/** Auto-pan and tremolo of the modern scenes, the first step of the per-sample chain.
    The tremolo dips the level from 1 to 1 - depth once per cycle; the pan sweeps the
    constant-power angle (1 + depth sin)·pi/4 around the centre, re-weighting the two
    channels without mixing them.

    The two phases (cycles, [0, 1)) belong to the processor: it hands them in for the
    block and takes them back after it, so they stand still while the step is skipped.
    Within the block they run in double precision: a slow pan's increment is only some
    ten float steps of a phase near 1, and rounding each sum would put its rate out by
    several per cent. */
class PanTremolo
{
public:
    PanTremolo (const SceneSettings& scene, double sampleRate, float tremoloPhaseCycles, float panPhaseCycles) noexcept
        : tremoloPhase (tremoloPhaseCycles)
        , panPhase (panPhaseCycles)
        , tremoloDepth (scene.tremoloDepth)
        , panDepth (scene.panDepth)
        , tremoloIncrement (scene.tremoloRateHz / sampleRate)
        , panIncrement (scene.panRateHz / sampleRate)
    {
    }

    /** One stereo sample in place. */
    void process (float& left, float& right) noexcept
    {
        // A zero depth leaves its gain at exactly 1 (or the centre), so its sine is skipped.
        float gain = 1.0f;
        if (tremoloDepth != 0.0f)
            gain = 1.0f - tremoloDepth * (0.5f + 0.5f * std::sin (kTwoPi * (float) tremoloPhase));

        float leftGain = kCentreGain, rightGain = kCentreGain;
        if (panDepth != 0.0f)
        {
            const float angle = (1.0f + panDepth * std::sin (kTwoPi * (float) panPhase)) * kQuarterPi;
            leftGain = std::cos (angle) * kSqrt2;
            rightGain = std::sin (angle) * kSqrt2;
        }

        left *= leftGain * gain;
        right *= rightGain * gain;

        tremoloPhase = advance (tremoloPhase, tremoloIncrement);
        panPhase = advance (panPhase, panIncrement);
    }

    float getTremoloPhase() const noexcept { return (float) tremoloPhase; }
    float getPanPhase() const noexcept { return (float) panPhase; }

private:
    static constexpr float kTwoPi = 6.28318530717958647692f;
    static constexpr float kQuarterPi = 0.78539816339744830962f;
    static constexpr float kSqrt2 = 1.41421356237309504880f;
    /** Both pan gains at the centre: cos(pi/4)·sqrt 2. */
    static constexpr float kCentreGain = 1.0f;

    static double advance (double phase, double increment) noexcept
    {
        phase += increment;
        return phase >= 1.0 ? phase - 1.0 : phase;
    }

    double tremoloPhase; // cycles
    double panPhase;     // cycles
    float tremoloDepth;
    float panDepth;
    double tremoloIncrement; // cycles per sample
    double panIncrement;     // cycles per sample
};
} // namespace orvanth
