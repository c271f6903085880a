#include "rooms/NetworkGraph.h"
#include "rooms/ReverbPresets.h"
#include "EngineRig.h"
#include "RoomsTestHelpers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace Morrowhall;

namespace
{
constexpr double kRate = 44100.0;

std::unique_ptr<NetworkGraph> makeGraph (int rooms, const std::vector<std::pair<int, int>>& pipes)
{
    auto graph = std::make_unique<NetworkGraph>();
    graph->prepare (kRate);
    for (int i = 0; i < rooms; ++i)
        graph->addRoom();
    for (const auto& [from, to] : pipes)
        graph->addPipe (from, to);
    graph->rebuildNodes();
    return graph;
}

/** Runs a mono signal into both inputs of a graph, followed by `tail` samples of silence. */
roomstest::Stereo render (NetworkGraph& graph, const orvtest::Signal& input, std::size_t tail = 0)
{
    const auto length = input.size() + tail;
    roomstest::Stereo out{orvtest::Signal (length), orvtest::Signal (length)};
    for (std::size_t n = 0; n < length; ++n)
    {
        const float x = n < input.size() ? input[n] : 0.0f;
        graph.process (x, x, out.left[n], out.right[n]);
    }
    return out;
}

/** A graph built for a preset's rooms and pipes, as the engine lays them out, without its settings. */
std::unique_ptr<NetworkGraph> makeRoomsOf (int preset)
{
    auto graph = std::make_unique<NetworkGraph>();
    graph->prepare (kRate);
    const auto p = (std::size_t) preset;
    buildTopology (*graph, kReverbPresets.topology[p], kReverbPresets.rooms[p]);
    configureRoomsForPreset (*graph, preset);
    graph->rebuildNodes();
    return graph;
}

double sideRms (const roomstest::Stereo& y)
{
    orvtest::Signal side (y.left.size());
    for (std::size_t n = 0; n < side.size(); ++n)
        side[n] = y.left[n] - y.right[n];
    return orvtest::rms (side);
}
} // namespace

