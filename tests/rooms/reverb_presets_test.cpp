/*
 * Checks the reverb preset builder against an independent restatement of its table (kRows), its
 * pipe lengths (pipeLength), its room setups (setupOf) and its size curve (sizeCurve). Most tests
 * build an engine per preset through roomstest::makeEngine and compare the resulting NetworkGraph
 * with these helpers. TableRowsAndRoomCounts instead calls buildTopology on a bare graph prepared
 * at 44.1 kHz, to pin room counts, the fallback for unknown topologies and each preset's
 * modulation and diffusion columns. Any change to the presets must be made in both places, or
 * these tests fail.
 */
#include "rooms/ReverbPresets.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Morrowhall;

namespace
{
// The eleven presets as the reverb is defined: topology and room count, then the modulation
// depth, modulation rate (Hz) and diffusion columns.
struct PresetRow
{
    // topology holds one of the Tree, Ring, Star or Chain values; rooms is the room count the
    // engine is expected to build for the preset.
    int topology, rooms;
    float modDepth, modRate, diffusion;
};
// Indexed by preset number, one row per preset. Every column is compared field by field with
// kReverbPresets.
const PresetRow kRows[] = {
    {Tree, 4, 0.12f, 0.25f, 0.70f},  {Ring, 4, 0.20f, 0.35f, 0.70f},  {Star, 5, 0.30f, 0.12f, 0.90f},
    {Chain, 2, 0.08f, 0.45f, 0.55f}, {Ring, 3, 0.35f, 0.70f, 0.45f},  {Star, 6, 0.45f, 0.18f, 0.92f},
    {Chain, 3, 0.10f, 0.40f, 0.35f}, {Tree, 5, 0.25f, 0.50f, 0.75f},  {Ring, 4, 0.60f, 1.20f, 0.65f},
    {Chain, 4, 0.12f, 0.08f, 0.85f}, {Chain, 3, 0.05f, 0.60f, 0.30f},
};

/** Pipe j's length by topology: a j + b metres, limited to 0.1 .. 600. */
float pipeLength (int topology, int j)
{
    // Both arrays are indexed by the topology value, so this only serves topologies 0 to 3. With
    // a[0] and b[0], pipe 1 is 4 · 1 + 5 = 9 m, the length expected below for an unknown
    // topology's chain.
    const float a[] = {4.0f, 3.5f, 3.0f, 5.0f}, b[] = {5.0f, 4.0f, 5.0f, 3.0f};
    // The longest preset has at most 5 pipes, so the largest length here is about 30 m and the
    // clamp does not bite for any preset.
    return std::clamp (a[topology] * (float) j + b[topology], 0.1f, 600.0f);
}

// Surface material numbers.
namespace surface
{
// Each value is compared with every entry of a room geometry's materials.
constexpr int Concrete = 0, Glass = 3, CarpetThick = 5, HeavyCurtain = 6, WoodDiffuser = 8, Metal = 10, Stone = 11,
              Plaster = 13;
}

/** Room i of n in preset p: shape, one material for all six faces, width, height and depth in
    metres before scaling, level and pan. */
struct Setup
{
    // width, height and depth are the unscaled dimensions; the engine's size scale is checked
    // separately through geometry.scale.
    int shape, material;
    float width, height, depth, level, pan;
};
Setup setupOf (int p, int i, int n)
{
    const float fi = (float) i;
    // g and s keep the pan divisors at 1 or more. k pairs rooms by integer division (rooms 1 and 2
    // give 1, rooms 3 and 4 give 2), and j alternates their sides. For preset 2 with 5 rooms (s =
    // 2), the pans are 0.35, -0.35, 0.7 and -0.7 for rooms 1 to 4.
    const float g = (float) std::max (n - 1, 1), s = (float) std::max (n / 2, 1), k = (float) ((i + 1) / 2);
    const bool odd = i % 2 == 1;
    const float j = odd ? 1.0f : -1.0f;
    switch (p)
    {
        case 0:
        {
            // Room 0 is 6 × 8.4 × 4.8 m; the pan spreads evenly from -0.5 at room 0 to 0.5 at the
            // last room.
            const float w = 2 * fi + 6;
            return {Vault, surface::Stone, w, 1.4f * w, 0.8f * w, 1.0f, fi / g - 0.5f};
        }
        case 1:
        {
            const float w = 1.5f * fi + 4;
            return {Vault, odd ? surface::Plaster : surface::Glass, w, 1.2f * w, 0.6f * w, 0.9f, 0.8f * fi / g - 0.4f};
        }
        case 2:
            return {Box, odd ? surface::HeavyCurtain : surface::Concrete, 15, 20, 10, 0.7f, j * 0.7f * k / s};
        case 3:
            // Height shrinks by 0.35 m per room while the depth stays at 0.05 m, and every room
            // pans to 0.5.
            return {Box, surface::Metal, 0.4f * fi + 2, 3 - 0.35f * fi, 0.05f, 1.0f, 0.5f};
        case 4:
        {
            const float w = fi + 3;
            return {RampedVault, surface::Plaster, w, 1.5f * w, 0.5f * w, 0.8f, odd ? 0.5f : -0.5f};
        }
        case 5:
        {
            const float w = 2.5f * fi + 5;
            const int m[] = {surface::Plaster, surface::WoodDiffuser, surface::Stone};
            return {Vault, m[i % 3], w, 1.1f * w, 0.7f * w, 0.8f, j * 0.8f * k / s};
        }
        case 6:
        {
            const float w = 0.3f * fi + 1.8f;
            return {RampedVault,
                    i % 3 == 1 ? surface::CarpetThick : surface::WoodDiffuser,
                    w,
                    0.9f * w,
                    0.7f * w,
                    1.0f,
                    0.6f * fi / g - 0.3f};
        }
        case 7:
        {
            const float w = 1.5f * fi + 4;
            return {Prism, surface::Glass, w, w, 0.8f * w, 0.9f, 1.2f * fi / g - 0.6f};
        }
        case 8:
        {
            const float w = fi + 3;
            return {LShape, odd ? surface::Metal : surface::Stone, w, 1.2f * w, 0.6f * w, 0.9f, fi / g - 0.5f};
        }
        case 9:
        {
            const float w = 3 * fi + 8;
            return {
                Trapezoid,           odd ? surface::CarpetThick : surface::HeavyCurtain, w, 1.5f * w, 0.5f * w, 0.8f,
                0.8f * fi / g - 0.4f};
        }
        // This branch covers preset 10, and any other preset number that falls through the cases
        // above.
        default:
        {
            const int m[] = {surface::Concrete, surface::Glass, surface::Stone};
            return {odd ? LShape : Box, m[i % 3], fi + 2, 1.5f * fi + 2.5f, 2.8f, 1.0f, odd ? 0.7f : -0.7f};
        }
    }
}

/** The room-size curve: settings 0 .. 0.7 .. 1 onto scales 0.5 .. 2.125 .. 3. */
float sizeCurve (float x)
{
    // Two straight pieces meet at setting 0.7. For example, 0.4 gives m = 0.4 / 0.7 · 0.65 ≈
    // 0.3714 and a scale of 1.428571, and 0.85 gives m = 0.825 and a scale of 2.5625.
    const float m = x <= 0.7f ? x / 0.7f * 0.65f : 0.65f + (x - 0.7f) / 0.3f * 0.35f;
    return m * 2.5f + 0.5f;
}
} // namespace

