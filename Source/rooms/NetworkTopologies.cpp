/*
 * Builds the four fixed shapes of the room graph. Each builder adds its rooms, joins them with
 * pipes in a set pattern by room id, and then gives every pipe in the graph a length that grows
 * linearly with its place in the pipe list, plus one shared diameter. Ids are assumed to start at
 * 0, so the builders expect an empty graph.
 */
#include "rooms/NetworkGraph.h"

#include <algorithm>

namespace Morrowhall
{
namespace
{
/** Pipe j of a topology is (step * j + first) metres long. */
struct PipeDimensions
{
    float step;
    float first;
    float diameter;
};

constexpr PipeDimensions kChainPipes{4.0f, 5.0f, 0.6f};
constexpr PipeDimensions kTreePipes{3.5f, 4.0f, 0.6f};
constexpr PipeDimensions kRingPipes{3.0f, 5.0f, 0.6f};
constexpr PipeDimensions kStarPipes{5.0f, 3.0f, 0.5f};

constexpr int kMinTreeRooms = 3;
constexpr int kMinRingRooms = 2;
constexpr int kMinStarRooms = 2;

constexpr float kMinPipeLength = 0.1f; // metres
constexpr float kMaxPipeLength = 600.0f;
} // namespace

void NetworkGraph::dimensionPipes (float lengthStep, float firstLength, float pipeDiameter) noexcept
{
    for (std::size_t j = 0; j < pipes.size(); ++j)
    {
        auto& pipe = *pipes[j];
        // Pipe j is (lengthStep * j + firstLength) metres, clamped. For example, tree pipe 2 is
        // 3.5 * 2 + 4 = 11 m.
        pipe.length =
            std::max (kMinPipeLength, std::min (kMaxPipeLength, lengthStep * static_cast<float> (j) + firstLength));
        pipe.diameter = pipeDiameter;
        // Without this call the new length and diameter would not reach the delay, low-pass or
        // resonance.
        pipe.updateFromParameters();
    }
}

void NetworkGraph::buildChain (int n)
{
    for (int i = 0; i < n; ++i)
        addRoom();
    for (int j = 0; j + 1 < n; ++j)
        addPipe (j, j + 1);
    dimensionPipes (kChainPipes.step, kChainPipes.first, kChainPipes.diameter);
}

void NetworkGraph::buildTree (int n)
{
    // Trees with fewer than three rooms are raised to three, so n = 1 still gives a root with two
    // children.
    const int m = std::max (n, kMinTreeRooms);
    for (int i = 0; i < m; ++i)
        addRoom();
    // Room i feeds 2i+1 and 2i+2 only while those exist. With m = 6 this gives 0→1, 0→2, 1→3, 1→4
    // and 2→5, which is five pipes.
    for (int i = 0; i < m; ++i)
    {
        if (2 * i + 1 < m)
            addPipe (i, 2 * i + 1);
        if (2 * i + 2 < m)
            addPipe (i, 2 * i + 2);
    }
    dimensionPipes (kTreePipes.step, kTreePipes.first, kTreePipes.diameter);
}

void NetworkGraph::buildRing (int n)
{
    const int m = std::max (n, kMinRingRooms);
    for (int i = 0; i < m; ++i)
        addRoom();
    // The modulo makes the last room feed room 0, closing a loop. With m = 2 there are two pipes,
    // 0→1 and 1→0.
    for (int i = 0; i < m; ++i)
        addPipe (i, (i + 1) % m);
    dimensionPipes (kRingPipes.step, kRingPipes.first, kRingPipes.diameter);
}

void NetworkGraph::buildStar (int n)
{
    const int m = std::max (n, kMinStarRooms);
    addRoom(); // the hub
    for (int k = 1; k < m; ++k)
    {
        addRoom();
        // The satellite is added before its pipe so that room k exists when the pipe names it.
        addPipe (0, k);
    }
    dimensionPipes (kStarPipes.step, kStarPipes.first, kStarPipes.diameter);
}
} // namespace Morrowhall
