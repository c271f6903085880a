/*
 * Holds the timbre morph table and the legacy trims. lookupProfile maps form onto a fractional row
 * index, blends the two neighbouring rows column by column, and in legacy mode takes the trim
 * column from the legacy list instead.
 */
#include "dsp/TimbreProfile.h"

#include <algorithm>
#include <cmath>

namespace orvanth
{
// clang-format off
const float kProfiles[kNumProfiles][kProfileColumns] = {
    // blend  width  detune  sub   cutoff    res    drive  formant  trim
    { 0.0f,   0.5f,  7.0f,  0.0f,  20000.0f, 0.3f,  0.0f,  0.0f,   0.75f  },
    { 0.0f,   0.5f,  40.0f, 0.0f,  15000.0f, 0.3f,  0.1f,  0.0f,   0.892f },
    { 0.0f,   0.5f,  20.0f, 0.2f,  9000.0f,  0.35f, 0.15f, 0.0f,   0.831f },
    { 1.0f,   0.5f,  5.0f,  0.0f,  6000.0f,  0.3f,  0.0f,  0.0f,   0.488f },
    { 0.0f,   0.5f,  10.0f, 0.0f,  5000.0f,  0.4f,  0.35f, 0.0f,   1.088f },
    { 1.0f,   0.25f, 3.0f,  0.0f,  4500.0f,  0.5f,  0.2f,  0.3f,   0.84f  },
    { 1.0f,   0.15f, 7.0f,  0.0f,  2200.0f,  0.7f,  0.1f,  1.0f,   0.69f  },
    { 0.0f,   0.5f,  9.0f,  0.0f,  1300.0f,  0.65f, 0.25f, 0.15f,  1.004f },
};
// clang-format on

const float kLegacyLevelTrims[kNumProfiles] = {0.615f, 0.991f, 0.973f, 0.559f, 1.32f, 1.0f, 0.542f, 1.2f};

TimbreProfile lookupProfile (float form, bool legacy) noexcept
{
    // NaN lands on row 0 rather than indexing out of the table.
    const float clamped = form > 0.0f ? std::min (form, 1.0f) : 0.0f;
    // At form 0.5, x = 3.5, so rows 3 and 4 are blended with t = 0.5.
    const float x = clamped * (float) (kNumProfiles - 1);
    // At form 1, x = 7 and both i and j are 7, so t = 0 returns the last row exactly.
    const int i = std::min ((int) std::floor (x), kNumProfiles - 1);
    const int j = std::min (i + 1, kNumProfiles - 1);
    const float t = x - (float) i;

    float v[kProfileColumns];
    for (int c = 0; c < kProfileColumns; ++c)
        v[c] = kProfiles[i][c] + t * (kProfiles[j][c] - kProfiles[i][c]);

    // Column 8 is the level trim. The legacy trims are blended with the same rows and weight.
    if (legacy)
        v[8] = kLegacyLevelTrims[i] + t * (kLegacyLevelTrims[j] - kLegacyLevelTrims[i]);

    // The value order must match TimbreProfile's field order, which is also the table's column
    // order.
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
}
} // namespace orvanth
