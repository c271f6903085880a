#include "rooms/CorridorReverbEngine.h"
#include "DecayMapping.h"
#include "EngineRig.h"
#include "RoomsTestHelpers.h"
#include "dsp/ThreadRandom.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using Morrowhall::CorridorReverbEngine;

namespace
{
constexpr double kRate = 44100.0;

using roomstest::makeEngine;

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** What the settings and the room set-up leave in a built graph, for comparing two engines. */
struct GraphState
{
    std::vector<float> values;

    explicit GraphState (const Morrowhall::NetworkGraph& g)
    {
        values = {g.wet, g.dry, g.width, g.lowPassCutoff, g.highPassCutoff, g.preDelayLine.getTargetDelay()};
        for (std::size_t i = 0; i < g.getNumRooms(); ++i)
        {
            const auto& room = g.getRoom (i);
            const auto& net = room.network;
            values.insert (values.end(),
                           {room.geometry.scale, room.feedback, room.brightness, room.modDepth, room.modRate,
                            room.diffusion, room.rmsSensitivity, room.level, room.pan, net.getFeedbackTarget(),
                            net.getModulationDepthTarget(), net.getModulationRate(), net.getDiffusionTarget()});
        }
        for (std::size_t c = 0; c < g.getNumConnections(); ++c)
            values.insert (values.end(), {g.getConnection (c).inputGain, g.getConnection (c).outputGain});
    }

    bool operator== (const GraphState& other) const { return values == other.values; }
};
} // namespace

//==============================================================================
// The apply steps, reached both through a setter (the lock is free) and through a rebuild.

namespace
{
/** The wet output (Space 1) of a noise burst followed by its tail. */
roomstest::Stereo wetResponse (int preset, roomstest::ReverbSettings s, double burstSeconds, double tailSeconds)
{
    s.space = 1.0f;
    auto engine = makeEngine (preset, s);
    return roomstest::render (*engine, roomstest::noise ((std::size_t) (burstSeconds * kRate), 9),
                              (std::size_t) (tailSeconds * kRate));
}

/** T60 of the wet tail after a short burst. */
double tailT60 (int preset, const roomstest::ReverbSettings& s)
{
    const auto out = wetResponse (preset, s, 0.05, 6.0);
    const auto burst = (std::size_t) (0.05 * kRate);
    return orvtest::decayTimeT60 (orvtest::slice (out.left, burst, out.left.size() - burst), kRate);
}

/** Level of one band against another in the wet output of a long noise burst, in dB. */
double bandBalanceDb (int preset, const roomstest::ReverbSettings& s, double lo, double hi, double refLo, double refHi)
{
    const auto out = wetResponse (preset, s, 1.0, 0.0);
    const auto steady = orvtest::slice (out.left, (std::size_t) (0.5 * kRate), (std::size_t) (0.5 * kRate));
    return 10.0 *
           std::log10 (orvtest::bandEnergy (steady, lo, hi, kRate) / orvtest::bandEnergy (steady, refLo, refHi, kRate));
}

using Readout = std::function<std::vector<float> (const Morrowhall::NetworkGraph&)>;

/** What a setter applies to a built engine is what a rebuild with that setting applies. */
void expectSetterMatchesRebuild (int preset, roomstest::ReverbSettings s,
                                 const std::function<void (CorridorReverbEngine&)>& set,
                                 const std::function<void (roomstest::ReverbSettings&)>& store, const Readout& read)
{
    auto bySetter = makeEngine (preset, s);
    set (*bySetter);
    store (s);
    auto byRebuild = makeEngine (preset, s);
    EXPECT_EQ (read (bySetter->getGraph()), read (byRebuild->getGraph()));
}

std::vector<float> decayReadout (const Morrowhall::NetworkGraph& g)
{
    std::vector<float> v;
    for (std::size_t i = 0; i < g.getNumRooms(); ++i)
        v.insert (v.end(), {g.getRoom (i).feedback, g.getRoom (i).network.getFeedbackTarget()});
    for (std::size_t c = 0; c < g.getNumConnections(); ++c)
        v.insert (v.end(), {g.getConnection (c).inputGain, g.getConnection (c).outputGain});
    return v;
}

std::vector<float> toneReadout (const Morrowhall::NetworkGraph& g) { return {g.lowPassCutoff, g.highPassCutoff}; }

std::vector<float> flowReadout (const Morrowhall::NetworkGraph& g)
{
    std::vector<float> v;
    for (std::size_t i = 0; i < g.getNumRooms(); ++i)
    {
        const auto& room = g.getRoom (i);
        v.insert (v.end(), {room.modDepth, room.modRate, room.diffusion, room.rmsSensitivity,
                            room.network.getModulationDepthTarget(), room.network.getModulationRate(),
                            room.network.getDiffusionTarget(), room.network.getFeedbackTarget()});
    }
    return v;
}
} // namespace

