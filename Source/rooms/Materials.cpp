/*
 * Maps a surface index to one of the fifteen shared material tables with a switch, returning a
 * reference to that constant rather than a copy.
 */
#include "rooms/Materials.h"

namespace Morrowhall::Materials
{
const MaterialCoefficients& fromIndex (int surfaceIndex) noexcept
{
    switch (surfaceIndex)
    {
        case 1:
            return Brick;
        case 2:
            return Drywall;
        case 3:
            return Glass;
        case 4:
            return WoodPanel;
        case 5:
            return CarpetThick;
        case 6:
            return HeavyCurtain;
        case 7:
            return AcousticFoam;
        case 8:
            return WoodDiffuser;
        case 9:
            return CeilingTiles;
        case 10:
            return Metal;
        case 11:
            return Stone;
        case 12:
            return Tile;
        case 13:
            return Plaster;
        case 14:
            return Water;
        // Concrete is index 0 in the header's table, so index 0 and every out-of-range index,
        // negative ones included, land here.
        default:
            return Concrete;
    }
}
} // namespace Morrowhall::Materials