TEST (ReverbPresets, BuildConnectedGraphsOfTheirTopology)
{
    for (int preset = 0; preset < kNumReverbPresets; ++preset)
    {
        SCOPED_TRACE (testing::Message() << "preset " << preset);
        auto engine = roomstest::makeEngine (preset);
        const auto& graph = engine->getGraph();
        const auto rooms = graph.getNumRooms();
        ASSERT_GE (rooms, 2u);
        EXPECT_EQ (rooms, (std::size_t) kRows[preset].rooms);
        for (std::size_t i = 0; i < rooms; ++i)
            EXPECT_EQ (graph.getRoom (i).id, (int) i);

        // Every room is reached from the input room through the pipes, each pipe carries its
        // connection, and its delay is its length at 343 m/s.
        const bool ring = kRows[preset].topology == Ring;
        // A ring closes its loop, so it has as many pipes as rooms; the other topologies form a
        // tree with one pipe fewer.
        ASSERT_EQ (graph.getNumPipes(), ring ? rooms : rooms - 1);
        ASSERT_EQ (graph.getNumConnections(), graph.getNumPipes());
        std::vector<bool> reached (rooms, false);
        reached[0] = true;
        // Reachability follows pipes only from fromRoom to toRoom. Repeating the scan once per
        // room lets it cover the longest possible path, whatever the order of the pipes.
        for (std::size_t pass = 0; pass < rooms; ++pass)
            for (std::size_t j = 0; j < graph.getNumPipes(); ++j)
            {
                const auto& pipe = graph.getPipe (j);
                if (reached[(size_t) pipe.fromRoom])
                    reached[(size_t) pipe.toRoom] = true;
            }
        EXPECT_EQ (std::count (reached.begin(), reached.end(), true), (long) rooms);

        for (std::size_t j = 0; j < graph.getNumPipes(); ++j)
        {
            SCOPED_TRACE (testing::Message() << "pipe " << j);
            const auto& pipe = graph.getPipe (j);
            const auto& connection = graph.getConnection (j);
            EXPECT_EQ (pipe.id, (int) j);
            EXPECT_EQ (connection.pipeId, (int) j);
            EXPECT_EQ (connection.fromRoom, pipe.fromRoom);
            EXPECT_EQ (connection.toRoom, pipe.toRoom);
            EXPECT_NE (pipe.fromRoom, pipe.toRoom);
            const float length = pipeLength (kRows[preset].topology, (int) j);
            EXPECT_FLOAT_EQ (pipe.length, length);
            EXPECT_FLOAT_EQ (pipe.diameter, kRows[preset].topology == Star ? 0.5f : 0.6f);
            // The target delay is in samples, for example 5 m / 343 m/s · 44100 ≈ 642.86 samples.
            EXPECT_NEAR (pipe.getDelayLine().getTargetDelay(), length / 343.0f * 44100.0f, 0.01f);
        }

        // The input room runs first; without a ring, every room runs after the room feeding it.
        const auto& order = graph.getProcessingOrder();
        ASSERT_EQ (order.size(), rooms);
        EXPECT_EQ (order[0], 0);
        std::vector<int> sorted (order.begin(), order.end());
        std::sort (sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < rooms; ++i)
            EXPECT_EQ (sorted[i], (int) i);
        if (!ring)
            for (std::size_t j = 0; j < graph.getNumPipes(); ++j)
            {
                const auto& pipe = graph.getPipe (j);
                const auto from = std::find (order.begin(), order.end(), pipe.fromRoom);
                const auto to = std::find (order.begin(), order.end(), pipe.toRoom);
                // Comparing iterators compares positions within the processing order.
                EXPECT_LT (from, to) << "pipe " << j;
            }

        // Only room 0 takes the dry input.
        ASSERT_EQ (graph.getNumInputRooms(), 1u);
        EXPECT_EQ (graph.getInputRoom (0).id, 0);
    }
}

