/*
 * Measures each reverb preset two ways and prints both tables. The first is the processing cost of
 * the preset's network over two seconds of stereo noise. The second is the wall time of a room
 * change rebuilt in a prepared engine. buildPreset configures a network graph by hand with fixed
 * size, decay, tone, width and mix. presetCost times that graph, and rebuildSeconds times engine
 * room requests that alternate with a neighbouring preset.
 */
#include "Bench.h"

#include "rooms/CorridorReverbEngine.h"
#include "rooms/NetworkGraph.h"
#include "rooms/ReverbPresets.h"

#include <algorithm>
#include <chrono>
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
    // The topology and room count for the preset are looked up at the same index in
    // kReverbPresets.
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
    // 0.01 × 44100 sets a pre-delay of 441 samples, which is 10 ms.
    graph->preDelayLine.setDelay (0.01f * static_cast<float> (kSampleRate));
    graph->width = 1.35f;
    graph->wet = 1.0f;
    graph->dry = 0.5f;
    // The per-preset configuration runs after the shared settings. Room 0's level and pan are then
    // set after it, so those two values hold whatever the preset configured.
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
    // Two seconds at 44.1 kHz give 88200 noise samples, generated with seed 11.
    const auto input = orvbench::noise (static_cast<std::size_t> (kSecondsOfAudio * kSampleRate), 11);

    float sink = 0.0f;
    const auto seconds = orvbench::fastestSeconds (kRepeats,
                                                   [&]
                                                   {
                                                       for (const float v : input)
                                                       {
                                                           float l = 0.0f, r = 0.0f;
                                                           // The right input is the left one inverted, so the
                                                           // stereo input carries no common part.
                                                           graph->process (v, -v, l, r);
                                                           sink += l + r;
                                                       }
                                                   });
    if (sink == 12345.0f) // keeps the loop from being optimised away
        std::puts ("");
    // Example: 0.02 s for the 2 s of audio gives 0.01, printed as 10 ms per second and 100x faster
    // than real time.
    return seconds / kSecondsOfAudio;
}

/** Wall time of a room request's rebuild into a prepared engine (the time the audio thread
    passes only its dry part), the fastest of a few; the engine last ran another preset. */
double rebuildSeconds (int preset)
{
    Morrowhall::CorridorReverbEngine engine;
    // The engine is prepared on the neighbouring preset, so the first timed request is a real
    // change of room.
    engine.setRoom ((preset + 1) % Morrowhall::kNumReverbPresets);
    engine.prepare (kSampleRate);

    double fastest = 1.0e9;
    for (int r = 0; r < kRepeats; ++r)
    {
        // With three repeats, rounds 0 and 2 time a request for the preset. Round 1 switches back
        // to the neighbour untimed, so each timed rebuild starts from another room.
        engine.setRoom (r % 2 == 0 ? preset : (preset + 1) % Morrowhall::kNumReverbPresets);
        if (r % 2 != 0)
        {
            engine.handleUpdateNowIfNeeded();
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        engine.handleUpdateNowIfNeeded();
        fastest = std::min (fastest, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    return fastest;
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

    std::printf ("Reverb room rebuild (prepared engine, 44.1 kHz): wall time per request\n");
    // Tracks the slowest preset's rebuild, which is printed against the target.
    double largest = 0.0;
    for (int preset = 0; preset < Morrowhall::kNumReverbPresets; ++preset)
    {
        const double seconds = rebuildSeconds (preset);
        largest = std::max (largest, seconds);
        std::printf ("  preset %2d: %6.2f ms\n", preset, seconds * 1000.0);
    }
    std::printf ("  largest: %6.2f ms (target: well under 20 ms)\n", largest * 1000.0);
}