TEST (ReverbEngineApply, DecayAndSizeLengthenTheTailAndSettersMatchARebuild)
{
    roomstest::ReverbSettings s;
    s.flow = 0.0f;
    s.roomDecay = 0.3f;
    const double short_ = tailT60 (2, s);
    s.roomDecay = 0.7f;
    const double long_ = tailT60 (2, s);
    EXPECT_GT (long_, 1.3 * short_) << "more decay, longer tail";

    // A small room (mapped size below 1.5) rings shorter still than its size alone makes it.
    s.roomSize = 0.0f;
    const double small = tailT60 (2, s);
    EXPECT_LT (small, long_);
    EXPECT_GT (small, 0.0);

    for (float size : {0.0f, 0.5f})
        for (float decay : {0.0f, 0.6f, 1.0f})
        {
            SCOPED_TRACE (testing::Message() << "size " << size << ", decay " << decay);
            roomstest::ReverbSettings start;
            start.roomSize = size;
            start.flow = 0.0f; // the network then carries the room's own feedback
            expectSetterMatchesRebuild (
                2, start, [&] (CorridorReverbEngine& e) { e.setRoomDecay (decay); },
                [&] (roomstest::ReverbSettings& r) { r.roomDecay = decay; }, decayReadout);
        }
}

TEST (ReverbEngineApply, UpToDecay09EveryPipeCarriesTheDecaysCoupling)
{
    // Below the top of the knob no room gathers enough for its pipes to be held back: they carry
    // the decay's coupling as written, at every size.
    for (const int preset : {6, 5, 9, 2})
    {
        auto engine = makeEngine (preset);
        const auto& graph = engine->getGraph();
        ASSERT_GT (graph.getNumConnections(), 0u);
        for (int size = 0; size <= 10; ++size)
            for (int decay = 0; decay <= 18; ++decay)
            {
                const float sizeSetting = 0.1f * (float) size, decaySetting = 0.05f * (float) decay;
                engine->setRoomSize (sizeSetting);
                engine->setRoomDecay (decaySetting);
                const auto written = roomstest::writtenDecay (sizeSetting, decaySetting, engine->getSettings().flow);
                for (std::size_t c = 0; c < graph.getNumConnections(); ++c)
                {
                    ASSERT_NEAR (graph.getConnection (c).inputGain, written.pipeGain, 1.0e-6)
                        << "preset " << preset << ", size " << sizeSetting << ", decay " << decaySetting;
                    ASSERT_EQ (graph.getConnection (c).outputGain, graph.getConnection (c).inputGain);
                }
            }
    }
}

