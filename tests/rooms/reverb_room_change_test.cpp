#include "rooms/CorridorReverbEngine.h"
#include "EngineRig.h"
#include "RoomsTestHelpers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using Morrowhall::CorridorReverbEngine;

namespace juce
{
// The framework's message-loop step: with modal loops off, the way a test runs the message loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double kRate = 44100.0;
constexpr float kTwoPi = 6.2831853f;

std::unique_ptr<CorridorReverbEngine> prepared (int preset, const roomstest::ReverbSettings& s = {})
{
    return roomstest::makeEngine (preset, s, kRate);
}

/** Every setting a build or a setter leaves in the graph and its networks. */
std::vector<float> settingsOf (const Morrowhall::NetworkGraph& g)
{
    std::vector<float> v{g.wet, g.dry, g.width, g.lowPassCutoff, g.highPassCutoff, g.preDelayLine.getTargetDelay()};
    for (std::size_t i = 0; i < g.getNumRooms(); ++i)
    {
        const auto& room = g.getRoom (i);
        const auto& net = room.network;
        v.insert (v.end(),
                  {room.geometry.scale, room.feedback, room.brightness, room.modDepth, room.modRate, room.diffusion,
                   room.rmsSensitivity, room.level, room.pan, net.getFeedbackTarget(), net.getModulationDepthTarget(),
                   net.getModulationRate(), net.getDiffusionTarget(), net.getBrightnessTarget()});
        for (std::size_t k = 0; k < net.getNumLines(); ++k)
            v.push_back (net.getLine (k).getTargetDelay());
    }
    for (std::size_t c = 0; c < g.getNumConnections(); ++c)
        v.insert (v.end(), {g.getConnection (c).inputGain, g.getConnection (c).outputGain});
    return v;
}

/** A 110 Hz tone at -10 dBFS: smooth enough that any cut or jump in the output stands out. */
float tone (std::size_t n) { return 0.3f * std::sin (kTwoPi * 110.0f * static_cast<float> (n) / (float) kRate); }

} // namespace

//==============================================================================
// Settings and the network they are applied to.

TEST (ReverbEngineSettings, SizeOrDecayAwayAndBackGivesWhatAFreshBuildGives)
{
    // The flow's bloom and modulation stay on top of whatever the size and decay steps push.
    struct Case
    {
        float flow, sizeAway, decayAway;
    };
    const Case cases[] = {{0.2f, 0.1f, 0.6f}, {0.2f, 0.5f, 0.95f}, {0.7f, 0.9f, 0.3f}, {0.0f, 0.2f, 0.8f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "flow " << c.flow << ", size " << c.sizeAway << ", decay " << c.decayAway);
        roomstest::ReverbSettings s;
        s.flow = c.flow;
        auto moved = prepared (2, s);
        moved->setRoomSize (c.sizeAway);
        moved->setRoomDecay (c.decayAway);
        moved->setRoomSize (s.roomSize);
        moved->setRoomDecay (s.roomDecay);

        const auto fresh = prepared (2, s);
        EXPECT_EQ (settingsOf (moved->getGraph()), settingsOf (fresh->getGraph()));
    }
}

TEST (ReverbEngineSettings, AWaitingRequestLeavesTheBuiltRoomSoundingAsItself)
{
    // While preset 6 is requested and not yet built, preset 2 keeps running, and the settings
    // applied meanwhile are the ones a build of preset 2 with them would have.
    roomstest::ReverbSettings s;
    s.space = 0.8f;
    auto waiting = prepared (2, s);
    waiting->setRoom (6);
    ASSERT_TRUE (waiting->isUpdatePending());

    roomstest::ReverbSettings later = s;
    later.roomSize = 0.3f;
    later.roomDecay = 0.85f;
    waiting->setRoomSize (later.roomSize);
    waiting->setRoomDecay (later.roomDecay);

    const auto reference = prepared (2, later);
    EXPECT_EQ (waiting->getCurrentPreset(), 2);
    EXPECT_EQ (settingsOf (waiting->getGraph()), settingsOf (reference->getGraph()));

    const auto input = roomstest::noise (8192, 21);
    std::vector<float> a (input.size()), b (input.size());
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        float r = 0.0f;
        waiting->process (input[n], input[n], a[n], r);
        reference->process (input[n], input[n], b[n], r);
    }
    EXPECT_EQ (a, b);
    waiting->cancelPendingUpdate();
}

//==============================================================================
// Room changes in real time: the message thread rebuilds, the audio thread fades.

