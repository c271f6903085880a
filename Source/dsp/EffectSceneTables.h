#pragma once

namespace orvanth
{
/** Twelve effect scenes; row r is the scene at effect value r / 11. */
inline constexpr int kNumSceneRows = 12;

/** Legacy-mode scenes. Columns 0..4: ensemble mix, phaser amount, tape amount,
    shimmer amount, reverb amount; columns 5..9: the mod-wheel offsets of 0..4. */
// clang-format off
inline constexpr int kEffectColumns = 10;
inline constexpr float kEffectProfiles[kNumSceneRows][kEffectColumns] = {
    { 0.3f,  0.0f,  0.0f,  0.0f, 0.15f, 0.4f,  0.0f,  0.0f,  0.0f,  0.2f}, // 0
    {0.75f,  0.0f,  0.1f,  0.0f, 0.08f, 0.2f,  0.0f,  0.0f,  0.0f, 0.25f}, // 1
    {0.55f,  0.0f,  0.0f,  0.0f,  0.3f, 0.0f,  0.0f,  0.0f,  0.0f,  0.4f}, // 2
    { 0.5f,  0.0f,  0.6f,  0.0f,  0.4f, 0.0f,  0.0f,  0.3f,  0.0f,  0.2f}, // 3
    {0.45f,  0.0f, 0.45f,  0.0f, 0.28f, 0.0f,  0.0f, 0.25f,  0.0f, 0.15f}, // 4
    { 0.3f,  0.7f,  0.2f,  0.0f, 0.25f, 0.0f,  0.3f,  0.0f,  0.0f,  0.1f}, // 5
    {0.35f, 0.55f,  0.1f, 0.45f, 0.35f, 0.0f,  0.3f,  0.0f,  0.3f,  0.1f}, // 6
    {0.65f,  0.0f,  0.3f,  0.3f,  0.5f, 0.0f,  0.0f,  0.0f, 0.35f,  0.2f}, // 7
    { 0.5f,  0.0f,  0.0f, 0.75f,  0.7f, 0.0f,  0.0f,  0.0f, 0.25f,  0.2f}, // 8
    {0.55f,  0.0f,  0.2f,  0.4f, 0.75f, 0.0f,  0.0f,  0.0f, 0.25f, 0.15f}, // 9
    { 0.4f, 0.25f,  0.4f,  0.0f,  0.7f, 0.0f, 0.25f,  0.0f,  0.2f,  0.1f}, // 10
    { 0.6f,  0.3f,  0.4f,  0.6f, 0.85f, 0.0f,  0.3f,  0.0f,  0.3f,  0.1f}, // 11
};
// clang-format on

/** Column indices of kEffectProfiles. */
namespace effectcol
{
inline constexpr int ensembleMix = 0, phaserAmount = 1, tapeAmount = 2, shimmerAmount = 3, reverbAmount = 4;
/** The mod-wheel offset of column c sits at c + wheelOffset. */
inline constexpr int wheelOffset = 5;
} // namespace effectcol

/** Modern-mode scenes. Columns: 0 ensemble mix, 1 slow-LFO rate scale, 2 slow depth
    scale, 3 fast depth scale, 4 phaser amount, 5 phaser rate (0..1 onto 0.05..5 Hz),
    6 phaser feedback, 7 tape amount, 8 shimmer amount, 9 tilt dB, 10 width (side gain),
    11 pan depth, 12 pan rate Hz, 13 tremolo depth, 14 tremolo rate Hz, 15..18 mod-wheel
    offsets of 0, 4, 7, 8, 19 mod-wheel offset added to "Space". */
// clang-format off
inline constexpr int kAuraColumns = 20;
inline constexpr float kAuraProfiles[kNumSceneRows][kAuraColumns] = {
    { 0.2f, 1.0f, 1.0f, 1.0f,  0.0f, 0.06f, 0.55f,  0.0f,  0.0f,  0.5f, 0.95f,  0.0f,  0.1f,  0.0f, 5.0f,  0.5f,  0.0f,  0.0f,  0.0f, 0.15f}, // 0
    {0.75f, 1.0f, 1.0f, 1.0f,  0.0f, 0.06f, 0.55f,  0.0f,  0.0f,  0.0f,  1.1f,  0.0f,  0.1f,  0.0f, 5.0f, 0.15f,  0.0f,  0.0f, 0.15f,  0.2f}, // 1
    { 0.6f, 1.2f, 0.8f, 1.4f,  0.0f, 0.06f, 0.55f, 0.05f,  0.0f,  0.3f,  1.0f,  0.0f,  0.1f, 0.07f, 5.2f,  0.2f,  0.0f,  0.0f,  0.0f, 0.15f}, // 2
    {0.45f, 0.8f, 1.0f, 1.0f,  0.0f, 0.06f, 0.55f,  0.5f,  0.0f, -1.5f,  1.0f,  0.0f,  0.1f,  0.0f, 5.0f,  0.0f,  0.0f,  0.2f,  0.0f, 0.15f}, // 3
    {0.35f, 0.7f, 0.8f, 0.6f,  0.0f, 0.06f, 0.55f, 0.25f,  0.0f, -2.0f,  0.8f,  0.0f,  0.1f,  0.0f, 5.0f, 0.25f,  0.0f, 0.15f,  0.0f,  0.1f}, // 4
    {0.35f, 0.8f, 1.0f, 1.0f, 0.45f, 0.02f,  0.4f, 0.05f,  0.0f,  0.0f,  1.1f,  0.0f,  0.1f,  0.0f, 5.0f,  0.0f, 0.25f,  0.0f,  0.0f, 0.15f}, // 5
    { 0.3f, 1.0f, 1.0f, 1.0f, 0.45f, 0.09f,  0.6f,  0.1f,  0.0f,  0.5f, 1.05f,  0.0f,  0.1f,  0.0f, 5.0f,  0.0f, 0.25f,  0.0f,  0.0f,  0.1f}, // 6
    { 0.6f, 0.7f, 1.0f, 1.0f,  0.0f, 0.06f, 0.55f, 0.05f, 0.05f,  0.0f, 1.25f, 0.22f, 0.07f,  0.0f, 5.0f,  0.2f,  0.0f,  0.0f, 0.15f, 0.15f}, // 7
    { 0.5f, 1.0f, 1.0f, 1.0f,  0.0f, 0.06f, 0.55f,  0.0f, 0.45f,  1.0f,  1.2f,  0.0f,  0.1f,  0.0f, 5.0f,  0.0f,  0.0f,  0.0f, 0.25f,  0.2f}, // 8
    {0.85f, 0.6f, 1.1f, 0.6f,  0.0f, 0.06f, 0.55f,  0.1f, 0.15f, -0.3f, 1.25f, 0.05f, 0.05f,  0.0f, 5.0f,  0.0f,  0.0f,  0.0f, 0.25f, 0.15f}, // 9
    {0.55f, 0.6f, 1.0f, 0.8f,  0.2f, 0.01f, 0.45f,  0.3f, 0.15f, -1.5f,  1.2f,  0.0f,  0.1f,  0.0f, 5.0f,  0.0f,  0.2f,  0.0f, 0.15f,  0.1f}, // 10
    { 0.7f, 0.6f, 1.1f, 0.8f, 0.25f, 0.03f,  0.5f,  0.1f, 0.35f,  0.5f,  1.3f, 0.12f, 0.05f,  0.0f, 5.0f,  0.0f, 0.15f,  0.0f, 0.25f,  0.1f}, // 11
};
// clang-format on

/** Column indices of kAuraProfiles. */
namespace auracol
{
inline constexpr int ensembleMix = 0, slowRateScale = 1, slowDepthScale = 2, fastDepthScale = 3, phaserAmount = 4,
                     phaserRate = 5, phaserFeedback = 6, tapeAmount = 7, shimmerAmount = 8, tiltDb = 9, width = 10,
                     panDepth = 11, panRateHz = 12, tremoloDepth = 13, tremoloRateHz = 14, wheelEnsemble = 15,
                     wheelPhaser = 16, wheelTape = 17, wheelShimmer = 18, wheelSpace = 19;
} // namespace auracol

/** Makeup gain in dB for each row of kAuraProfiles, evening out the loudness of the modern scenes. */
inline constexpr float kAuraMakeupDb[kNumSceneRows] = {0.4f, 1.1f, 1.6f, 0.6f, -0.1f, 5.6f,
                                                       5.4f, 1.7f, 1.0f, 0.7f, 2.8f,  3.0f};
} // namespace orvanth
