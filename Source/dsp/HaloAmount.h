#pragma once

#include <cmath>

namespace orvanth
{
/** How "Orvanth" sets the chord halo: the held strings ring longer and the halo grows
    louder, faster than linearly, as the knob turns up. */
inline float haloStretch (float orvanth) noexcept
{
    constexpr float base = 1.0f, perOrvanth = 2.5f;
    return base + perOrvanth * orvanth;
}

inline float haloLevel (float orvanth) noexcept
{
    constexpr float level = 2.35f, exponent = 1.2f;
    return level * std::pow (orvanth, exponent);
}
} // namespace orvanth