TEST (ReverbEngineRoomChange, TheWetFadesOutBeforeTheRebuildAndComesBackAfter)
{
    roomstest::ReverbSettings s;
    s.space = 0.6f;
    s.roomDecay = 0.8f;
    auto engine = prepared (2, s);

    constexpr std::size_t kBefore = 22050; // the room fills with the tone
    constexpr std::size_t kAfter = 22050;
    std::vector<float> out;
    out.reserve (kBefore + kAfter + 200000);
    std::size_t n = 0;
    std::size_t rebuiltAt = 0; // the first sample the new room processed
    const auto run = [&] (std::size_t count)
    {
        for (std::size_t k = 0; k < count; ++k, ++n)
        {
            float l = 0.0f, r = 0.0f;
            engine->process (tone (n), tone (n), l, r);
            out.push_back (l);
            if (rebuiltAt == 0 && engine->getCurrentPreset() == 9)
                rebuiltAt = n;
        }
    };
    run (kBefore);

    // The message thread takes its steps as it comes round, while the audio thread goes on.
    engine->setRoom (9);
    std::atomic<bool> rebuilt{false};
    std::thread messageThread (
        [&]
        {
            while (engine->getCurrentPreset() != 9)
            {
                engine->serviceRequests();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            rebuilt = true;
        });
    const std::size_t requestAt = n;
    while (!rebuilt)
        run (64);
    messageThread.join();
    run (kAfter);

    ASSERT_EQ (engine->getRequestRebuildCount(), 1);
    ASSERT_GT (rebuiltAt, requestAt);
    const std::size_t window = 2205; // 50 ms
    const double before = orvtest::largestJump (out, requestAt - window, requestAt);
    const double around = orvtest::largestJump (out, requestAt, rebuiltAt + window);
    EXPECT_LE (around, 2.0 * before) << "a step while the room changed";

    // The new room is heard again after the fade-in: more than the dry tone alone.
    const float dry = engine->getGraph().dry;
    double wet = 0.0;
    for (std::size_t k = rebuiltAt + 8820; k < out.size(); ++k)
        wet = std::max (wet, (double) std::abs (out[k] - dry * tone (k)));
    EXPECT_GT (wet, 0.01);
}

TEST (ReverbEngineRoomChange, TheMessageThreadNeverWaitsForTheAudioThread)
{
    // With the audio thread stalled, each step returns at once and the old room keeps its sound;
    // the rebuild comes at the first step after the audio thread has faded the wet out.
    roomstest::ReverbSettings s;
    s.space = 0.6f;
    auto engine = prepared (2, s);
    float l = 0.0f, r = 0.0f;
    for (std::size_t n = 0; n < 4410; ++n)
        engine->process (tone (n), tone (n), l, r);

    engine->setRoom (9);
    for (int tick = 0; tick < 20; ++tick) // 200 ms of timer ticks without a single sample
    {
        engine->serviceRequests();
        ASSERT_EQ (engine->getCurrentPreset(), 2) << "rebuilt without the fade";
    }

    const auto fadeSamples = (std::size_t) std::lround (CorridorReverbEngine::kWetFadeSeconds * kRate);
    for (std::size_t n = 0; n < fadeSamples + 1; ++n)
        engine->process (tone (n), tone (n), l, r);
    engine->serviceRequests();
    EXPECT_EQ (engine->getCurrentPreset(), 9);
    EXPECT_EQ (engine->getRequestRebuildCount(), 1);
}

TEST (ReverbEngineRoomChange, HostBlocksLongerThanTheFadeStillGetIt)
{
    // Blocks of 8192 samples (186 ms) with the message thread's ticks between them: the fade
    // runs inside a block, the rebuild waits for it, and the new room fades in.
    roomstest::ReverbSettings s;
    s.space = 0.6f;
    s.roomDecay = 0.8f;
    auto engine = prepared (2, s);
    constexpr int kHostBlock = 8192;
    std::vector<float> left, right (kHostBlock);
    std::size_t n = 0;
    const auto block = [&]
    {
        const auto start = left.size();
        left.resize (start + kHostBlock);
        for (int k = 0; k < kHostBlock; ++k, ++n)
            left[start + (std::size_t) k] = right[(std::size_t) k] = tone (n);
        engine->processBlock (left.data() + start, right.data(), kHostBlock);
    };
    for (int b = 0; b < 3; ++b)
        block();

    const std::size_t requestAt = left.size();
    engine->setRoom (9);
    engine->serviceRequests();
    int blocks = 0;
    while (engine->getCurrentPreset() != 9 && blocks < 10)
    {
        block();
        ++blocks;
        engine->serviceRequests();
    }
    ASSERT_EQ (engine->getCurrentPreset(), 9);
    EXPECT_EQ (blocks, 1) << "the fade runs within one long block";
    for (int b = 0; b < 2; ++b)
        block();

    const std::size_t window = 2205;
    const double before = orvtest::largestJump (left, requestAt - window, requestAt);
    const auto rebuiltAt = requestAt + kHostBlock;
    EXPECT_LE (orvtest::largestJump (left, requestAt, rebuiltAt + window), 2.0 * before)
        << "a step while the room changed";

    // Between the fade-out and the fade-in only the dry tone sounds.
    const float dry = engine->getGraph().dry;
    EXPECT_LT (std::abs (left[rebuiltAt] - dry * tone (rebuiltAt)), 1.0e-3f);
}

TEST (ReverbEngineRoomChange, AJumpInSpaceMovesTheOutputSmoothly)
{
    auto engine = prepared (2);
    engine->setSpace (0.2f);
    std::vector<float> out;
    for (std::size_t n = 0; n < 44100; ++n)
    {
        if (n == 22050)
            engine->setSpace (0.9f);
        float l = 0.0f, r = 0.0f;
        engine->process (tone (n), tone (n), l, r);
        out.push_back (l);
    }
    EXPECT_LE (orvtest::largestJump (out, 22050, 24255), 2.0 * orvtest::largestJump (out, 19845, 22050));
}

//==============================================================================
// Offline: the calling thread rebuilds, at a sample fixed by the request alone.

TEST (ReverbEngineOffline, ARequestIsBuiltOnTheRenderingThreadAtAFixedSample)
{
    const auto renderWithChange = [] (std::vector<int>& presetAt)
    {
        roomstest::ReverbSettings s;
        s.space = 0.7f;
        auto engine = prepared (2, s);
        engine->setOfflineRendering (true);
        const auto input = roomstest::noise (44100, 31);
        std::vector<float> out (input.size());
        presetAt.assign (input.size(), 0);
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            if (n == 11025)
                engine->setRoom (9);
            float r = 0.0f;
            engine->process (input[n], input[n], out[n], r);
            presetAt[n] = engine->getCurrentPreset();
        }
        EXPECT_FALSE (engine->isUpdatePending()) << "offline requests do not go to the message thread";
        return out;
    };

    std::vector<int> firstPresets, secondPresets;
    const auto first = renderWithChange (firstPresets);
    const auto second = renderWithChange (secondPresets);
    EXPECT_EQ (first, second);

    // Built once the wet has faded out over 20 ms from the request, and not before.
    const auto builtAt =
        static_cast<std::size_t> (std::find (firstPresets.begin(), firstPresets.end(), 9) - firstPresets.begin());
    EXPECT_NEAR ((double) builtAt - 11025.0, 0.02 * kRate, 1.0);
    EXPECT_EQ (firstPresets.back(), 9);
}

