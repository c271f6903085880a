#pragma once

#include <array>
#include <string>

namespace Morrowhall
{
/** Energy absorption of one surface material at six octave bands. */
struct MaterialCoefficients
{
    static constexpr int kNumBands = 6;

    /** Fraction of the incident energy absorbed (0 to 1) at 125, 250, 500, 1000, 2000 and 4000 Hz. */
    std::array<float, kNumBands> absorption{};
    std::string name;
};

/** The fifteen surface materials, addressed by a surface index (the comment before each). */
namespace Materials
{
/*  0 */ inline const MaterialCoefficients Concrete{{0.01f, 0.01f, 0.02f, 0.02f, 0.02f, 0.03f}, "Concrete"};
/*  1 */ inline const MaterialCoefficients Brick{{0.03f, 0.03f, 0.03f, 0.04f, 0.05f, 0.07f}, "Brick"};
/*  2 */ inline const MaterialCoefficients Drywall{{0.29f, 0.10f, 0.06f, 0.05f, 0.04f, 0.04f}, "Drywall"};
/*  3 */ inline const MaterialCoefficients Glass{{0.35f, 0.25f, 0.18f, 0.12f, 0.07f, 0.04f}, "Glass"};
/*  4 */ inline const MaterialCoefficients WoodPanel{{0.42f, 0.21f, 0.10f, 0.08f, 0.06f, 0.06f}, "Wood Panel"};
/*  5 */ inline const MaterialCoefficients CarpetThick{{0.02f, 0.06f, 0.14f, 0.37f, 0.60f, 0.65f}, "Thick Carpet"};
/*  6 */ inline const MaterialCoefficients HeavyCurtain{{0.07f, 0.31f, 0.49f, 0.75f, 0.70f, 0.60f}, "Heavy Curtain"};
/*  7 */ inline const MaterialCoefficients AcousticFoam{{0.08f, 0.25f, 0.65f, 0.90f, 0.95f, 0.90f}, "Acoustic Foam"};
/*  8 */ inline const MaterialCoefficients WoodDiffuser{{0.15f, 0.20f, 0.15f, 0.10f, 0.10f, 0.08f}, "Wood Diffuser"};
/*  9 */ inline const MaterialCoefficients CeilingTiles{{0.50f, 0.70f, 0.60f, 0.70f, 0.70f, 0.50f}, "Ceiling Tiles"};
/* 10 */ inline const MaterialCoefficients Metal{{0.04f, 0.04f, 0.03f, 0.03f, 0.03f, 0.03f}, "Metal"};
/* 11 */ inline const MaterialCoefficients Stone{{0.02f, 0.02f, 0.03f, 0.03f, 0.04f, 0.05f}, "Stone"};
/* 12 */ inline const MaterialCoefficients Tile{{0.01f, 0.01f, 0.02f, 0.02f, 0.02f, 0.03f}, "Tile"};
/* 13 */ inline const MaterialCoefficients Plaster{{0.04f, 0.05f, 0.06f, 0.08f, 0.04f, 0.06f}, "Plaster"};
/* 14 */ inline const MaterialCoefficients Water{{0.01f, 0.01f, 0.01f, 0.02f, 0.02f, 0.03f}, "Water"};

/** The material of a surface index; any index outside 1 to 14 gives Concrete. */
const MaterialCoefficients& fromIndex (int surfaceIndex) noexcept;
} // namespace Materials
} // namespace Morrowhall
