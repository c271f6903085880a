#include "Bench.h"

#include "rooms/NetworkGraph.h"
#include "rooms/ReverbPresets.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr double kSampleRate = 44100.0;
constexpr double kSecondsOfAudio = 2.0;
constexpr int kRepeats = 3; // the fastest run counts: the machine may be busy with other work

/** A preset's network as the processor leaves it after preparing: size 0.5, decay 0.6, the
    processor's tone settings and widening. */
std::unique_ptr<Morrowhall::NetworkGraph> buildPreset (int preset)
{
    using namespace Morrowhall;
    auto graph = std::make_unique<NetworkGraph>();
    graph->prepare (kSampleRate);
    const auto p = static_cast<std::size_t> (preset);
    buildTopology (*graph, kReverbPresets.topology[p], kReverbPresets.rooms[p]);
    graph->setSize (mapSize (0.5f));
    for (std::size_t i = 0; i < graph->getNumRooms(); ++i)
        graph->getRoom (i).feedback = 0.6f;
    for (std::size_t c = 0; c < graph->getNumConnections(); ++c)
        graph->getConnection (c).inputGain = graph->getConnection (c).outputGain = 0.65f;
    graph->lowPassCutoff = 9440.0f;
    graph->highPassCutoff = 89.6f;
    graph->updateFilterCoefficients();
    graph->preDelayLine.setDelay (0.01f * static_cast<float> (kSampleRate));
    graph->width = 1.35f;
    graph->wet = 1.0f;
    graph->dry = 0.5f;
    configureRoomsForPreset (*graph, preset);
    graph->findRoom (0)->level = 1.0f;
    graph->findRoom (0)->pan = 0.0f;
    graph->rebuildNodes();
    return graph;
}

/** Processing seconds per second of stereo audio. */
double presetCost (int preset)
{
    auto graph = buildPreset (preset);
    const auto input = orvbench::noise (static_cast<std::size_t> (kSecondsOfAudio * kSampleRate), 11);

    float sink = 0.0f;
    const auto seconds = orvbench::fastestSeconds (kRepeats,
                                                   [&]
                                                   {
                                                       for (const float v : input)
                                                       {
                                                           float l = 0.0f, r = 0.0f;
                                                           graph->process (v, -v, l, r);
                                                           sink += l + r;
                                                       }
                                                   });
    if (sink == 12345.0f) // keeps the loop from being optimised away
        std::puts ("");
    return seconds / kSecondsOfAudio;
}
} // namespace

void runReverbPresetBenchmarks()
{
    std::printf ("Reverb presets (NetworkGraph, stereo, 44.1 kHz): processing time per second of audio\n");
    for (int preset = 0; preset < Morrowhall::kNumReverbPresets; ++preset)
    {
        const auto p = static_cast<std::size_t> (preset);
        const double cost = presetCost (preset);
        std::printf ("  preset %2d (%d rooms, topology %d): %7.2f ms per second (%.0fx faster than real time)\n",
                     preset, Morrowhall::kReverbPresets.rooms[p], Morrowhall::kReverbPresets.topology[p], cost * 1000.0,
                     1.0 / cost);
    }
}