TEST (NetworkGraph, ProcessingOrderFollowsThePipes)
{
    struct Case
    {
        const char* name;
        int rooms;
        std::vector<std::pair<int, int>> pipes;
        std::vector<int> order;
        std::vector<int> inputRooms;
    };
    const Case cases[] = {
        // The stack runs a room's later successors before its earlier ones.
        {"tree", 4, {{0, 1}, {0, 2}, {1, 3}}, {0, 2, 1, 3}, {0}},
        // Every room of a ring is fed: creation order, and the first room takes the input.
        {"ring", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {0, 1, 2, 3}, {0}},
        // A room behind a cycle follows it; a room nothing feeds comes first and takes the input.
        {"cycle with a tail", 4, {{1, 2}, {2, 1}, {2, 3}}, {0, 1, 2, 3}, {0}},
        {"two sources", 3, {{2, 1}}, {2, 1, 0}, {0, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto graph = makeGraph (c.rooms, c.pipes);
        EXPECT_EQ (graph->getProcessingOrder(), c.order);

        ASSERT_EQ (graph->getNumNodes(), c.order.size());
        for (std::size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ (graph->getNode (i).room->id, c.order[i]);

        std::vector<int> inputs;
        for (std::size_t i = 0; i < graph->getNumInputRooms(); ++i)
            inputs.push_back (graph->getInputRoom (i).id);
        EXPECT_EQ (inputs, c.inputRooms);
    }
}

TEST (NetworkGraph, FeedbackEdgeOfARingArrivesOneSampleLater)
{
    // Forward pipes deliver within the sample, so after each sample every room's input sum is
    // consumed; only the ring's closing pipe (3 -> 0) leaves its delivery waiting in room 0.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> pipes;
        bool ring;
    };
    const Case cases[] = {{"tree", {{0, 1}, {0, 2}, {1, 3}}, false}, {"ring", {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto graph = makeGraph (4, c.pipes);
        graph->wet = 1.0f;
        graph->dry = 0.0f;

        double waiting = 0.0;
        float l = 0.0f, r = 0.0f;
        for (int n = 0; n < 20000; ++n)
        {
            const float x = n < 64 ? 0.5f : 0.0f;
            graph->process (x, x, l, r);
            for (int id = 1; id < 4; ++id)
                ASSERT_EQ (graph->findRoom (id)->input, 0.0f) << "room " << id << ", sample " << n;
            waiting = std::max (waiting, (double) std::abs (graph->findRoom (0)->input));
        }
        if (c.ring)
            EXPECT_GT (waiting, 1.0e-6);
        else
            EXPECT_EQ (waiting, 0.0);
    }
}

TEST (NetworkGraph, PanGivesConstantPowerGains)
{
    struct Case
    {
        float pan, level, left, right;
    };
    const Case cases[] = {
        {-1.0f, 1.0f, 1.0f, 0.0f},
        {0.0f, 1.0f, 0.70710677f, 0.70710677f},
        {1.0f, 1.0f, 0.0f, 1.0f},
        {0.5f, 0.8f, 0.8f * 0.38268343f, 0.8f * 0.92387953f},
        {-0.7f, 1.0f, 0.97236992f, 0.23344536f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pan " << c.pan << ", level " << c.level);
        auto graph = makeGraph (1, {});
        graph->getRoom (0).pan = c.pan;
        graph->getRoom (0).level = c.level;
        graph->rebuildNodes();
        EXPECT_NEAR (graph->getNode (0).gainLeft, c.left, 1.0e-7f);
        EXPECT_NEAR (graph->getNode (0).gainRight, c.right, 1.0e-7f);
        EXPECT_NEAR (std::hypot (graph->getNode (0).gainLeft, graph->getNode (0).gainRight), c.level, 1.0e-6f);
    }

    // Pan 0 is exactly even, so a centred room alone gives identical channels.
    auto graph = makeGraph (1, {});
    EXPECT_EQ (graph->getNode (0).gainLeft, graph->getNode (0).gainRight);
}

TEST (NetworkGraph, PresetRebuildKeepsTheRoomsLevelsAndPans)
{
    // The node list is resolved at the end of the rebuild, after the preset has set the rooms'
    // levels and pans; resolving it before would centre every room at full level.
    auto engine = roomstest::makeEngine (10);
    const auto& graph = engine->getGraph();
    ASSERT_TRUE (graph.areNodesCurrent());
    ASSERT_EQ (graph.getNumNodes(), 3u);
    for (std::size_t i = 0; i < graph.getNumNodes(); ++i)
    {
        const auto& node = graph.getNode (i);
        const float angle = (node.room->pan + 1.0f) * 0.78539819f;
        EXPECT_FLOAT_EQ (node.gainLeft, node.room->level * std::cos (angle));
        EXPECT_FLOAT_EQ (node.gainRight, node.room->level * std::sin (angle));
    }
    EXPECT_GT (graph.getRoom (1).pan, 0.5f);
    EXPECT_LT (graph.getRoom (2).pan, -0.5f);

    // Heard as a stereo image: rooms 1 and 2 pull the channels apart without any widening.
    roomstest::ReverbSettings plain;
    plain.width = 1.0f;
    engine = roomstest::makeEngine (10, plain);
    const auto y = roomstest::render (*engine, roomstest::noise (4410, 3), 2 * 44100);
    EXPECT_GT (sideRms (y), 0.05 * orvtest::rms (y.left));
}

TEST (NetworkGraph, WidthNarrowsAndWidens)
{
    const auto input = roomstest::noise (4410, 5);
    const auto renderWidth = [&input] (float width)
    {
        roomstest::ReverbSettings s;
        s.width = width;
        auto engine = roomstest::makeEngine (10, s);
        return roomstest::render (*engine, input, 44100);
    };

    const auto mono = renderWidth (0.0f);
    EXPECT_EQ (mono.left, mono.right);

    const double narrow = sideRms (renderWidth (0.5f));
    const double neutral = sideRms (renderWidth (1.0f));
    const double wide = sideRms (renderWidth (1.35f));
    EXPECT_NEAR (narrow, 0.5 * neutral, 0.01 * neutral);
    EXPECT_GT (wide, 1.5 * neutral);
}

TEST (NetworkGraph, EachRoomsLoudnessSetsItsAbsorptionMorph)
{
    // Target = RMS of the room's line outputs times 1 + 2 * sensitivity, at most 1: with
    // sensitivity 0.14 the factor is 1.28 (an RMS of 0.5 gives 0.64); with 0 it is 1.
    for (const float sensitivity : {0.14f, 0.0f})
    {
        SCOPED_TRACE (testing::Message() << "sensitivity " << sensitivity);
        const double factor = sensitivity > 0.0f ? 1.28 : 1.0;
        auto graph = makeGraph (1, {});
        graph->findRoom (0)->rmsSensitivity = sensitivity;
        const auto& network = graph->getRoom (0).network;
        const auto input = roomstest::noise (44100, 19);
        int belowCap = 0, capped = 0;
        float l = 0.0f, r = 0.0f;
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            const float x = 16.0f * (float) n / (float) input.size() * input[n]; // louder and louder
            graph->process (x, x, l, r);
            double energy = 0.0;
            for (std::size_t k = 0; k < network.getNumLines(); ++k)
                energy += (double) network.getLineOutputs()[k] * network.getLineOutputs()[k];
            const double level = factor * std::sqrt (energy / (double) network.getNumLines());
            ASSERT_NEAR (network.getAbsorptionMorphTarget(), std::min (level, 1.0), 1.0e-5) << "sample " << n;
            (level < 1.0 ? belowCap : capped) += 1;
        }
        EXPECT_GT (belowCap, 1000);
        EXPECT_GT (capped, 1000);
    }
}

TEST (NetworkGraph, WideningFollowsTheWidthAndSettlesToExactlyZero)
{
    auto graph = makeGraph (1, {});
    graph->width = 1.35f;
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < (int) (0.2 * kRate); ++n) // ten 20 ms time constants
        graph->process (0.1f, 0.1f, l, r);
    EXPECT_NEAR (graph->widthAmount, 1.0f, 1.0e-3f);

    graph->width = 1.0f;
    for (int n = 0; n < (int) (0.5 * kRate); ++n)
        graph->process (0.1f, 0.1f, l, r);
    EXPECT_EQ (graph->widthAmount, 0.0f);
}

TEST (NetworkGraph, ToneFiltersAreSkippedAtTheirLimits)
{
    struct Case
    {
        float lowPass, highPass;
        bool filtered;
    };
    const Case cases[] = {
        {19900.0f, 21.0f, false},
        {19899.0f, 21.0f, true},
        {19900.0f, 21.5f, true},
        {20000.0f, 20.0f, false},
    };
    const auto input = roomstest::noise (8192, 9);
    const auto renderWith = [&input] (float lowPass, float highPass)
    {
        auto graph = makeGraph (1, {});
        graph->wet = 1.0f;
        graph->dry = 0.0f;
        graph->lowPassCutoff = lowPass;
        graph->highPassCutoff = highPass;
        graph->updateFilterCoefficients();
        return render (*graph, input);
    };
    const auto unfiltered = renderWith (1.0e6f, 0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "low-pass " << c.lowPass << " Hz, high-pass " << c.highPass << " Hz");
        const auto y = renderWith (c.lowPass, c.highPass);
        EXPECT_EQ (y.left != unfiltered.left, c.filtered);
    }

    // Active filters do filter: a 1 kHz low-pass removes the top, a 1 kHz high-pass the bottom.
    const auto lowPassed = renderWith (1000.0f, 20.0f);
    const auto highPassed = renderWith (20000.0f, 1000.0f);
    const auto band = [] (const orvtest::Signal& x, double lo, double hi)
    { return orvtest::bandEnergy (x, lo, hi, kRate); };
    EXPECT_LT (band (lowPassed.left, 6000.0, 12000.0), 0.01 * band (unfiltered.left, 6000.0, 12000.0));
    EXPECT_LT (band (highPassed.left, 30.0, 100.0), 0.1 * band (unfiltered.left, 30.0, 100.0));
}

TEST (NetworkGraph, RefusesANinthRoomASeventeenthPipeAndUnknownRooms)
{
    NetworkGraph graph;
    graph.prepare (kRate);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (graph.addRoom(), i);
    EXPECT_EQ (graph.addRoom(), -1);
    EXPECT_EQ (graph.getNumRooms(), 8u);

    EXPECT_EQ (graph.addPipe (0, 8), -1);
    EXPECT_EQ (graph.addPipe (-1, 0), -1);
    EXPECT_EQ (graph.getNumPipes(), 0u);

    // Self-loops and parallel pipes are accepted.
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ (graph.addPipe (j % 8, j % 3), j);
    const auto orderBefore = graph.getProcessingOrder();
    EXPECT_EQ (graph.addPipe (0, 1), -1);
    EXPECT_EQ (graph.getNumPipes(), 16u);
    EXPECT_EQ (graph.getNumConnections(), 16u);
    EXPECT_EQ (graph.getProcessingOrder(), orderBefore);

    // The refusals did not advance the counters; a rebuild restarts them.
    graph.removeAllRoomsAndPipes();
    EXPECT_EQ (graph.getNumRooms(), 0u);
    EXPECT_EQ (graph.getNumConnections(), 0u);
    EXPECT_EQ (graph.addRoom(), 0);
    EXPECT_EQ (graph.addRoom(), 1);
    EXPECT_EQ (graph.addPipe (0, 1), 0);
    EXPECT_EQ (graph.getRoom (1).name, "Room 1");
}

TEST (NetworkGraph, EmptyGraphPassesTheDryInput)
{
    NetworkGraph graph;
    graph.prepare (kRate);
    graph.dry = 0.3f;
    graph.wet = 1.4f;
    graph.lowPassCutoff = 1000.0f; // active filters see only silence
    graph.highPassCutoff = 100.0f;
    graph.updateFilterCoefficients();
    graph.width = 1.35f;

    const auto left = roomstest::noise (2048, 11);
    const auto right = roomstest::noise (2048, 12);
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        float l = 0.0f, r = 0.0f;
        graph.process (left[n], right[n], l, r);
        ASSERT_EQ (l, 0.3f * left[n]);
        ASSERT_EQ (r, 0.3f * right[n]);
    }
}

TEST (NetworkGraph, ProcessDoesNotAllocate)
{
    const auto input = roomstest::noise (4096, 13);
    float l = 0.0f, r = 0.0f;

    // Straight after a preset's rooms and pipes are built, first sample included.
    auto graph = makeRoomsOf (5);
    {
        orvtest::AllocationScope scope;
        for (const float x : input)
            graph->process (x, -x, l, r);
        EXPECT_EQ (scope.count(), 0u);
    }

    // After a change that was not followed by rebuildNodes, the nodes resolve in place.
    graph->addPipe (1, 2);
    ASSERT_FALSE (graph->areNodesCurrent());
    {
        orvtest::AllocationScope scope;
        for (const float x : input)
            graph->process (x, -x, l, r);
        EXPECT_EQ (scope.count(), 0u);
    }
    EXPECT_TRUE (graph->areNodesCurrent());
    EXPECT_EQ (graph->getNode (1).room->id, 5); // the star now runs 0, 5, 4, 3, 1, 2
    EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));
}