TEST (ReverbPresets, SetUpTheirRoomsFromTheirSetupsAtTheMappedSize)
{
    roomstest::ReverbSettings settings;
    // 0.7 is the knee of the size curve, so every geometry's scale should be 2.125.
    settings.roomSize = 0.7f;
    for (int preset = 0; preset < kNumReverbPresets; ++preset)
    {
        auto engine = roomstest::makeEngine (preset, settings);
        const auto& graph = engine->getGraph();
        const auto rooms = graph.getNumRooms();
        for (std::size_t i = 0; i < rooms; ++i)
        {
            SCOPED_TRACE (testing::Message() << "preset " << preset << ", room " << i);
            const Room& room = graph.getRoom (i);
            const auto setup = setupOf (preset, (int) i, (int) rooms);
            const auto& g = room.geometry;
            EXPECT_EQ (g.shape, setup.shape);
            for (int material : g.materials)
                EXPECT_EQ (material, setup.material);
            EXPECT_FLOAT_EQ (g.width, setup.width);
            EXPECT_FLOAT_EQ (g.height, setup.height);
            EXPECT_FLOAT_EQ (g.depth, setup.depth);
            // The dimensions stay unscaled; only scale carries the mapped size.
            EXPECT_FLOAT_EQ (g.scale, sizeCurve (settings.roomSize));

            // Physical rooms, placed in the stereo field, the input room centred at full level.
            EXPECT_GT (g.width, 0.0f);
            EXPECT_GT (g.height, 0.0f);
            EXPECT_GT (g.depth, 0.0f);
            EXPECT_GT (room.level, 0.0f);
            EXPECT_LE (room.level, 1.0f);
            EXPECT_LE (std::abs (room.pan), 1.0f);
            if (i == 0)
            {
                // Room 0 ignores its setup's level and pan: preset 2's setup says level 0.7, yet
                // the input room must be exactly 1 and centred.
                EXPECT_EQ (room.level, 1.0f);
                EXPECT_EQ (room.pan, 0.0f);
            }
            else
            {
                EXPECT_FLOAT_EQ (room.level, setup.level);
                EXPECT_NEAR (room.pan, setup.pan, 1.0e-6f);
            }

            // The network was reconfigured from the scaled geometry.
            EXPECT_EQ (room.network.getNumLines(), g.shape == Prism ? 6u : 8u);
            // recalculate on a copy derives the path lengths without touching the engine's room.
            // The expected delay is then clamped to between 10 samples and half a second.
            auto scaled = g;
            scaled.recalculate();
            EXPECT_NEAR (room.network.getLine (0).getTargetDelay(),
                         std::min (0.5f * 44100.0f, std::max (10.0f, scaled.pathLengths[0] / 343.0f * 44100.0f)),
                         0.01f);
        }
    }
}

