#pragma once

#include <algorithm>

namespace orvanth
{
/** Above the knee the bus strength stretches the comb strings' held decay and lifts
    their level; the amount runs from 0 at the knee to 1 at full strength. */
constexpr float kStretchKnee = 0.6f;
constexpr float kStretchSpan = 0.4f;
/** String level lift per unit of stretch amount. */
constexpr float kStretchLevel = 0.93f;

inline float stringStretchAmount (float busStrength) noexcept
{
    return std::max (0.0f, (busStrength - kStretchKnee) / kStretchSpan);
}
} // namespace orvanth
