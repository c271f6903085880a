#pragma once

#include "rooms/RoomGeometry.h"

#include <array>

namespace Morrowhall
{
class NetworkGraph;

/** How the rooms of a preset are joined; any other number builds a chain. */
enum Topology : int
{
    Chain = 0,
    Tree = 1,
    Ring = 2,
    Star = 3
};

constexpr int kNumReverbPresets = 11;

/** The reverb presets, one array per column, indexed by preset number. */
struct ReverbPresetTable
{
    std::array<int, kNumReverbPresets> topology;
    std::array<int, kNumReverbPresets> rooms; // requested room count
    std::array<float, kNumReverbPresets> modDepth;
    std::array<float, kNumReverbPresets> modRate; // Hz
    std::array<float, kNumReverbPresets> diffusion;
};

inline constexpr ReverbPresetTable kReverbPresets{
    {Tree, Ring, Star, Chain, Ring, Star, Chain, Tree, Ring, Chain, Chain},
    {4, 4, 5, 2, 3, 6, 3, 5, 4, 4, 3},
    {0.12f, 0.20f, 0.30f, 0.08f, 0.35f, 0.45f, 0.10f, 0.25f, 0.60f, 0.12f, 0.05f},
    {0.25f, 0.35f, 0.12f, 0.45f, 0.70f, 0.18f, 0.40f, 0.50f, 1.20f, 0.08f, 0.60f},
    {0.70f, 0.70f, 0.90f, 0.55f, 0.45f, 0.92f, 0.35f, 0.75f, 0.65f, 0.85f, 0.30f},
};

/** Room scale for a size setting 0 to 1: 0.5 at 0, 2.125 at 0.7 (the knee), 3 at 1. */
float mapSize (float setting) noexcept;

/** Builds the preset's rooms and pipes into an empty graph with the topology's builder. */
void buildTopology (NetworkGraph& graph, int topology, int roomCount);

/** Shape, surfaces, unscaled dimensions, level and pan of one room of a preset. */
struct RoomSetup
{
    int shape = RoomShape::Box;
    std::array<int, RoomGeometry::kNumSurfaces> materials{};
    float width = 0.0f; // metres before scaling
    float height = 0.0f;
    float depth = 0.0f;
    float level = 1.0f;
    float pan = 0.0f;
};

/** The set-up of room index of a preset (0 to 10) whose graph holds roomCount rooms. */
RoomSetup roomSetupForPreset (int preset, int index, int roomCount) noexcept;

/** Gives every room of the graph, by id 0 to n-1, its preset shape, surfaces and dimensions
    (the scale stays), reconfigures its network, then sets its level and pan. Presets outside
    0 to 10 change nothing. */
void configureRoomsForPreset (NetworkGraph& graph, int preset) noexcept;
} // namespace Morrowhall