TEST (ReverbEngineOffline, ARequestBeforeAnythingIsHeardIsBuiltAtOnce)
{
    auto engine = prepared (2);
    engine->setOfflineRendering (true);
    engine->setRoom (5);
    EXPECT_EQ (engine->getCurrentPreset(), 5);
    EXPECT_EQ (engine->getGraph().getNumRooms(), 6u);
    EXPECT_FALSE (engine->isUpdatePending());

    // A request the message thread never reached is served once the render turns offline.
    auto waiting = prepared (2);
    waiting->setRoom (9);
    waiting->setOfflineRendering (true);
    EXPECT_EQ (waiting->getCurrentPreset(), 9);
    waiting->handleUpdateNowIfNeeded(); // offline: the message thread leaves it alone
    EXPECT_EQ (waiting->getCurrentPreset(), 9);
}

//==============================================================================
// Rebuilding reuses the storage sized when preparing.

TEST (ReverbEngineRebuild, ReusedRoomsSoundExactlyAsNewOnes)
{
    // A rebuild into storage that has run another preset sounds as one into storage never used.
    // Tone filters and widening off: they are the graph's, not the rooms', and keep their state.
    roomstest::ReverbSettings s;
    s.highCut = 0.0f;
    s.lowCut = 0.0f;
    s.roomDecay = 0.0f;
    s.width = 1.0f;
    const auto input = roomstest::noise (8192, 41);
    for (int preset : {0, 5, 9})
    {
        SCOPED_TRACE (testing::Message() << "preset " << preset);
        auto reused = prepared (preset == 5 ? 1 : 5, s);
        std::vector<float> scratch (input.size());
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            float r = 0.0f;
            reused->process (input[n], -input[n], scratch[n], r);
        }
        reused->setRoom (preset);
        roomstest::completeRoomChange (*reused);
        ASSERT_EQ (reused->getCurrentPreset(), preset);
        auto fresh = prepared (preset == 5 ? 1 : 5, s);
        fresh->setRoom (preset);
        roomstest::completeRoomChange (*fresh);

        std::vector<float> a (input.size()), b (input.size());
        for (std::size_t n = 0; n < 4410; ++n) // the reused one fades in: skip its fade
        {
            float r = 0.0f;
            reused->process (0.0f, 0.0f, a[n], r);
            fresh->process (0.0f, 0.0f, b[n], r);
        }
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            float r = 0.0f;
            reused->process (input[n], input[n], a[n], r);
            fresh->process (input[n], input[n], b[n], r);
        }
        EXPECT_EQ (a, b);
    }
}

