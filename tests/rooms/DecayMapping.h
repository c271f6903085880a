#pragma once

#include <algorithm>
#include <cmath>

namespace roomstest
{
/** The room size knob (0 to 1) onto the rooms' scale (0.5 to 3), as written for the instrument. */
inline double writtenRoomScale (double size)
{
    const double m = size <= 0.7 ? size / 0.7 * 0.65 : 0.65 + (size - 0.7) / 0.3 * 0.35;
    return m * 2.5 + 0.5;
}

/** The decay mapping as written for the instrument, computed here rather than read from the
    engine: each room network's loop gain (with the flow's bloom) and each pipe's two gains,
    both shrunk in small rooms. */
struct WrittenDecay
{
    double networkFeedback;
    double pipeGain;
};

inline WrittenDecay writtenDecay (double size, double decay, double flow)
{
    const double a = std::pow (decay, 4.0);
    double fb = 0.5 + 0.4995 * a;
    double cg = 0.6 + 0.395 * a;
    const double s = writtenRoomScale (size);
    if (s < 1.5)
    {
        const double t = std::clamp ((s - 0.25) / 1.25, 0.0, 1.0);
        fb *= 0.85 + 0.15 * t;
        cg *= 0.85 + 0.15 * t;
    }
    return {std::clamp (std::clamp (fb, 0.1, 1.5) * (1.0 + 0.35 * flow), 0.3, 0.99999), std::clamp (cg, 0.0, 1.0)};
}
} // namespace roomstest
