#pragma once

#include <cmath>

namespace orvanth
{
/** Just intonation against equal temperament, in cents, by interval in semitones above
    the lowest note: the 5-limit ratios 1, 16/15, 9/8, 6/5, 5/4, 4/3, 45/32, 3/2, 8/5, 5/3,
    16/9, 15/8. */
constexpr float kJiCents[12] = {0.0f,   11.73f, 3.91f,  15.64f,  -13.69f, -1.96f,
                                -9.78f, 1.96f,  13.69f, -15.64f, -3.91f,  -11.73f};

/** At full strength the detune spread and pitch wobble shrink by this share. */
constexpr float kCoupledDetuneShrink = 0.85f;
/** At full strength each voice's level swings by this share either way. */
constexpr float kCoupleSwing = 0.45f;
/** Rotation rate of the level swing pattern. */
constexpr double kCoupleRotationHz = 0.35;

/** The interval of a note difference within the octave, 0..11, for notes below the
    reference as well as above. */
constexpr int semitoneClass (int difference) noexcept { return ((difference % 12) + 12) % 12; }

/** Cents a note is pulled by towards just intonation above the lowest note, at coupling
    strength 0..1. */
inline float jiDetuneCents (int note, int lowestNote, float strength) noexcept
{
    return strength * kJiCents[semitoneClass (note - lowestNote)];
}

/** How far the voices' detune spread and pitch wobble remain at coupling strength 0..1. */
inline float coupledDetuneScale (float strength) noexcept { return 1.0f - kCoupledDetuneShrink * strength; }

/** Level of the voice at position 0..count-1 among the sounding voices: each swings by
    up to kCoupleSwing times the strength, evenly spread in phase, rotating with the phase in cycles. */
inline float coupleGain (int position, int count, double phase, float strength) noexcept
{
    constexpr double kTwoPi = 6.283185307179586;
    return 1.0f + kCoupleSwing * strength * (float) std::sin (kTwoPi * ((double) position / count + phase));
}
} // namespace orvanth
