#pragma once

namespace orvanth
{
/** One point of the timbre morph that "Form" sweeps through. */
struct TimbreProfile
{
    float pulseBlend = 0.0f;    // 0 = saw, 1 = pulse
    float pulseWidth = 0.0f;    // duty cycle 0..1
    float detuneCents = 0.0f;   // spread of the three main oscillators
    float subLevel = 0.0f;      // square one octave down
    float toneCutoff = 0.0f;    // Hz, tone low-pass
    float toneResonance = 0.0f; // tone low-pass resonance
    float drive = 0.0f;         // saturation amount
    float formantAmount = 0.0f; // formant bank mix
    float levelTrim = 0.0f;     // output trim that evens out the rows' loudness
};

constexpr int kNumProfiles = 8;
constexpr int kProfileColumns = 9;

/** Row r stands at "Form" = r / 7; columns in the field order of TimbreProfile. */
extern const float kProfiles[kNumProfiles][kProfileColumns];

/** The first version's level trims, one per row, replacing the last column in legacy mode. */
extern const float kLegacyLevelTrims[kNumProfiles];

/** Linear interpolation between the two rows around form (clamped to 0..1). */
TimbreProfile lookupProfile (float form, bool legacy) noexcept;
} // namespace orvanth
