/*
 * Checks that Materials::fromIndex maps each index from 0 to 14 to its own coefficient object,
 * with the expected name and six absorption values, and that any index outside that range falls
 * back to Concrete. The kRows table drives the first test, and the second probes both ends of the
 * range. The third makes sure Tile is a separate object even though its values match Concrete's.
 */
#include "rooms/Materials.h"

#include <gtest/gtest.h>

using namespace Morrowhall;

namespace
{
struct MaterialRow
{
    int index;
    const MaterialCoefficients* object;
    const char* name;
    std::array<float, 6> absorption;
};

const MaterialRow kRows[] = {
    {0, &Materials::Concrete, "Concrete", {0.01f, 0.01f, 0.02f, 0.02f, 0.02f, 0.03f}},
    {1, &Materials::Brick, "Brick", {0.03f, 0.03f, 0.03f, 0.04f, 0.05f, 0.07f}},
    {2, &Materials::Drywall, "Drywall", {0.29f, 0.10f, 0.06f, 0.05f, 0.04f, 0.04f}},
    {3, &Materials::Glass, "Glass", {0.35f, 0.25f, 0.18f, 0.12f, 0.07f, 0.04f}},
    {4, &Materials::WoodPanel, "Wood Panel", {0.42f, 0.21f, 0.10f, 0.08f, 0.06f, 0.06f}},
    {5, &Materials::CarpetThick, "Thick Carpet", {0.02f, 0.06f, 0.14f, 0.37f, 0.60f, 0.65f}},
    {6, &Materials::HeavyCurtain, "Heavy Curtain", {0.07f, 0.31f, 0.49f, 0.75f, 0.70f, 0.60f}},
    {7, &Materials::AcousticFoam, "Acoustic Foam", {0.08f, 0.25f, 0.65f, 0.90f, 0.95f, 0.90f}},
    {8, &Materials::WoodDiffuser, "Wood Diffuser", {0.15f, 0.20f, 0.15f, 0.10f, 0.10f, 0.08f}},
    {9, &Materials::CeilingTiles, "Ceiling Tiles", {0.50f, 0.70f, 0.60f, 0.70f, 0.70f, 0.50f}},
    {10, &Materials::Metal, "Metal", {0.04f, 0.04f, 0.03f, 0.03f, 0.03f, 0.03f}},
    {11, &Materials::Stone, "Stone", {0.02f, 0.02f, 0.03f, 0.03f, 0.04f, 0.05f}},
    {12, &Materials::Tile, "Tile", {0.01f, 0.01f, 0.02f, 0.02f, 0.02f, 0.03f}},
    {13, &Materials::Plaster, "Plaster", {0.04f, 0.05f, 0.06f, 0.08f, 0.04f, 0.06f}},
    {14, &Materials::Water, "Water", {0.01f, 0.01f, 0.01f, 0.02f, 0.02f, 0.03f}},
};
} // namespace

TEST (Materials, EveryIndexSelectsItsRow)
{
    for (const auto& row : kRows)
    {
        SCOPED_TRACE (row.name);
        const auto& m = Materials::fromIndex (row.index);
        // Compares addresses, so fromIndex must return a reference to the shared object, not a
        // copy.
        EXPECT_EQ (&m, row.object);
        EXPECT_EQ (m.name, row.name);
        // Exact float equality: the stored values must equal these literals bit for bit.
        for (std::size_t b = 0; b < 6; ++b)
            EXPECT_EQ (m.absorption[b], row.absorption[b]) << "band " << b;
    }
}

TEST (Materials, IndicesOutsideTheTableGiveConcrete)
{
    // 0 is listed because Concrete is also row 0, and 15 is the first index past the table.
    for (int index : {0, -1, -1000, 15, 16, 1 << 30})
        EXPECT_EQ (&Materials::fromIndex (index), &Materials::Concrete) << index;
}

TEST (Materials, TileIsItsOwnObjectWithConcretesValues)
{
    const auto& tile = Materials::fromIndex (12);
    // The address is the only thing that tells Tile apart from a fallback to Concrete, since the
    // absorption arrays compared below are identical.
    EXPECT_NE (&tile, &Materials::Concrete);
    EXPECT_EQ (tile.name, "Tile");
    EXPECT_EQ (tile.absorption, Materials::Concrete.absorption);
}