TEST (ReverbEngineApply, PipeGainsGlideWhenTheDecayIsTurned)
{
    // Near the top of the knob the pipes close quickly as the rooms come to hold their sound: a
    // sweep moves them by up to a fifth of their range from one block to the next. They glide
    // there instead of stepping, and arrive.
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    roomstest::ReverbSettings s;
    s.roomSize = 1.0f;
    s.roomDecay = 0.9f;
    auto engine = makeEngine (9, s, rate);
    const auto& graph = engine->getGraph();
    const auto input = roomstest::noise ((std::size_t) (1.6 * rate), 3);
    std::size_t n = 0;
    float l = 0.0f, r = 0.0f;
    for (; n < (std::size_t) (0.2 * rate); ++n)
        engine->process (0.1f * input[n], 0.1f * input[n], l, r);

    // A 1 s sweep from 0.9 to the top in blocks of 512, then 0.3 s for the glide to arrive.
    std::vector<float> heard (graph.getNumConnections()), set (graph.getNumConnections());
    for (std::size_t c = 0; c < heard.size(); ++c)
        heard[c] = set[c] = graph.getConnection (c).inputGainNow;
    double largestStep = 0.0, largestSetMove = 0.0;
    const int blocks = (int) std::lround (rate / block);
    for (int b = 1; b <= blocks + 30; ++b)
    {
        engine->setRoomDecay (std::min (1.0f, 0.9f + 0.1f * (float) b / (float) blocks));
        for (std::size_t c = 0; c < set.size(); ++c)
        {
            largestSetMove = std::max (largestSetMove, (double) std::abs (graph.getConnection (c).inputGain - set[c]));
            set[c] = graph.getConnection (c).inputGain;
        }
        for (int k = 0; k < block; ++k, ++n)
        {
            engine->process (0.1f * input[n], 0.1f * input[n], l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
            for (std::size_t c = 0; c < heard.size(); ++c)
            {
                const auto& connection = graph.getConnection (c);
                largestStep = std::max (largestStep, (double) std::abs (connection.inputGainNow - heard[c]));
                heard[c] = connection.inputGainNow;
                ASSERT_EQ (connection.outputGainNow, connection.inputGainNow);
            }
        }
    }
    EXPECT_GT (largestSetMove, 0.1) << "the sweep should move the pipes quickly somewhere";
    EXPECT_LT (largestStep, 0.005) << "a pipe gain stepped";
    for (std::size_t c = 0; c < graph.getNumConnections(); ++c)
        EXPECT_NEAR (graph.getConnection (c).inputGainNow, graph.getConnection (c).inputGain, 1.0e-4);
}

TEST (ReverbEngineApply, ARoomNotYetHeardTakesItsSettingsAtOnce)
{
    // Settings pushed after preparing and before the first sample (as the processor's first
    // block does) sound exactly as if the room had been built with them: the lines, loop gains,
    // pipe gains, modulation and widening start there instead of gliding from the prepared values
    // under the first notes.
    roomstest::ReverbSettings wanted;
    wanted.roomSize = 1.0f;
    wanted.roomDecay = 0.85f;
    wanted.width = 1.35f;
    roomstest::ReverbSettings prepared = wanted;
    prepared.roomSize = 0.5f;
    prepared.roomDecay = 0.6f;
    prepared.width = 1.0f;

    const auto burst = roomstest::noise ((std::size_t) (0.01 * kRate), 5);
    orvanth::seedThreadRandom (8);
    auto built = makeEngine (9, wanted);
    const auto expected = roomstest::render (*built, burst, (std::size_t) (0.3 * kRate));

    orvanth::seedThreadRandom (8);
    auto pushed = makeEngine (9, prepared);
    pushed->setRoomSize (wanted.roomSize);
    pushed->setRoomDecay (wanted.roomDecay);
    pushed->setWidth (wanted.width);
    for (std::size_t c = 0; c < pushed->getGraph().getNumConnections(); ++c)
        EXPECT_EQ (pushed->getGraph().getConnection (c).inputGainNow, pushed->getGraph().getConnection (c).inputGain);
    const auto heard = roomstest::render (*pushed, burst, (std::size_t) (0.3 * kRate));

    double largest = 0.0;
    for (std::size_t n = 0; n < expected.left.size(); ++n)
        largest = std::max ({largest, (double) std::abs (heard.left[n] - expected.left[n]),
                             (double) std::abs (heard.right[n] - expected.right[n])});
    EXPECT_LT (largest, 1.0e-5 * std::max (orvtest::peak (expected.left), orvtest::peak (expected.right)));
}

TEST (ReverbEngineApply, CutsShapeTheWetSpectrumAndSettersMatchARebuild)
{
    roomstest::ReverbSettings s;
    s.highCut = 0.0f;
    const double open = bandBalanceDb (6, s, 4000.0, 8000.0, 200.0, 400.0);
    s.highCut = 1.0f;
    const double dark = bandBalanceDb (6, s, 4000.0, 8000.0, 200.0, 400.0);
    EXPECT_LT (dark, open - 20.0) << "the high cut takes the top off the wet side";

    s.highCut = 0.55f;
    s.lowCut = 0.0f;
    const double full = bandBalanceDb (6, s, 40.0, 80.0, 1000.0, 2000.0);
    s.lowCut = 1.0f;
    const double thin = bandBalanceDb (6, s, 40.0, 80.0, 1000.0, 2000.0);
    EXPECT_LT (thin, full - 10.0) << "the low cut takes the bottom off the wet side";

    for (float cut : {0.0f, 0.55f, 1.0f})
    {
        SCOPED_TRACE (cut);
        expectSetterMatchesRebuild (
            6, {},
            [&] (CorridorReverbEngine& e)
            {
                e.setHighCut (cut);
                e.setLowCut (1.0f - cut);
            },
            [&] (roomstest::ReverbSettings& r)
            {
                r.highCut = cut;
                r.lowCut = 1.0f - cut;
            },
            toneReadout);
    }
}

TEST (ReverbEngineApply, FlowBloomsTheTailAndSettersMatchARebuild)
{
    roomstest::ReverbSettings s;
    s.roomDecay = 0.5f;
    s.flow = 0.0f;
    const double still = tailT60 (2, s);
    s.flow = 1.0f;
    const double flowing = tailT60 (2, s);
    EXPECT_GT (flowing, 1.1 * still) << "flow lifts the rooms' loop gain";

    for (float flow : {0.0f, 0.2f, 1.0f})
    {
        SCOPED_TRACE (flow);
        roomstest::ReverbSettings start;
        start.flow = 0.5f;
        expectSetterMatchesRebuild (
            2, start, [&] (CorridorReverbEngine& e) { e.setFlow (flow); },
            [&] (roomstest::ReverbSettings& r) { r.flow = flow; }, flowReadout);
    }
}

TEST (ReverbEngineApply, SpaceCrossfadesDryAndWetWithEqualPower)
{
    // An impulse: its direct sound is the dry side (the wet side arrives after the pre-delay),
    // everything after it the wet side.
    struct Heard
    {
        double direct, wetEnergy;
    };
    const auto hear = [] (float space)
    {
        roomstest::ReverbSettings s;
        s.space = space;
        auto engine = makeEngine (2, s);
        roomstest::render (*engine, {}, (std::size_t) kRate); // the rooms settle
        orvtest::Signal click ((std::size_t) kRate, 0.0f);
        click[0] = 1.0f;
        const auto out = roomstest::render (*engine, click);
        double wetEnergy = 0.0;
        for (std::size_t n = 1; n < out.left.size(); ++n)
            wetEnergy += (double) out.left[n] * out.left[n] + (double) out.right[n] * out.right[n];
        return Heard{out.left[0], wetEnergy};
    };

    const auto none = hear (0.0f), half = hear (0.5f), full = hear (1.0f);
    EXPECT_EQ (none.direct, 1.0);
    EXPECT_EQ (none.wetEnergy, 0.0);
    EXPECT_LT (std::abs (full.direct), 1.0e-6) << "no dry signal left";
    EXPECT_GT (full.wetEnergy, 0.0);

    // Half way, each side at -3 dB of its own full level.
    EXPECT_NEAR (orvtest::toDb (half.direct), -3.01, 0.05);
    EXPECT_NEAR (10.0 * std::log10 (half.wetEnergy / full.wetEnergy), -3.01, 0.1);
}

TEST (ReverbEngineApply, SettingsClampAndNonFiniteValuesFallToTheBottom)
{
    CorridorReverbEngine engine;
    engine.setSpace (2.0f);
    engine.setRoomSize (-1.0f);
    engine.setRoomDecay (std::numeric_limits<float>::quiet_NaN());
    engine.setLowCut (std::numeric_limits<float>::infinity());
    engine.setFlow (-std::numeric_limits<float>::infinity());
    engine.setWidth (3.0f);

    const auto s = engine.getSettings();
    EXPECT_EQ (s.space, 1.0f);
    EXPECT_EQ (s.roomSize, 0.0f);
    EXPECT_EQ (s.roomDecay, 0.0f);
    EXPECT_EQ (s.lowCut, 1.0f);
    EXPECT_EQ (s.flow, 0.0f);
    EXPECT_EQ (s.width, 2.0f);

    engine.setWidth (-0.5f);
    EXPECT_EQ (engine.getSettings().width, 0.0f);
}

TEST (ReverbEngineBuild, PreDelayHoldsTheWetSignalBackByUpTo200Ms)
{
    // The first wet sample of an impulse comes later by preDelay * 200 ms than with none (the
    // rooms first settle, so their lines have glided to the room's lengths in both runs; their
    // delay modulation, at another phase when the impulse arrives later, moves the earliest
    // reflection by a few samples).
    struct Case
    {
        double rate;
        float preDelay;
        long samples;
    };
    const auto onset = [] (double rate, float preDelay)
    {
        roomstest::ReverbSettings s;
        s.preDelay = preDelay;
        auto engine = makeEngine (2, s, rate);
        roomstest::render (*engine, {}, (std::size_t) rate);
        orvtest::Signal impulse ((std::size_t) (0.5 * rate), 0.0f);
        impulse[0] = 1.0f;
        const auto y = roomstest::render (*engine, impulse);
        return orvtest::firstAbove (y.right, 1.0e-5);
    };
    for (const auto& c : {Case{44100.0, 0.5f, 4410}, Case{44100.0, 1.0f, 8820}, Case{48000.0, 0.25f, 2400}})
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, pre-delay " << c.preDelay);
        const long none = onset (c.rate, 0.0f);
        ASSERT_GT (none, 0);
        EXPECT_NEAR (onset (c.rate, c.preDelay) - none, c.samples, 0.001 * c.rate);
    }
}

