#pragma once

#include "dsp/EffectSceneTables.h"

#include <cmath>

namespace orvanth
{
/** Limits v to [0, 1]; a NaN becomes 0. */
inline float clamp01 (float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

/** Limits v to [lo, hi]; a NaN becomes lo. */
inline float clampTo (float v, float lo, float hi) noexcept { return v > lo ? (v < hi ? v : hi) : lo; }

/** Per-sample one-pole weight for a time constant: 1 - exp(-1 / (seconds * sampleRate)). */
inline float onePoleWeight (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

/** One block of a block-rate smoother kept in [0, 1]: the value moves N times the
    per-sample weight of the way to the target, but never past it, so a long block
    lands on the target instead of overshooting (and, past twice the time constant,
    oscillating around it). */
inline float advanceBlockSmoother (float value, float target, float weight, int numSamples) noexcept
{
    const float step = (float) numSamples * weight;
    return clamp01 (value + (step < 1.0f ? step : 1.0f) * (target - value));
}

/** Where a smoothed effect value falls between two neighbouring scene rows. */
struct SceneRow
{
    int lower = 0;
    int upper = 0;
    float fraction = 0.0f;
};

/** Row pair for an effect value in [0, 1] (clamped): 11 * effect, never past the last row. */
SceneRow sceneRowAt (float effect) noexcept;

/** The scene values handed to the effect stages for one block. The fields after
    reverbAmount are set in modern mode only; in legacy mode they keep these
    neutral values and are not handed on. */
struct SceneSettings
{
    float ensembleMix = 0.0f;
    float phaserAmount = 0.0f;
    float tapeAmount = 0.0f;
    float shimmerAmount = 0.0f;
    float reverbAmount = 0.0f;

    float slowRateScale = 1.0f;  // [0.25, 2]
    float slowDepthScale = 1.0f; // [0.5, 1.25]
    float fastDepthScale = 1.0f; // [0, 2.5]
    float phaserRateHz = 0.347f; // [0.05, 5]
    float phaserFeedback = 0.55f;
    float tiltDb = 0.0f;
    float width = 1.0f;
    float panDepth = 0.0f;
    float panRateHz = 0.0f;
    float tremoloDepth = 0.0f;
    float tremoloRateHz = 0.0f;
};

/** The interpolated scene for a smoothed effect value and scene mod-wheel value (both
    0..1). Legacy mode reads kEffectProfiles; modern mode reads kAuraProfiles and takes
    its reverb amount from "Space" (space is ignored in legacy mode). */
SceneSettings computeSceneSettings (float effect, float wheel, bool legacy, float space) noexcept;

/** Modern-mode makeup gain of the scene at this effect value, in dB. */
float sceneMakeupDb (float effect) noexcept;

/** Modern-mode makeup factor: the scene's makeup, faded back to unity as "No Verb"
    (mute, 0..1) fades in. */
float sceneMakeupFactor (float effect, float mute) noexcept;

/** "No Verb" takes this fraction off the output level while it is on. */
inline constexpr float kNoVerbLevelDrop = 0.3f;

inline float noVerbOutputFactor (float mute) noexcept { return 1.0f - kNoVerbLevelDrop * mute; }

/** Which per-sample stages run this block. A stage that does not run is not called:
    its state stands still and the signal passes unchanged. */
struct SceneRunFlags
{
    bool panTremolo = false;
    bool phaser = false;
    bool modernTape = false;
    bool legacyTape = false;
    bool shimmer = false;
    bool tiltWidth = false;
    bool reverb = false;

    bool any() const noexcept
    {
        return panTremolo || phaser || modernTape || legacyTape || shimmer || tiltWidth || reverb;
    }
};

/** Amounts at or below this leave their stage out of the block. */
inline constexpr float kStageThreshold = 0.001f;
/** Tilt magnitudes (dB) at or below this count as flat. */
inline constexpr float kTiltThresholdDb = 0.01f;

/** Run flags for one block; wetLevel is the reverb's (1 - mute) * amount. */
SceneRunFlags sceneRunFlags (const SceneSettings& scene, bool legacy, float wetLevel) noexcept;
} // namespace orvanth
