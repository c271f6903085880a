#include "rooms/ReverbPresets.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Morrowhall;

namespace
{
struct PipeRow
{
    int from, to;
    float length, diameter;
};

struct PresetStructure
{
    int preset;
    std::size_t rooms;
    std::vector<PipeRow> pipes;
    std::vector<int> order;
};

// Pipe j of a chain is 4j + 5 m, of a tree 3.5j + 4 m, of a ring 3j + 5 m, of a star 5j + 3 m.
const std::vector<PresetStructure> kStructures = {
    {0, 4, {{0, 1, 4.0f, 0.6f}, {0, 2, 7.5f, 0.6f}, {1, 3, 11.0f, 0.6f}}, {0, 2, 1, 3}},
    {1, 4, {{0, 1, 5.0f, 0.6f}, {1, 2, 8.0f, 0.6f}, {2, 3, 11.0f, 0.6f}, {3, 0, 14.0f, 0.6f}}, {0, 1, 2, 3}},
    {2, 5, {{0, 1, 3.0f, 0.5f}, {0, 2, 8.0f, 0.5f}, {0, 3, 13.0f, 0.5f}, {0, 4, 18.0f, 0.5f}}, {0, 4, 3, 2, 1}},
    {3, 2, {{0, 1, 5.0f, 0.6f}}, {0, 1}},
    {4, 3, {{0, 1, 5.0f, 0.6f}, {1, 2, 8.0f, 0.6f}, {2, 0, 11.0f, 0.6f}}, {0, 1, 2}},
    {5,
     6,
     {{0, 1, 3.0f, 0.5f}, {0, 2, 8.0f, 0.5f}, {0, 3, 13.0f, 0.5f}, {0, 4, 18.0f, 0.5f}, {0, 5, 23.0f, 0.5f}},
     {0, 5, 4, 3, 2, 1}},
    {6, 3, {{0, 1, 5.0f, 0.6f}, {1, 2, 9.0f, 0.6f}}, {0, 1, 2}},
    {7, 5, {{0, 1, 4.0f, 0.6f}, {0, 2, 7.5f, 0.6f}, {1, 3, 11.0f, 0.6f}, {1, 4, 14.5f, 0.6f}}, {0, 2, 1, 4, 3}},
    {8, 4, {{0, 1, 5.0f, 0.6f}, {1, 2, 8.0f, 0.6f}, {2, 3, 11.0f, 0.6f}, {3, 0, 14.0f, 0.6f}}, {0, 1, 2, 3}},
    {9, 4, {{0, 1, 5.0f, 0.6f}, {1, 2, 9.0f, 0.6f}, {2, 3, 13.0f, 0.6f}}, {0, 1, 2, 3}},
    {10, 3, {{0, 1, 5.0f, 0.6f}, {1, 2, 9.0f, 0.6f}}, {0, 1, 2}},
};

struct RoomRow
{
    int preset, id;
    int shape;
    std::array<int, 6> materials;
    float width, height, depth, level, pan;
};

// Worked cases of whole presets (2, 3, 10) and, for the others, rooms that exercise the
// per-index formulas and the pan spreads. Room 0 is always centred at full level.
const std::vector<RoomRow> kRooms = {
    {2, 0, Box, {0, 0, 0, 0, 0, 0}, 15.0f, 20.0f, 10.0f, 1.0f, 0.0f},
    {2, 1, Box, {6, 6, 6, 6, 6, 6}, 15.0f, 20.0f, 10.0f, 0.7f, 0.35f},
    {2, 2, Box, {0, 0, 0, 0, 0, 0}, 15.0f, 20.0f, 10.0f, 0.7f, -0.35f},
    {2, 3, Box, {6, 6, 6, 6, 6, 6}, 15.0f, 20.0f, 10.0f, 0.7f, 0.7f},
    {2, 4, Box, {0, 0, 0, 0, 0, 0}, 15.0f, 20.0f, 10.0f, 0.7f, -0.7f},
    {3, 0, Box, {10, 10, 10, 10, 10, 10}, 2.0f, 3.0f, 0.05f, 1.0f, 0.0f},
    {3, 1, Box, {10, 10, 10, 10, 10, 10}, 2.4f, 2.65f, 0.05f, 1.0f, 0.5f},
    {10, 0, Box, {0, 0, 0, 0, 0, 0}, 2.0f, 2.5f, 2.8f, 1.0f, 0.0f},
    {10, 1, LShape, {3, 3, 3, 3, 3, 3}, 3.0f, 4.0f, 2.8f, 1.0f, 0.7f},
    {10, 2, Box, {11, 11, 11, 11, 11, 11}, 4.0f, 5.5f, 2.8f, 1.0f, -0.7f},
    {0, 0, Vault, {11, 11, 11, 11, 11, 11}, 6.0f, 8.4f, 4.8f, 1.0f, 0.0f},
    {0, 3, Vault, {11, 11, 11, 11, 11, 11}, 12.0f, 16.8f, 9.6f, 1.0f, 0.5f},
    {1, 2, Vault, {3, 3, 3, 3, 3, 3}, 7.0f, 8.4f, 4.2f, 0.9f, 0.8f * 2.0f / 3.0f - 0.4f},
    {1, 3, Vault, {13, 13, 13, 13, 13, 13}, 8.5f, 10.2f, 5.1f, 0.9f, 0.4f},
    {4, 1, RampedVault, {13, 13, 13, 13, 13, 13}, 4.0f, 6.0f, 2.0f, 0.8f, 0.5f},
    {4, 2, RampedVault, {13, 13, 13, 13, 13, 13}, 5.0f, 7.5f, 2.5f, 0.8f, -0.5f},
    {5, 4, Vault, {8, 8, 8, 8, 8, 8}, 15.0f, 16.5f, 10.5f, 0.8f, -0.8f * 2.0f / 3.0f},
    {5, 5, Vault, {11, 11, 11, 11, 11, 11}, 17.5f, 19.25f, 12.25f, 0.8f, 0.8f},
    {6, 1, RampedVault, {5, 5, 5, 5, 5, 5}, 2.1f, 1.89f, 1.47f, 1.0f, 0.0f},
    {6, 2, RampedVault, {8, 8, 8, 8, 8, 8}, 2.4f, 2.16f, 1.68f, 1.0f, 0.3f},
    {7, 4, Prism, {3, 3, 3, 3, 3, 3}, 10.0f, 10.0f, 8.0f, 0.9f, 0.6f},
    {8, 2, LShape, {11, 11, 11, 11, 11, 11}, 5.0f, 6.0f, 3.0f, 0.9f, 2.0f / 3.0f - 0.5f},
    {8, 3, LShape, {10, 10, 10, 10, 10, 10}, 6.0f, 7.2f, 3.6f, 0.9f, 0.5f},
    {9, 2, Trapezoid, {6, 6, 6, 6, 6, 6}, 14.0f, 21.0f, 7.0f, 0.8f, 0.8f * 2.0f / 3.0f - 0.4f},
    {9, 3, Trapezoid, {5, 5, 5, 5, 5, 5}, 17.0f, 25.5f, 8.5f, 0.8f, 0.4f},
};
} // namespace