TEST (ReverbEngineRebuild, ARebuildAtThePreparedRateAllocatesNoBuffers)
{
    // Sized once when preparing, so a rebuild costs no allocation.
    auto engine = prepared (2);
    for (int preset = 0; preset < Morrowhall::kNumReverbPresets; ++preset)
    {
        engine->setRoom (preset);
        orvtest::AllocationScope scope;
        engine->handleUpdateNowIfNeeded();
        EXPECT_EQ (scope.count(), 0u) << "preset " << preset;
    }
}

//==============================================================================
// Tail.

TEST (ReverbEngineTail, TheEstimateCoversTheMeasuredFallAndNoMore)
{
    // A burst, then silence until the output has fallen 100 dB below its peak (from full scale,
    // below anything a host could play) and stayed there for a second.
    struct Case
    {
        int preset;
        float size, decay;
    };
    const Case cases[] = {{6, 0.0f, 0.6f}, {5, 0.5f, 0.6f}, {9, 1.0f, 0.6f}, {2, 0.5f, 0.0f},
                          {2, 0.5f, 0.8f}, {9, 0.0f, 1.0f}, {6, 1.0f, 0.9f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "preset " << c.preset << ", size " << c.size << ", decay " << c.decay);
        roomstest::ReverbSettings s;
        s.roomSize = c.size;
        s.roomDecay = c.decay;
        auto engine = prepared (c.preset, s);
        const double estimate = engine->getTailSeconds();
        ASSERT_TRUE (std::isfinite (estimate));

        const auto burst = roomstest::noise (4410, 51);
        const auto limit = static_cast<std::size_t> ((estimate + 2.0) * kRate);
        const auto quietSpan = static_cast<std::size_t> (kRate);
        double peak = 0.0;
        std::size_t last = 0;
        for (std::size_t n = 0; n < limit && (n < burst.size() + quietSpan || n < last + quietSpan); ++n)
        {
            const float x = n < burst.size() ? burst[n] : 0.0f;
            float l = 0.0f, r = 0.0f;
            engine->process (x, x, l, r);
            const double level = std::max (std::abs (l), std::abs (r));
            peak = std::max (peak, level);
            if (level > peak * 1.0e-5) // -100 dB
                last = n;
        }
        const double measured = static_cast<double> (last - burst.size()) / kRate;
        EXPECT_GE (estimate, measured);
        EXPECT_LE (estimate, 2.0 * measured + 2.0) << "far beyond the tail: hosts would waste time";
    }
}

TEST (ReverbEngineTail, RoomsThatHoldTheirSoundHaveNoEnd)
{
    // At the top of the decay the large rooms hold; small rooms still ring out at any decay.
    roomstest::ReverbSettings top;
    top.roomDecay = 1.0f;
    EXPECT_EQ (prepared (2, top)->getTailSeconds(), std::numeric_limits<double>::infinity());
    top.roomSize = 0.0f;
    EXPECT_TRUE (std::isfinite (prepared (2, top)->getTailSeconds()));

    // Between the two, the estimate grows with the decay.
    double previous = 0.0;
    for (const float decay : {0.0f, 0.5f, 0.8f, 0.9f, 0.95f})
    {
        roomstest::ReverbSettings s;
        s.roomDecay = decay;
        const double seconds = prepared (2, s)->getTailSeconds();
        EXPECT_GT (seconds, previous) << "decay " << decay;
        previous = seconds;
    }
}

TEST (ReverbEngineRequests, TheAudioThreadPostsNothingAndTheMessageThreadFindsItsRequest)
{
    // Posting a message can wait on the queue's lock and grow the queue: not on the audio thread.
    auto engine = prepared (2);
    std::thread audio ([&engine] { engine->setRoom (9); });
    audio.join();
    EXPECT_FALSE (engine->isUpdatePending());
    EXPECT_EQ (engine->getPendingPreset(), 9);
    EXPECT_EQ (engine->getCurrentPreset(), 2);

    // The engine's own timer finds it once the message loop runs.
    const auto deadline = juce::Time::getMillisecondCounter() + 500;
    while (engine->getCurrentPreset() != 9 && juce::Time::getMillisecondCounter() < deadline)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    EXPECT_EQ (engine->getCurrentPreset(), 9);

    // A request on the engine's own thread is posted as before.
    engine->setRoom (6);
    EXPECT_TRUE (engine->isUpdatePending());
    engine->handleUpdateNowIfNeeded();
    EXPECT_EQ (engine->getCurrentPreset(), 6);
}
