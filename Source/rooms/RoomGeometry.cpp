/*
 * Derives a room's characteristic path lengths and surface area from its shape and dimensions.
 * recalculate multiplies width, height, depth and the wing sizes by scale, then fills pathLengths,
 * numPaths and surfaceArea with one formula per shape. Any shape number outside the enum takes the
 * box formula.
 */
#include "rooms/RoomGeometry.h"

#include <cmath>

namespace Morrowhall
{
namespace
{
float hypot2 (float a, float b) noexcept { return std::sqrt (a * a + b * b); }
float hypot3 (float a, float b, float c) noexcept { return std::sqrt (a * a + b * b + c * c); }

// Vault arch lengths use this value for pi, which keeps the last arch a hair above half.
constexpr float kVaultPi = 3.14159f;
} // namespace

void RoomGeometry::recalculate() noexcept
{
    const float W = width * scale;
    const float H = height * scale;
    const float D = depth * scale;
    auto& P = pathLengths;

    // Every shape but the prism fills all eight paths; the prism lowers this to six after filling.
    numPaths = kMaxPaths;

    switch (static_cast<unsigned int> (shape))
    {
        case RoomShape::Prism:
        {
            const float slope = hypot2 (W / 2.0f, H);
            const float C = 2.0f * hypot2 (W, H);
            // The last two entries are zeroed and lie beyond numPaths, so readers that stop at
            // numPaths never see them.
            P = {2.0f * H, 2.0f * slope, 2.0f * D, 0.618f * C, 0.786f * C, 1.272f * C, 0.0f, 0.0f};
            numPaths = 6;
            surfaceArea = W * H + W * D + 2.0f * slope * D;
            break;
        }

        case RoomShape::Trapezoid:
        {
            const float F = taper * W;
            for (std::size_t k = 0; k < kMaxPaths; ++k)
            {
                // t runs from 0 to 1 over the paths, blending the near width W into the far width
                // F. With the defaults W 3, H 4 and taper 1, path 0 is 2 * (1.5 + 4) = 11 and path
                // 7 is 2 * (2.4 + 6) = 16.8.
                const float t = static_cast<float> (k) / 7.0f;
                P[k] = 2.0f * ((W * (1.0f - t) + F * t) * (0.5f + 0.3f * t) + H * (1.0f + 0.5f * t));
            }
            surfaceArea = 2.0f * ((W + F) / 2.0f) * H + W * D + F * D + 2.0f * D * hypot2 (H, (W - F) / 2.0f);
            break;
        }

        case RoomShape::Vault:
        case RoomShape::RampedVault:
        {
            const float E = hypot2 (W, H);
            for (std::size_t k = 0; k < kMaxPaths; ++k)
            {
                const float kf = static_cast<float> (k);
                // The ramped arch factor grows from 0.36 at k 0 to 1.2 at k 7, each times 2E.
                const float arch = shape == RoomShape::Vault
                                       ? (0.5f + 0.24f * std::sin (kf * kVaultPi / 7.0f)) * 2.0f * E
                                       : (0.3f + 0.1f * kf) * 1.2f * 2.0f * E;
                // The depth share under the root grows from 0.5 to 1 of (2D) squared across the
                // eight paths.
                P[k] = std::sqrt (arch * arch + 4.0f * D * D * (0.5f + kf / 14.0f));
            }
            surfaceArea = 2.0f * W * H + 2.0f * (W + H) * D * (1.0f + 0.2f * dome);
            break;
        }

        case RoomShape::LShape:
        {
            // Wing sizes are scaled like the main dimensions, so the whole L keeps its
            // proportions.
            const float Ww = wingWidth * scale;
            const float Wd = wingDepth * scale;
            P = {2.0f * W,
                 2.0f * H,
                 2.0f * Ww,
                 2.0f * Wd,
                 2.0f * hypot2 (W, H),
                 2.0f * hypot2 (Ww, Wd),
                 2.0f * hypot2 (W + Ww, H),
                 2.0f * D};
            surfaceArea = 2.0f * (W * H + Ww * Wd) + 2.0f * (W + H + Ww + Wd) * D;
            break;
        }

        case RoomShape::Niche:
        {
            const float r = 0.5f * niche * W;
            const float o = 0.3f * niche * H;
            P = {2.0f * W,
                 2.0f * H,
                 2.0f * D,
                 2.0f * hypot2 (W, H),
                 2.0f * r,
                 2.0f * o,
                 2.0f * (H / 2.0f + o),
                 2.0f * hypot2 (r, o)};
            surfaceArea = 2.0f * W * H + 2.0f * (W + H) * D + 2.0f * (r + o) * 0.8f * D + r * o;
            break;
        }

        case RoomShape::Box:
        default:
            // With the defaults W 3, H 4 and D 2.5, the first four paths are 6, 8, 5 and 10, and
            // the area below is 2 * (12 + 7.5 + 10) = 59.
            P = {2.0f * W,
                 2.0f * H,
                 2.0f * D,
                 2.0f * hypot2 (W, H),
                 2.0f * hypot2 (W, D),
                 2.0f * hypot2 (H, D),
                 2.0f * hypot3 (W, H, D),
                 4.0f * H};
            surfaceArea = 2.0f * (W * H + W * D + H * D);
            break;
    }
}
} // namespace Morrowhall