TEST (ReverbEngineBuild, ResetAndPreparingSilenceTheTail)
{
    // From the first sample: a tone filter's memory or a ring's waiting input sum left over
    // would be heard as a thump or a faint tail with nothing played.
    roomstest::ReverbSettings s;
    s.roomDecay = 0.9f;
    const orvtest::Signal silence (22050);
    for (int preset : {5, 8}) // a star, a ring
    {
        auto ringing = makeEngine (preset, s);
        roomstest::render (*ringing, roomstest::noise (22050, 9));
        const auto tail = roomstest::render (*ringing, silence);
        EXPECT_GT (orvtest::peak (tail.left), 0.01) << "preset " << preset;

        for (bool prepare : {false, true})
        {
            SCOPED_TRACE (testing::Message() << "preset " << preset << (prepare ? ", prepared" : ", reset"));
            auto engine = makeEngine (preset, s);
            roomstest::render (*engine, roomstest::noise (22050, 9));
            if (prepare)
                engine->prepare (kRate);
            else
                engine->reset();
            const auto after = roomstest::render (*engine, silence);
            EXPECT_LT (orvtest::peak (after.left), 1.0e-6);
            EXPECT_LT (orvtest::peak (after.right), 1.0e-6);
        }
    }
}

//==============================================================================
// Room requests.

