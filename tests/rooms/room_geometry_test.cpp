/*
 * Checks the room shapes' derived path lengths and surface area against hand-worked values and
 * against rules that must hold across shapes. Each test fills a RoomGeometry's public fields and
 * then calls recalculate, which fills numPaths, pathLengths and surfaceArea; the checks read only
 * those outputs. The cases cover fixed worked shapes, the trapezoid and vault formulas, uniform
 * scaling, and shape numbers outside the known range.
 */
#include "rooms/RoomGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Morrowhall;

namespace
{
// Gives fixed dimensions to any shape and sets every shape-specific field, so one helper serves
// all shapes; scale and materials keep their constructed values.
RoomGeometry shaped (int shape)
{
    RoomGeometry g;
    g.shape = shape;
    g.width = 5.0f;
    g.height = 3.5f;
    g.depth = 7.0f;
    g.roofAngle = 30.0f;
    g.taper = 0.6f;
    g.dome = 0.8f;
    g.niche = 0.7f;
    g.wingWidth = 2.5f;
    g.wingDepth = 3.0f;
    g.recalculate();
    return g;
}

// One hand-worked shape: the expected eight path slots, how many of them are used, and the area;
// the trailing fields keep their defaults for shapes that ignore them.
struct WorkedCase
{
    const char* name;
    int shape;
    float width, height, depth;
    std::array<float, 8> paths;
    std::size_t numPaths;
    float area;
    float dome = 0.0f, niche = 0.5f, wingWidth = 2.0f, wingDepth = 2.0f;
};

// Worked by hand from the shape formulas.
const WorkedCase kWorkedCases[] = {
    {"initial box",
     RoomShape::Box,
     3.0f,
     4.0f,
     2.5f,
     {6.0f, 8.0f, 5.0f, 10.0f, 7.8102f, 9.4340f, 11.1803f, 16.0f},
     8,
     59.0f},
    {"prism",
     RoomShape::Prism,
     4.0f,
     3.0f,
     5.0f,
     {6.0f, 7.2111f, 10.0f, 6.18f, 7.86f, 12.72f, 0.0f, 0.0f},
     6,
     68.0555f},
    {"vault",
     RoomShape::Vault,
     5.0f,
     3.5f,
     7.0f,
     {11.6297f, 12.8989f, 14.0162f, 14.8415f, 15.3059f, 15.4420f, 15.3747f, 15.2725f},
     8,
     173.04f,
     0.8f},
    {"ramped vault",
     RoomShape::RampedVault,
     5.0f,
     3.5f,
     7.0f,
     {10.8310f, 12.0967f, 13.4030f, 14.7391f, 16.0977f, 17.4734f, 18.8625f, 20.2623f},
     8,
     173.04f,
     0.8f},
    {"L",
     RoomShape::LShape,
     5.0f,
     3.5f,
     7.0f,
     {10.0f, 7.0f, 5.0f, 6.0f, 12.2066f, 7.8102f, 16.5529f, 14.0f},
     8,
     246.0f,
     0.0f,
     0.5f,
     2.5f,
     3.0f},
    {"niche",
     RoomShape::Niche,
     5.0f,
     3.5f,
     7.0f,
     {10.0f, 7.0f, 14.0f, 12.2066f, 3.5f, 1.47f, 4.97f, 3.7962f},
     8,
     183.1182f,
     0.0f,
     0.7f},
};
} // namespace

TEST (RoomGeometry, WorkedCases)
{
    for (const auto& c : kWorkedCases)
    {
        SCOPED_TRACE (c.name);
        RoomGeometry g;
        g.shape = c.shape;
        g.width = c.width;
        g.height = c.height;
        g.depth = c.depth;
        g.dome = c.dome;
        g.niche = c.niche;
        g.wingWidth = c.wingWidth;
        g.wingDepth = c.wingDepth;
        g.recalculate();
        EXPECT_EQ (g.numPaths, c.numPaths);
        // All eight slots are compared, so slots past numPaths must read zero, as the prism case's
        // last two do.
        for (std::size_t k = 0; k < 8; ++k)
            EXPECT_NEAR (g.pathLengths[k], c.paths[k], 2.0e-4f) << "path " << k;
        EXPECT_NEAR (g.surfaceArea, c.area, 1.0e-3f);
    }
}

