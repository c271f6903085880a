#pragma once

#include <array>
#include <cstddef>

namespace Morrowhall
{
/** Room shapes; RoomGeometry::shape stores the number, any other number acts as Box. */
enum RoomShape : int
{
    Box = 0,
    Prism = 1,       // gabled: triangular section (base width, height height) extruded along depth
    Trapezoid = 2,   // section widening from width to taper * width
    Vault = 3,       // arch lengths rising and falling along the room
    RampedVault = 4, // arch lengths growing from one end to the other
    LShape = 5,      // box plus a second wing
    Niche = 6        // box with a recess
};

/** Shape, dimensions and surfaces of one simulated room, and the characteristic path lengths
    and surface area derived from them by recalculate(). Set the inputs, then call recalculate(). */
struct RoomGeometry
{
    static constexpr std::size_t kMaxPaths = 8;
    static constexpr int kNumSurfaces = 6;

    int shape = RoomShape::Box;
    float width = 3.0f;     // metres before scaling
    float height = 4.0f;    // metres before scaling
    float depth = 2.5f;     // metres before scaling
    float roofAngle = 0.0f; // degrees; only the prism's scattering reads it
    float taper = 1.0f;     // far width / near width (trapezoid)
    float dome = 0.0f;      // vault rise factor (vaults)
    float niche = 0.5f;     // recess size factor (niche)
    float wingWidth = 2.0f; // metres before scaling (L shape)
    float wingDepth = 2.0f; // metres before scaling (L shape)

    /** Surface indices (Materials::fromIndex): 0-1 width x height faces, 2-3 width x depth faces,
        4-5 height x depth faces. */
    std::array<int, kNumSurfaces> materials{0, 13, 2, 2, 2, 2};

    /** Multiplies every length (not the ratios or the angle). */
    float scale = 1.0f;

    // Results of recalculate()
    std::array<float, kMaxPaths> pathLengths{}; // metres
    std::size_t numPaths = kMaxPaths;           // 6 for a prism, otherwise 8
    float surfaceArea = 0.0f;                   // square metres

    void recalculate() noexcept;
};
} // namespace Morrowhall