TEST (ReverbEngineRooms, RequestsClampToTheElevenPresets)
{
    const std::pair<int, int> cases[] = {{12, 10}, {-3, 0}, {7, 7}};
    for (const auto& [request, built] : cases)
    {
        SCOPED_TRACE (testing::Message() << "request " << request);
        auto engine = makeEngine (2);
        engine->setRoom (request);
        EXPECT_EQ (engine->getPendingPreset(), built);
        EXPECT_TRUE (engine->isUpdatePending());

        engine->handleUpdateNowIfNeeded();
        EXPECT_EQ (engine->getCurrentPreset(), built);
        EXPECT_EQ ((int) engine->getGraph().getNumRooms(),
                   std::max (Morrowhall::kReverbPresets.rooms[(std::size_t) built], 2));
        EXPECT_EQ (engine->getLoadedPreset().topology, Morrowhall::kReverbPresets.topology[(std::size_t) built]);
    }
}

TEST (ReverbEngineRooms, SeveralRequestsBeforeTheRebuildBuildOnlyTheLast)
{
    struct Case
    {
        std::vector<int> requests;
        int built;
        std::size_t rooms;
    };
    const Case cases[] = {
        {{5, 9}, 9, 4},    // a chain of 4
        {{5, 2}, 2, 5},    // back to the built preset: the request for 5 is gone
        {{9, 0, 3}, 3, 2}, // two metal boxes
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (2);
        for (int p : c.requests)
            engine->setRoom (p);

        engine->handleUpdateNowIfNeeded();
        EXPECT_EQ (engine->getCurrentPreset(), c.built);
        EXPECT_EQ (engine->getGraph().getNumRooms(), c.rooms);
        EXPECT_FALSE (engine->isUpdatePending()) << "a second rebuild was queued";
    }
}