TEST (RoomGeometry, ConstructedValuesNeedOnlyRecalculate)
{
    RoomGeometry g;
    EXPECT_EQ (g.materials, (std::array<int, 6>{0, 13, 2, 2, 2, 2}));
    g.recalculate();
    // The constructed geometry gives the same 59 as the initial box case, which equals 2·(3·4 +
    // 3·2.5 + 4·2.5).
    EXPECT_NEAR (g.surfaceArea, 59.0f, 1.0e-4f);
}

TEST (RoomGeometry, TrapezoidEndsAndUntaperedArea)
{
    auto g = shaped (RoomShape::Trapezoid);
    const float W = 5.0f, H = 3.5f, F = 0.6f * W;
    // With W = 5 and H = 3.5 the first path is 2·(2.5 + 3.5) = 12; the last uses F = 0.6·5 = 3,
    // giving 2·(2.4 + 5.25) = 15.3.
    EXPECT_NEAR (g.pathLengths[0], 2.0f * (0.5f * W + H), 1.0e-4f);
    EXPECT_NEAR (g.pathLengths[7], 2.0f * (0.8f * F + 1.5f * H), 1.0e-4f);

    // A taper of 1 gives the box's area but still its own paths, so the two shapes stay distinct.
    g.taper = 1.0f;
    g.recalculate();
    auto box = shaped (RoomShape::Box);
    EXPECT_NEAR (g.surfaceArea, box.surfaceArea, 1.0e-3f);
    EXPECT_NE (g.pathLengths, box.pathLengths);
}

TEST (RoomGeometry, VaultArchesRiseAndFallRampedVaultGrows)
{
    const auto vault = shaped (RoomShape::Vault);
    const auto ramped = shaped (RoomShape::RampedVault);
    EXPECT_EQ (vault.numPaths, 8u);
    // The sine profile peaks mid-room; the ramp grows from end to end.
    EXPECT_GT (vault.pathLengths[3], vault.pathLengths[0]);
    for (std::size_t k = 1; k < 8; ++k)
        EXPECT_GT (ramped.pathLengths[k], ramped.pathLengths[k - 1]) << k;

    const float E = std::sqrt (5.0f * 5.0f + 3.5f * 3.5f), D = 7.0f;
    // E = sqrt(5² + 3.5²), about 6.103, so the first path is sqrt(37.25 + 98) = 11.6297, as in the
    // vault worked case; the area is 35 + 138.04 = 173.04.
    EXPECT_NEAR (vault.pathLengths[0], std::sqrt (E * E + 2.0f * D * D), 1.0e-4f);
    EXPECT_NEAR (vault.surfaceArea, 2.0f * 5.0f * 3.5f + 2.0f * 8.5f * D * 1.16f, 1.0e-3f);
}

TEST (RoomGeometry, ScaleTwoDoublesPathsAndQuadruplesAreaForEveryShape)
{
    // Shapes 0 to 6 are looped over here, and 7 is treated as out of range below. Each tolerance
    // is relative, one part in 100000 of the unit value.
    for (int shape = 0; shape <= 6; ++shape)
    {
        SCOPED_TRACE (shape);
        const auto unit = shaped (shape);
        auto doubled = unit;
        doubled.scale = 2.0f;
        doubled.recalculate();

        EXPECT_EQ (doubled.numPaths, unit.numPaths);
        for (std::size_t k = 0; k < 8; ++k)
            EXPECT_NEAR (doubled.pathLengths[k], 2.0f * unit.pathLengths[k], 1.0e-5f * unit.pathLengths[k]) << k;
        EXPECT_NEAR (doubled.surfaceArea, 4.0f * unit.surfaceArea, 1.0e-5f * unit.surfaceArea);
        EXPECT_GT (unit.surfaceArea, 0.0f);
    }
}

TEST (RoomGeometry, OutOfRangeShapesActAsABox)
{
    const auto box = shaped (RoomShape::Box);
    // Equality is exact: any shape number outside 0 to 6, negative or huge, must give the box's
    // paths and area unchanged.
    for (int shape : {7, -1, 100, -100000})
    {
        SCOPED_TRACE (shape);
        const auto g = shaped (shape);
        EXPECT_EQ (g.numPaths, 8u);
        EXPECT_EQ (g.pathLengths, box.pathLengths);
        EXPECT_EQ (g.surfaceArea, box.surfaceArea);
    }
}
