#include "rooms/ReverbPresets.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Morrowhall;

TEST (ReverbPresets, BuildConnectedGraphsOfTheirTopology)
{
    for (int preset = 0; preset < kNumReverbPresets; ++preset)
    {
        SCOPED_TRACE (testing::Message() << "preset " << preset);
        auto engine = roomstest::makeEngine (preset);
        const auto& graph = engine->getGraph();
        const auto rooms = graph.getNumRooms();
        ASSERT_GE (rooms, 2u);
        EXPECT_EQ (rooms, (std::size_t) kReverbPresets.rooms[(size_t) preset]);
        for (std::size_t i = 0; i < rooms; ++i)
            EXPECT_EQ (graph.getRoom (i).id, (int) i);

        // Every room is reached from the input room through the pipes, each pipe carries its
        // connection, and its delay is its length at 343 m/s.
        const bool ring = kReverbPresets.topology[(size_t) preset] == Ring;
        ASSERT_EQ (graph.getNumPipes(), ring ? rooms : rooms - 1);
        ASSERT_EQ (graph.getNumConnections(), graph.getNumPipes());
        std::vector<bool> reached (rooms, false);
        reached[0] = true;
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
            EXPECT_GT (pipe.length, 0.0f);
            EXPECT_GT (pipe.diameter, 0.0f);
            EXPECT_NEAR (pipe.getDelayLine().getTargetDelay(), pipe.length / 343.0f * 44100.0f, 0.01f);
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
                EXPECT_LT (from, to) << "pipe " << j;
            }

        ASSERT_EQ (graph.getNumInputRooms(), 1u);
        EXPECT_EQ (graph.getInputRoom (0).id, 0);
    }
}

TEST (ReverbPresets, SetUpTheirRoomsFromTheirSetupsAtTheMappedSize)
{
    roomstest::ReverbSettings settings;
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
            const auto setup = roomSetupForPreset (preset, (int) i, (int) rooms);
            const auto& g = room.geometry;
            EXPECT_EQ (g.shape, setup.shape);
            EXPECT_EQ (g.materials, setup.materials);
            EXPECT_EQ (g.width, setup.width);
            EXPECT_EQ (g.height, setup.height);
            EXPECT_EQ (g.depth, setup.depth);
            EXPECT_FLOAT_EQ (g.scale, mapSize (settings.roomSize));

            // Physical rooms, placed in the stereo field, the input room centred at full level.
            EXPECT_GT (g.width, 0.0f);
            EXPECT_GT (g.height, 0.0f);
            EXPECT_GT (g.depth, 0.0f);
            EXPECT_GT (room.level, 0.0f);
            EXPECT_LE (room.level, 1.0f);
            EXPECT_LE (std::abs (room.pan), 1.0f);
            if (i == 0)
            {
                EXPECT_EQ (room.level, 1.0f);
                EXPECT_EQ (room.pan, 0.0f);
            }
            else
            {
                EXPECT_EQ (room.level, setup.level);
                EXPECT_EQ (room.pan, setup.pan);
            }

            // The network was reconfigured from the scaled geometry.
            EXPECT_EQ (room.network.getNumLines(), g.shape == Prism ? 6u : 8u);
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

    // The table's other columns stay where the rooms stay stable and audible: diffusion below
    // 1, modulation slow and shallow.
    for (int preset = 0; preset < kNumReverbPresets; ++preset)
    {
        SCOPED_TRACE (testing::Message() << "preset " << preset);
        EXPECT_GT (kReverbPresets.diffusion[(size_t) preset], 0.0f);
        EXPECT_LT (kReverbPresets.diffusion[(size_t) preset], 1.0f);
        EXPECT_GT (kReverbPresets.modRate[(size_t) preset], 0.0f);
        EXPECT_LE (kReverbPresets.modRate[(size_t) preset], 2.0f);
        EXPECT_GE (kReverbPresets.modDepth[(size_t) preset], 0.0f);
        EXPECT_LE (kReverbPresets.modDepth[(size_t) preset], 1.0f);
    }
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