TEST (ReverbEngineRooms, RequestingTheBuiltPresetDoesNothing)
{
    auto engine = makeEngine (6);
    ASSERT_TRUE (engine->isReady());
    engine->setRoom (6);
    EXPECT_FALSE (engine->isUpdatePending());

    // Before the first build any request is carried out.
    CorridorReverbEngine fresh;
    EXPECT_FALSE (fresh.isReady());
    fresh.setRoom (2);
    EXPECT_TRUE (fresh.isUpdatePending());
    fresh.cancelPendingUpdate();
}

TEST (ReverbEngineRooms, PrepareBuildsTheLastRequestAndCancelsItsUpdate)
{
    CorridorReverbEngine engine;
    engine.setRoom (7);
    engine.prepare (48000.0);
    EXPECT_FALSE (engine.isUpdatePending());
    EXPECT_EQ (engine.getCurrentPreset(), 7);
    EXPECT_EQ (engine.getGraph().getNumRooms(), 5u);
    EXPECT_EQ (engine.getGraph().getSampleRate(), 48000.0);

    // No request at all: the default preset.
    CorridorReverbEngine unrequested;
    unrequested.prepare (kRate);
    EXPECT_EQ (unrequested.getCurrentPreset(), 2);
    EXPECT_EQ (unrequested.getGraph().getNumRooms(), 5u);
}

//==============================================================================
// While someone else holds the lock (a rebuild or preparation in progress).