TEST (NetworkGraph, ClearAndPreparingLeaveNothingToHear)
{
    // Every state the output reads starts from silence again, from the first sample: rooms and
    // pipes, the pre-delay, the widening, the tone filters and, in a ring, the input sum where
    // the closing pipe's last output waits. Preparing leaves the rooms and pipes to the rebuild
    // that follows it.
    struct Case
    {
        const char* name;
        int preset;
        bool prepare;
    };
    const Case cases[] = {
        {"tree, clear", 0, false}, {"ring, clear", 1, false}, {"tree, prepare", 0, true}, {"ring, prepare", 1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto graph = makeRoomsOf (c.preset);
        graph->width = 1.5f;
        graph->lowPassCutoff = 5000.0f;
        graph->highPassCutoff = 200.0f;
        graph->updateFilterCoefficients();
        render (*graph, roomstest::noise (22050, 15));

        if (c.prepare)
        {
            graph->prepare (kRate);
            graph->removeAllRoomsAndPipes();
            const auto p = (std::size_t) c.preset;
            buildTopology (*graph, kReverbPresets.topology[p], kReverbPresets.rooms[p]);
            configureRoomsForPreset (*graph, c.preset);
            graph->updateFilterCoefficients();
            graph->rebuildNodes();
        }
        else
            graph->clear();
        EXPECT_EQ (graph->widthAmount, 0.0f);

        const auto y = render (*graph, {}, 22050);
        EXPECT_LT (orvtest::peak (y.left), 1.0e-6);
        EXPECT_LT (orvtest::peak (y.right), 1.0e-6);
    }
}
