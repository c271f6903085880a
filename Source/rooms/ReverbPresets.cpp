/*
 * Holds the preset tables of the reverb. mapSize bends the size control into a scale,
 * buildTopology picks one of the graph's builders by number, and roomSetupForPreset derives each
 * room's shape, surface, dimensions, level and pan from its index and the room count.
 * configureRoomsForPreset writes those setups into rooms that already exist. It must therefore run
 * after the topology is built, and its level and pan reach the output only at the graph's next
 * rebuildNodes().
 */
#include "rooms/ReverbPresets.h"

#include "rooms/NetworkGraph.h"

#include <algorithm>

namespace Morrowhall
{
namespace
{
// Size curve: a steep stretch up to the knee, a gentler one above it.
constexpr float kSizeKnee = 0.7f;
constexpr float kCurveAtKnee = 0.65f;
constexpr float kSizeSpan = 2.5f;
constexpr float kSmallestSize = 0.5f;

// Surface indices and shapes the presets use.
constexpr int kConcrete = 0;
constexpr int kGlass = 3;
constexpr int kCarpetThick = 5;
constexpr int kHeavyCurtain = 6;
constexpr int kWoodDiffuser = 8;
constexpr int kMetal = 10;
constexpr int kStone = 11;
constexpr int kPlaster = 13;

RoomSetup uniform (int shape, int material, float width, float height, float depth, float level, float pan) noexcept
{
    RoomSetup s;
    s.shape = shape;
    s.materials.fill (material);
    s.width = width;
    s.height = height;
    s.depth = depth;
    s.level = level;
    s.pan = pan;
    return s;
}
} // namespace

// The curve is piecewise linear through three points: setting 0 gives 0.5, 0.7 gives 0.65 * 2.5 +
// 0.5 = 2.125, and 1 gives 3.0.
float mapSize (float setting) noexcept
{
    const float m = setting <= kSizeKnee
                        ? setting / kSizeKnee * kCurveAtKnee
                        : kCurveAtKnee + (setting - kSizeKnee) / (1.0f - kSizeKnee) * (1.0f - kCurveAtKnee);
    return m * kSizeSpan + kSmallestSize;
}

// Any topology value that is not Tree, Ring or Star builds a chain.
void buildTopology (NetworkGraph& graph, int topology, int roomCount)
{
    switch (topology)
    {
        case Tree:
            graph.buildTree (roomCount);
            break;
        case Ring:
            graph.buildRing (roomCount);
            break;
        case Star:
            graph.buildStar (roomCount);
            break;
        default:
            graph.buildChain (roomCount);
            break;
    }
}

RoomSetup roomSetupForPreset (int preset, int index, int roomCount) noexcept
{
    const auto i = static_cast<float> (index);
    const bool odd = (index % 2) != 0;
    // Worked example for roomCount 6, where G = 5 and S = 3. A linear pan i / G - 0.5 runs from
    // -0.5 at room 0 to 0.5 at room 5. In an alternating pan J * 0.7 * K / S, room 0 has K = 0 and
    // sits centred. Rooms 3 and 4 share K = 2 and land at +0.467 and -0.467. Room 5 reaches +0.7.
    const auto G = static_cast<float> (std::max (roomCount - 1, 1)); // spread of a linear pan
    const auto S = static_cast<float> (std::max (roomCount / 2, 1)); // pairs of an alternating pan
    const auto K = static_cast<float> ((index + 1) / 2);             // which pair this room is in
    const float J = odd ? 1.0f : -1.0f;                              // which side of the pair

    switch (preset)
    {
        case 0:
        {
            const float W = 2.0f * i + 6.0f;
            return uniform (RoomShape::Vault, kStone, W, 1.4f * W, 0.8f * W, 1.0f, i / G - 0.5f);
        }
        case 1:
        {
            const float W = 1.5f * i + 4.0f;
            return uniform (RoomShape::Vault, odd ? kPlaster : kGlass, W, 1.2f * W, 0.6f * W, 0.9f,
                            0.8f * i / G - 0.4f);
        }
        case 2:
            return uniform (RoomShape::Box, odd ? kHeavyCurtain : kConcrete, 15.0f, 20.0f, 10.0f, 0.7f,
                            J * 0.7f * K / S);
        case 3:
            // Each step in index widens the room by 0.4 m and lowers it by 0.35 m. With at most
            // eight rooms the lowest height is 3 - 0.35 * 7 = 0.55 m.
            return uniform (RoomShape::Box, kMetal, 0.4f * i + 2.0f, 3.0f - 0.35f * i, 0.05f, 1.0f, 0.5f);
        case 4:
        {
            const float a = i + 3.0f;
            return uniform (RoomShape::RampedVault, kPlaster, a, 1.5f * a, 0.5f * a, 0.8f, odd ? 0.5f : -0.5f);
        }
        case 5:
        {
            // The surface cycles with index % 3: rooms 0, 3 and 6 share plaster.
            constexpr std::array<int, 3> kCycle{kPlaster, kWoodDiffuser, kStone};
            const float W = 2.5f * i + 5.0f;
            return uniform (RoomShape::Vault, kCycle[static_cast<std::size_t> (index % 3)], W, 1.1f * W, 0.7f * W, 0.8f,
                            J * 0.8f * K / S);
        }
        case 6:
        {
            const float W = 0.3f * i + 1.8f;
            // Carpet goes only to rooms 1, 4 and 7; the rest get the wood diffuser.
            return uniform (RoomShape::RampedVault, index % 3 == 1 ? kCarpetThick : kWoodDiffuser, W, 0.9f * W,
                            0.7f * W, 1.0f, 0.6f * i / G - 0.3f);
        }
        case 7:
        {
            const float W = 1.5f * i + 4.0f;
            return uniform (RoomShape::Prism, kGlass, W, W, 0.8f * W, 0.9f, 1.2f * i / G - 0.6f);
        }
        case 8:
        {
            const float a = i + 3.0f;
            return uniform (RoomShape::LShape, odd ? kMetal : kStone, a, 1.2f * a, 0.6f * a, 0.9f, i / G - 0.5f);
        }
        case 9:
        {
            const float W = 3.0f * i + 8.0f;
            return uniform (RoomShape::Trapezoid, odd ? kCarpetThick : kHeavyCurtain, W, 1.5f * W, 0.5f * W, 0.8f,
                            0.8f * i / G - 0.4f);
        }
        case 10:
        {
            constexpr std::array<int, 3> kCycle{kConcrete, kGlass, kStone};
            // Odd rooms are L-shaped and pushed right, even rooms are boxes pushed left, and the
            // depth stays 2.8 m whatever the index.
            return uniform (odd ? RoomShape::LShape : RoomShape::Box, kCycle[static_cast<std::size_t> (index % 3)],
                            i + 2.0f, 1.5f * i + 2.5f, 2.8f, 1.0f, odd ? 0.7f : -0.7f);
        }
        default:
            // Presets outside 0 to 10 give a default-constructed setup.
            return {};
    }
}

void configureRoomsForPreset (NetworkGraph& graph, int preset) noexcept
{
    // Presets out of range leave every room unchanged.
    if (preset < 0 || preset >= kNumReverbPresets)
        return;

    const auto n = static_cast<int> (graph.getNumRooms());
    for (int i = 0; i < n; ++i)
    {
        // The room is looked up by id i, which matches creation order only when ids were restarted
        // at 0 before building. A missing id is skipped.
        Room* room = graph.findRoom (i);
        if (room == nullptr)
            continue;

        const auto setup = roomSetupForPreset (preset, i, n);
        auto& g = room->geometry;
        g.shape = setup.shape;
        g.materials = setup.materials;
        g.width = setup.width;
        g.height = setup.height;
        g.depth = setup.depth;
        // The geometry is recalculated once all its fields are set, and only then applied to the
        // room's network.
        g.recalculate();
        room->applyToNetwork();
        // Level and pan are only stored here; the rooms are panned into the output from these
        // values at the next rebuildNodes().
        room->level = setup.level;
        room->pan = setup.pan;
    }
}
} // namespace Morrowhall