TEST (ReverbEngineLock, ProcessPassesOnlyTheDryPartBitForBit)
{
    // While a rebuild holds the lock the dry path goes on exactly as before, and nothing else.
    for (float space : {0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE (testing::Message() << "space " << space);
        roomstest::ReverbSettings s;
        s.space = space;
        auto engine = makeEngine (2, s);
        roomstest::render (*engine, roomstest::noise (4410, 3));
        const float dry = engine->getGraph().dry;

        const float inputs[] = {0.25f, -0.7f, 1.0e-38f, -0.0f, 3.5f, std::numeric_limits<float>::denorm_min()};
        auto& lock = engine->getLockForTesting();
        lock.enter();
        for (float x : inputs)
        {
            float l = 0.0f, r = 0.0f;
            engine->process (x, -x * 0.5f, l, r);
            EXPECT_TRUE (sameBits (l, dry * x)) << x;
            EXPECT_TRUE (sameBits (r, dry * (-x * 0.5f))) << x;

            float inPlaceLeft = x, inPlaceRight = 2.0f * x;
            engine->process (inPlaceLeft, inPlaceRight, inPlaceLeft, inPlaceRight);
            EXPECT_TRUE (sameBits (inPlaceLeft, dry * x)) << x;
            EXPECT_TRUE (sameBits (inPlaceRight, dry * (2.0f * x))) << x;
        }
        lock.exit();

        // Free again: the reverb runs.
        const auto again = roomstest::noise (4410, 4);
        const auto out = roomstest::render (*engine, again);
        double wetPart = 0.0;
        for (std::size_t n = 0; n < again.size(); ++n)
            wetPart = std::max (wetPart, (double) std::abs (out.left[n] - dry * again[n]));
        if (space > 0.0f)
        {
            EXPECT_GT (wetPart, 1.0e-3);
        }
    }
}

TEST (ReverbEngineLock, SettersOnlyStoreAndTheNextRebuildAppliesThem)
{
    auto engine = makeEngine (2);
    roomstest::render (*engine, roomstest::noise (4410, 4));
    const GraphState before (engine->getGraph());
    const auto writeIndex = engine->getGraph().preDelayLine.getWriteIndex();
    ASSERT_NE (writeIndex, 0u);

    roomstest::ReverbSettings changed;
    changed.roomSize = 0.1f;
    changed.roomDecay = 0.95f;
    changed.lowCut = 0.5f;
    changed.highCut = 0.2f;
    changed.brightness = 0.9f;
    changed.flow = 0.7f;
    changed.preDelay = 0.3f;
    changed.width = 0.4f;
    changed.space = 0.25f;

    auto& lock = engine->getLockForTesting();
    lock.enter();
    engine->setRoomSize (changed.roomSize);
    engine->setRoomDecay (changed.roomDecay);
    engine->setLowCut (changed.lowCut);
    engine->setHighCut (changed.highCut);
    engine->setBrightness (changed.brightness);
    engine->setFlow (changed.flow);
    engine->setPreDelay (changed.preDelay);
    engine->setWidth (changed.width);
    engine->setSpace (changed.space);
    engine->reset(); // clears nothing
    lock.exit();

    const auto stored = engine->getSettings();
    EXPECT_EQ (stored.roomSize, changed.roomSize);
    EXPECT_EQ (stored.roomDecay, changed.roomDecay);
    EXPECT_EQ (stored.lowCut, changed.lowCut);
    EXPECT_EQ (stored.highCut, changed.highCut);
    EXPECT_EQ (stored.brightness, changed.brightness);
    EXPECT_EQ (stored.flow, changed.flow);
    EXPECT_EQ (stored.preDelay, changed.preDelay);
    EXPECT_EQ (stored.width, changed.width);
    EXPECT_EQ (stored.space, changed.space);

    EXPECT_TRUE (GraphState (engine->getGraph()) == before) << "a setter applied without the lock";
    EXPECT_EQ (engine->getGraph().preDelayLine.getWriteIndex(), writeIndex) << "reset cleared without the lock";

    // The next rebuild builds exactly what an engine prepared with these settings builds.
    engine->setRoom (5);
    roomstest::completeRoomChange (*engine);
    const auto reference = makeEngine (5, changed);
    EXPECT_TRUE (GraphState (engine->getGraph()) == GraphState (reference->getGraph()));
}

TEST (ReverbEngineLock, ALaterSetterAppliesAValueThatWaited)
{
    auto engine = makeEngine (2);
    auto& lock = engine->getLockForTesting();

    lock.enter();
    engine->setLowCut (1.0f);
    lock.exit();
    EXPECT_NEAR (engine->getGraph().highPassCutoff, 89.6f, 0.01f);

    // The high cut shares the tone step, which reads every stored setting.
    engine->setHighCut (0.55f);
    EXPECT_NEAR (engine->getGraph().highPassCutoff, 521.6f, 0.01f);
}

//==============================================================================

TEST (ReverbEngineRealTime, ProcessingAndSettersAllocateNothingAfterARebuild)
{
    auto engine = makeEngine (2);
    const auto input = roomstest::noise (2048, 8);

    for (int preset : {9, 6, 5, 2})
    {
        SCOPED_TRACE (testing::Message() << "preset " << preset);
        engine->setRoom (preset);
        roomstest::completeRoomChange (*engine);
        ASSERT_EQ (engine->getCurrentPreset(), preset);

        orvtest::AllocationScope scope;
        // Before the new room has sounded, settings are taken at once.
        engine->setRoomSize (0.6f);
        engine->setWidth (1.35f);
        engine->jumpToSpace();
        float l = 0.0f, r = 0.0f;
        for (float x : input)
            engine->process (x, x, l, r);
        engine->setSpace (0.6f);
        engine->setRoomSize (0.3f);
        engine->setRoomDecay (0.8f);
        engine->setWidth (1.0f);
        engine->setLowCut (0.1f);
        engine->setFlow (0.2f);
        engine->setHighCut (0.5f);
        engine->setBrightness (0.5f);
        engine->setPreDelay (0.1f);
        for (float x : input)
            engine->process (x, x, l, r);
        engine->reset();
        EXPECT_EQ (scope.count(), 0u);
    }
}