TEST (ReverbPresets, BuildTheirTopologies)
{
    for (const auto& s : kStructures)
    {
        SCOPED_TRACE (testing::Message() << "preset " << s.preset);
        auto engine = roomstest::makeEngine (s.preset);
        const auto* graph = &engine->getGraph();
        ASSERT_EQ (graph->getNumRooms(), s.rooms);
        for (std::size_t i = 0; i < s.rooms; ++i)
            EXPECT_EQ (graph->getRoom (i).id, (int) i);

        ASSERT_EQ (graph->getNumPipes(), s.pipes.size());
        ASSERT_EQ (graph->getNumConnections(), s.pipes.size());
        for (std::size_t j = 0; j < s.pipes.size(); ++j)
        {
            SCOPED_TRACE (testing::Message() << "pipe " << j);
            const auto& pipe = graph->getPipe (j);
            const auto& connection = graph->getConnection (j);
            EXPECT_EQ (pipe.id, (int) j);
            EXPECT_EQ (connection.pipeId, (int) j);
            EXPECT_EQ (pipe.fromRoom, s.pipes[j].from);
            EXPECT_EQ (pipe.toRoom, s.pipes[j].to);
            EXPECT_EQ (connection.fromRoom, s.pipes[j].from);
            EXPECT_EQ (connection.toRoom, s.pipes[j].to);
            EXPECT_FLOAT_EQ (pipe.length, s.pipes[j].length);
            EXPECT_FLOAT_EQ (pipe.diameter, s.pipes[j].diameter);
            // The delay follows the length: 343 m/s.
            EXPECT_NEAR (pipe.getDelayLine().getTargetDelay(), s.pipes[j].length / 343.0f * 44100.0f, 0.01f);
        }
        EXPECT_EQ (graph->getProcessingOrder(), s.order);

        // Acyclic presets feed the input to room 0 alone; so do rings, all of whose rooms are fed.
        ASSERT_EQ (graph->getNumInputRooms(), 1u);
        EXPECT_EQ (graph->getInputRoom (0).id, 0);
    }
}