TEST (ReverbPresets, TableRowsAndRoomCounts)
{
    // Room counts as built: the star and ring build at least 2 rooms, the tree at least 3.
    struct Case
    {
        int topology, requested;
        std::size_t rooms, pipes;
    };
    // Chain keeps any request, including 0 rooms. Tree raises 1 room to 3, and Ring and Star raise
    // it to 2, with the ring closing two pipes between them. Out-of-range topologies 7 and -1
    // build chain counts.
    const Case cases[] = {
        {Chain, 1, 1, 0}, {Chain, 0, 0, 0}, {Tree, 1, 3, 2}, {Tree, 7, 7, 6}, {Ring, 1, 2, 2},
        {Star, 1, 2, 1},  {Star, 8, 8, 7},  {7, 3, 3, 2},    {-1, 4, 4, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "topology " << c.topology << ", " << c.requested << " rooms");
        NetworkGraph graph;
        graph.prepare (44100.0);
        buildTopology (graph, c.topology, c.requested);
        EXPECT_EQ (graph.getNumRooms(), c.rooms);
        EXPECT_EQ (graph.getNumPipes(), c.pipes);
    }

    // An unknown topology (7) builds a chain: pipe j joins j and j + 1, 4j + 5 m long.
    NetworkGraph graph;
    graph.prepare (44100.0);
    buildTopology (graph, 7, 3);
    ASSERT_EQ (graph.getNumPipes(), 2u);
    EXPECT_EQ (graph.getConnection (1).fromRoom, 1);
    EXPECT_EQ (graph.getConnection (1).toRoom, 2);
    EXPECT_FLOAT_EQ (graph.getPipe (1).length, 9.0f);

    // The table's other columns: each preset's modulation and diffusion.
    for (int preset = 0; preset < kNumReverbPresets; ++preset)
    {
        SCOPED_TRACE (testing::Message() << "preset " << preset);
        EXPECT_EQ (kReverbPresets.topology[(size_t) preset], kRows[preset].topology);
        EXPECT_EQ (kReverbPresets.rooms[(size_t) preset], kRows[preset].rooms);
        EXPECT_FLOAT_EQ (kReverbPresets.modDepth[(size_t) preset], kRows[preset].modDepth);
        EXPECT_FLOAT_EQ (kReverbPresets.modRate[(size_t) preset], kRows[preset].modRate);
        EXPECT_FLOAT_EQ (kReverbPresets.diffusion[(size_t) preset], kRows[preset].diffusion);
    }
}

TEST (ReverbPresets, MapSizeCurve)
{
    struct Case
    {
        float setting, size;
    };
    // The last two cases straddle the small-room boundary: 0.43 maps to 1.498214 and 0.431 to
    // 1.500536.
    const Case cases[] = {{0.0f, 0.5f},     {0.4f, 1.428571f}, {0.5f, 1.660714f},  {0.7f, 2.125f},
                          {0.85f, 2.5625f}, {1.0f, 3.0f},      {0.43f, 1.498214f}, {0.431f, 1.500536f}};
    for (const auto& c : cases)
        EXPECT_NEAR (mapSize (c.setting), c.size, 2.0e-6f) << "setting " << c.setting;

    // The small-room boundary (mapped size 1.5) lies between 0.43 and 0.431.
    EXPECT_LT (mapSize (0.43f), 1.5f);
    EXPECT_GE (mapSize (0.431f), 1.5f);
}
