/*
 * Turns one effect position into a scene by blending two neighbouring rows of a profile table, and
 * derives from it the makeup gain and which stages need to run. The legacy path reads
 * kEffectProfiles and sets only the five stage amounts. The other path reads kAuraProfiles and
 * also fills the rates, depths, tilt, width, pan and tremolo. sceneRunFlags takes a computed scene
 * and gates stages on kStageThreshold.
 */
#include "dsp/EffectScene.h"

#include <cstddef>

namespace orvanth
{
namespace
{
constexpr int kLastRow = kNumSceneRows - 1;

/** Phaser rate column (0..1) onto Hz. */
constexpr float kPhaserRateMinHz = 0.05f;
constexpr float kPhaserRateSpanHz = 4.95f;
constexpr float kPhaserFeedbackMax = 0.9f;

/** Makeup at or below this many dB counts as silence. */
constexpr float kMakeupFloorDb = -100.0f;

// Linear blend of one column between the row's lower and upper entries; a fraction of 0 gives the
// lower entry exactly.
template <std::size_t Columns>
float column (const float (&table)[kNumSceneRows][Columns], const SceneRow& row, int c) noexcept
{
    const float a = table[row.lower][c];
    const float b = table[row.upper][c];
    return a + row.fraction * (b - a);
}
} // namespace

SceneRow sceneRowAt (float effect) noexcept
{
    const float x = (float) kLastRow * clamp01 (effect);
    SceneRow row;
    // At effect 1, x equals kLastRow, so lower and upper are both kLastRow and the fraction is 0.
    // This keeps upper inside the table.
    row.lower = (int) x < kLastRow ? (int) x : kLastRow;
    row.upper = row.lower < kLastRow ? row.lower + 1 : kLastRow;
    row.fraction = x - (float) row.lower;
    return row;
}

SceneSettings computeSceneSettings (float effect, float wheel, bool legacy, float space) noexcept
{
    const auto row = sceneRowAt (effect);
    SceneSettings s;

    if (legacy)
    {
        const auto& t = kEffectProfiles;
        // Each amount is its column plus the wheel times the column wheelOffset further on,
        // clamped to 0..1. Fields not set here keep their defaults.
        auto withWheel = [&] (int c)
        { return clamp01 (column (t, row, c) + wheel * column (t, row, c + effectcol::wheelOffset)); };

        s.ensembleMix = withWheel (effectcol::ensembleMix);
        s.phaserAmount = withWheel (effectcol::phaserAmount);
        s.tapeAmount = withWheel (effectcol::tapeAmount);
        s.shimmerAmount = withWheel (effectcol::shimmerAmount);
        s.reverbAmount = withWheel (effectcol::reverbAmount);
        return s;
    }

    using namespace auracol;
    const auto& t = kAuraProfiles;
    auto at = [&] (int c) { return column (t, row, c); };

    s.ensembleMix = clamp01 (at (ensembleMix) + wheel * at (wheelEnsemble));
    s.phaserAmount = clamp01 (at (phaserAmount) + wheel * at (wheelPhaser));
    s.tapeAmount = clamp01 (at (tapeAmount) + wheel * at (wheelTape));
    s.shimmerAmount = clamp01 (at (shimmerAmount) + wheel * at (wheelShimmer));
    // Reverb starts from space, not from a table column; only the wheel's share comes from the
    // row.
    s.reverbAmount = clamp01 (space + wheel * at (wheelSpace));

    s.slowRateScale = clampTo (at (slowRateScale), 0.25f, 2.0f);
    s.slowDepthScale = clampTo (at (slowDepthScale), 0.5f, 1.25f);
    s.fastDepthScale = clampTo (at (fastDepthScale), 0.0f, 2.5f);
    // A column value of 0 gives 0.05 Hz and 1 gives 5 Hz.
    s.phaserRateHz = kPhaserRateMinHz + kPhaserRateSpanHz * clamp01 (at (phaserRate));
    s.phaserFeedback = clampTo (at (phaserFeedback), 0.0f, kPhaserFeedbackMax);

    // These six are taken from the table without clamping.
    s.tiltDb = at (tiltDb);
    s.width = at (width);
    s.panDepth = at (panDepth);
    s.panRateHz = at (panRateHz);
    s.tremoloDepth = at (tremoloDepth);
    s.tremoloRateHz = at (tremoloRateHz);
    return s;
}

float sceneMakeupDb (float effect) noexcept
{
    const auto row = sceneRowAt (effect);
    const float a = kAuraMakeupDb[row.lower];
    return a + row.fraction * (kAuraMakeupDb[row.upper] - a);
}

float sceneMakeupFactor (float effect, float mute) noexcept
{
    const float db = sceneMakeupDb (effect);
    const float gain = db > kMakeupFloorDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
    // A mute of 1 gives 1, so there is no makeup; a mute of 0 gives the full gain. For example, 20
    // dB gives a gain of 10, and with mute 0.5 the factor is 5.5.
    return 1.0f + (1.0f - mute) * (gain - 1.0f);
}

SceneRunFlags sceneRunFlags (const SceneSettings& scene, bool legacy, float wetLevel) noexcept
{
    SceneRunFlags f;
    f.panTremolo = !legacy && (scene.panDepth > kStageThreshold || scene.tremoloDepth > kStageThreshold);
    f.phaser = scene.phaserAmount > kStageThreshold;
    // Outside legacy mode, modern tape always runs, whatever its amount.
    f.modernTape = !legacy;
    f.legacyTape = legacy && scene.tapeAmount > kStageThreshold;
    f.shimmer = scene.shimmerAmount > kStageThreshold;
    f.tiltWidth =
        !legacy && (std::abs (scene.tiltDb) > kTiltThresholdDb || std::abs (scene.width - 1.0f) > kStageThreshold);
    // Reverb is gated by the wet level passed in, not by the scene's reverbAmount.
    f.reverb = wetLevel > kStageThreshold;
    return f;
}
} // namespace orvanth