TEST (ReverbPresets, SetUpTheirRooms)
{
    roomstest::ReverbSettings settings;
    settings.roomSize = 0.7f; // scale 2.125
    for (const auto& r : kRooms)
    {
        SCOPED_TRACE (testing::Message() << "preset " << r.preset << ", room " << r.id);
        auto engine = roomstest::makeEngine (r.preset, settings);
        const auto& graph = engine->getGraph();
        ASSERT_LT ((std::size_t) r.id, graph.getNumRooms());
        const Room* room = &graph.getRoom ((std::size_t) r.id);
        ASSERT_EQ (room->id, r.id);
        const auto& g = room->geometry;
        EXPECT_EQ (g.shape, r.shape);
        EXPECT_EQ (g.materials, r.materials);
        EXPECT_FLOAT_EQ (g.width, r.width);
        EXPECT_FLOAT_EQ (g.height, r.height);
        EXPECT_FLOAT_EQ (g.depth, r.depth);
        EXPECT_FLOAT_EQ (g.scale, 2.125f);
        EXPECT_FLOAT_EQ (room->level, r.level);
        EXPECT_NEAR (room->pan, r.pan, 1.0e-6f);

        // The network was reconfigured from the scaled geometry.
        EXPECT_EQ (room->network.getNumLines(), r.shape == Prism ? 6u : 8u);
        auto scaled = g;
        scaled.recalculate();
        EXPECT_NEAR (room->network.getLine (0).getTargetDelay(),
                     std::min (0.5f * 44100.0f, std::max (10.0f, scaled.pathLengths[0] / 343.0f * 44100.0f)), 0.01f);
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

    // The preset table's other columns, as the engine loads them.
    EXPECT_FLOAT_EQ (kReverbPresets.modDepth[2], 0.30f);
    EXPECT_FLOAT_EQ (kReverbPresets.modRate[8], 1.20f);
    EXPECT_FLOAT_EQ (kReverbPresets.diffusion[5], 0.92f);
    EXPECT_FLOAT_EQ (kReverbPresets.modRate[9], 0.08f);
    EXPECT_FLOAT_EQ (kReverbPresets.diffusion[10], 0.30f);
}

TEST (ReverbPresets, MapSizeCurve)
{
    struct Case
    {
        float setting, size;
    };
    const Case cases[] = {{0.0f, 0.5f},     {0.4f, 1.428571f}, {0.5f, 1.660714f},  {0.7f, 2.125f},
                          {0.85f, 2.5625f}, {1.0f, 3.0f},      {0.43f, 1.498214f}, {0.431f, 1.500536f}};
    for (const auto& c : cases)
        EXPECT_NEAR (mapSize (c.setting), c.size, 2.0e-6f) << "setting " << c.setting;

    // The small-room boundary (mapped size 1.5) lies between 0.43 and 0.431.
    EXPECT_LT (mapSize (0.43f), 1.5f);
    EXPECT_GE (mapSize (0.431f), 1.5f);
}
