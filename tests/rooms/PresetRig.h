/*
 * Rebuilds a NetworkGraph by hand in the same steps the reverb engine uses for a preset, so tests
 * can drive the graph without the engine. ReverbSettings holds the knob values. buildPreset turns
 * them into room feedback, pipe gains, filter cutoffs, pre-delay, mix and per-room modulation.
 * makePresetGraph prepares a graph at a sample rate before building it, and render streams a mono
 * signal through it.
 */
#pragma once

#include "rooms/NetworkGraph.h"
#include "rooms/ReverbPresets.h"
#include "support/Analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace roomstest
{
/** The reverb settings as the processor leaves them after preparing (wet level at full). */
struct ReverbSettings
{
    // Tests override single fields and leave the rest at these defaults.
    float roomSize = 0.5f;
    float roomDecay = 0.6f;
    float lowCut = 0.1f;
    float highCut = 0.55f;
    float brightness = 0.55f;
    float flow = 0.2f;
    float preDelay = 0.05f;
    float width = 1.35f;
    float space = 1.0f;
};

// A NaN v fails both comparisons and comes out as hi.
inline float clampTo (float v, float lo, float hi) { return std::max (lo, std::min (hi, v)); }

/** Rebuilds a prepared graph for a preset in the order the reverb engine does: topology, order,
    size, room decay, tone filters, pre-delay, width, brightness, wet and dry, the preset's rooms,
    room 0 centred at full level, flow; then resolves the nodes. */
inline void buildPreset (Morrowhall::NetworkGraph& graph, int preset, const ReverbSettings& s = {})
{
    using namespace Morrowhall;
    const auto& table = kReverbPresets;
    // The preset is used as an index into the table arrays without a range check, so it must be a
    // valid preset number.
    const auto p = static_cast<std::size_t> (preset);

    // Rooms and pipes from an earlier build are dropped first, so rebuilding the same graph for
    // another preset does not stack rooms.
    graph.removeAllRoomsAndPipes();
    buildTopology (graph, table.topology[p], table.rooms[p]);
    graph.updateProcessingOrder();

    const float size = mapSize (s.roomSize);
    graph.setSize (size);
    // Below a scale of 1.5, t runs from 0 at 0.25 to 1 at 1.5. At a scale of 0.5, t is 0.2, so
    // both gains are multiplied by 0.88 and the high-pass rises by 120 Hz.
    const bool small = size < 1.5f;
    const float t = clampTo ((size - 0.25f) / 1.25f, 0.0f, 1.0f);

    // At the default decay of 0.6, a is 0.1296, which gives fb of about 0.5647 and cg of about
    // 0.6512 before any small-room cut.
    const float a = std::pow (s.roomDecay, 4.0f);
    float fb = 0.5f + 0.4995f * a;
    float cg = 0.6f + 0.395f * a;
    if (small)
    {
        fb *= 0.85f + 0.15f * t;
        cg *= 0.85f + 0.15f * t;
    }
    const auto n = static_cast<int> (graph.getNumRooms());
    for (int i = 0; i < n; ++i)
    {
        auto* room = graph.findRoom (i);
        // The room keeps the value without flow; the flow loop below hands the network the boosted
        // value.
        room->feedback = clampTo (fb, 0.1f, 1.5f);
        room->network.setFeedback (room->feedback);
    }
    for (std::size_t c = 0; c < graph.getNumConnections(); ++c)
        graph.getConnection (c).inputGain = graph.getConnection (c).outputGain = clampTo (cg, 0.0f, 1.0f);

    // A high cut of 0.55 gives 0.45 * 19200 + 800 = 9440 Hz.
    graph.lowPassCutoff = clampTo ((1.0f - s.highCut) * 19200.0f + 800.0f, 200.0f, 20000.0f);
    // With a low cut of 0.1 and a decay of 0.6 this is 48 + 20 + 21.6 = 89.6 Hz before the
    // small-room lift.
    float hp = s.lowCut * 480.0f + 20.0f + s.roomDecay * s.roomDecay * 60.0f;
    if (small)
        hp += (1.0f - t) * 150.0f;
    graph.highPassCutoff = clampTo (hp, 20.0f, 2000.0f);
    graph.updateFilterCoefficients();

    // A pre-delay of 0.05 maps to 10 ms, which is 441 samples at 44.1 kHz. This reads the line's
    // sample rate, so the graph must be prepared first.
    graph.preDelayLine.setDelay (s.preDelay * 200.0f * 0.001f * (float) graph.preDelayLine.getSampleRate());
    graph.width = s.width;
    graph.setBrightness (2.0f - 1.8f * s.brightness);
    // Equal-power crossfade over a quarter turn: a space of 1 gives dry near 0 and wet 1.4.
    graph.dry = std::cos (s.space * 1.5707964f);
    graph.wet = std::sin (s.space * 1.5707964f) * 1.4f;

    // Preset room setup runs after the global settings. Room 0 is then forced to full level and
    // centred, whatever the preset set.
    configureRoomsForPreset (graph, preset);
    graph.findRoom (0)->level = 1.0f;
    graph.findRoom (0)->pan = 0.0f;

    const float f = s.flow;
    for (int i = 0; i < n; ++i)
    {
        auto* room = graph.findRoom (i);
        room->modDepth = clampTo (table.modDepth[p] * (5.0f * f + 1.0f), 0.0f, 1.0f);
        // The rate factor spreads across rooms, from 0.6 for room 0 to just under 1.4 for the
        // last. A flow of 0.2 doubles the depth factor and multiplies the rate by 1.3.
        room->modRate =
            clampTo (table.modRate[p] * (1.5f * f + 1.0f) * (0.8f * (float) i / (float) n + 0.6f), 0.1f, 5.0f);
        room->rmsSensitivity = 0.7f * f;
        room->network.setModulationDepth (clampTo (room->modDepth * (1.0f + 0.7f * f), 0.0f, 1.0f));
        room->network.setModulationRate (room->modRate);
        room->diffusion = clampTo (std::min (0.35f * f + table.diffusion[p], 0.95f), 0.0f, 1.0f);
        room->network.setDiffusion (room->diffusion);
        // A flow of 0.2 raises the network's feedback by a factor of 1.07 over the stored room
        // feedback.
        room->network.setFeedback (room->feedback * (1.0f + 0.35f * f));
    }

    // Nodes are resolved only after every room and pipe is configured.
    graph.rebuildNodes();
}

inline std::unique_ptr<Morrowhall::NetworkGraph> makePresetGraph (int preset, const ReverbSettings& s = {},
                                                                  double rate = 44100.0)
{
    auto graph = std::make_unique<Morrowhall::NetworkGraph>();
    graph->prepare (rate);
    buildPreset (*graph, preset, s);
    return graph;
}

struct Stereo
{
    orvtest::Signal left, right;
};

/** Runs a mono signal into both inputs, followed by `tail` samples of silence. */
inline Stereo render (Morrowhall::NetworkGraph& graph, const orvtest::Signal& input, std::size_t tail = 0)
{
    const auto length = input.size() + tail;
    Stereo out{orvtest::Signal (length), orvtest::Signal (length)};
    for (std::size_t n = 0; n < length; ++n)
    {
        const float x = n < input.size() ? input[n] : 0.0f;
        graph.process (x, x, out.left[n], out.right[n]);
    }
    return out;
}
} // namespace roomstest
