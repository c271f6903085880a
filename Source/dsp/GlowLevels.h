#pragma once

#include "dsp/StringStretch.h"

#include <cmath>

namespace orvanth
{
/** The eight glow levels the editor draws over the main knob: string energy scaled to
    a range where a sounding chord reads around 1. Values are not clamped. */
constexpr int kNumGlows = 8;

constexpr float kPeakGlowScale = 16.0f;     // legacy and "Couple": the voices' peak followers
constexpr float kHaloGlowScale = 245.0f;    // "Halo": halo string energy per pitch-class group
constexpr float kStringsGlowScale = 300.0f; // "Strings": each voice's comb string
constexpr float kHaloGlowExponent = 1.2f;   // matches the halo's own level curve

/** Glow index of a pitch class 0..11: twelve classes spread over eight glows. */
constexpr int glowIndexForPitchClass (int pitchClass) noexcept { return kNumGlows * pitchClass / 12; }

inline float peakGlow (float peakFollower, float orvanth) noexcept { return kPeakGlowScale * peakFollower * orvanth; }

/** Factor on the summed energy of the halo strings of one glow's pitch classes. */
inline float haloGlowFactor (float orvanth) noexcept { return kHaloGlowScale * std::pow (orvanth, kHaloGlowExponent); }

/** A comb string's glow, lifted with the string's own level as the bus strength stretches it. */
inline float stringsGlow (float energy, float busStrength, float stringGain, float orvanth) noexcept
{
    return kStringsGlowScale * energy * (1.0f + kStretchLevel * stringStretchAmount (busStrength)) * stringGain *
           orvanth;
}
} // namespace orvanth
