#include "../processor/ProcessorFixture.h"
#include "Parameters.h"
#include "rooms/CorridorReverbEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace orvtest;
using Clock = std::chrono::steady_clock;

// The reverb's rebuilds (message thread) race the audio thread's per-sample processing and
// setter pushes. Both tests run for a fixed wall time, so they stay short under sanitizers
// (CI runs every "Concurrent" test under ThreadSanitizer).

namespace
{
constexpr auto kStressTime = std::chrono::milliseconds (2500);
constexpr int kMinRebuilds = 5; // even where a rebuild is slow (sanitizers, a busy machine)

/** Uniform noise in [-1, 1) without touching any shared generator. */
struct Noise
{
    std::uint32_t state = 22222;

    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 8388608.0f - 1.0f;
    }
};

struct OutputCheck
{
    bool finite = true;
    float peak = 0.0f;

    void take (float l, float r) noexcept
    {
        finite = finite && std::isfinite (l) && std::isfinite (r);
        peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
    }
};
} // namespace

TEST (ConcurrentReverb, RebuildsAndSettersRaceTheAudioThread)
{
    Morrowhall::CorridorReverbEngine engine;
    engine.setRoom (2);
    engine.prepare (48000.0);
    engine.setWidth (1.35f);

    std::atomic<bool> stop{false};
    std::atomic<int> audioBlocks{0};
    OutputCheck check;
    long passedThrough = 0;

    std::thread audio (
        [&]
        {
            Noise noise;
            constexpr float kSpaces[] = {0.73f, 1.0f, 0.2f, 0.5f};
            constexpr int kRoomPresets[] = {6, 5, 9, 2};
            for (int block = 0; !stop.load(); ++block)
            {
                // What the processor pushes from the audio thread.
                engine.setSpace (kSpaces[block % 4]);
                if (block % 16 == 0)
                {
                    engine.setRoomSize ((float) (block % 5) * 0.25f);
                    engine.setRoomDecay ((float) (block % 7) / 6.0f);
                }
                if (block % 97 == 0)
                    engine.setRoom (kRoomPresets[(block / 97) % 4]);

                for (int n = 0; n < 256; ++n)
                {
                    const float x = 0.5f * noise.next();
                    float l = 0.0f, r = 0.0f;
                    engine.process (x, -x, l, r);
                    check.take (l, r);
                    passedThrough += (l == x && r == -x) ? 1 : 0;
                }
                audioBlocks.fetch_add (1);

                // A host's audio thread waits for its next callback: without that gap a waiting
                // rebuild (the lock has no fairness) could starve behind the per-sample holds.
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });

    // This thread is the message thread: it requests rooms, takes the steps of each room change
    // as the engine's timer would, and pushes the settings the processor never changes after
    // preparing.
    const auto end = Clock::now() + kStressTime;
    for (int i = 0; Clock::now() < end || engine.getRequestRebuildCount() < kMinRebuilds; ++i)
    {
        if (engine.getPendingPreset() == engine.getCurrentPreset())
            engine.setRoom ((i * 7) % 11);
        engine.serviceRequests();

        engine.setFlow ((float) (i % 4) * 0.3f);
        engine.setLowCut ((float) (i % 3) * 0.4f);
        engine.setHighCut ((float) (i % 5) * 0.2f);
        engine.setBrightness ((float) (i % 2));
        engine.setPreDelay ((float) (i % 6) * 0.2f);
        engine.setWidth ((float) (i % 3) * 0.8f);
        if (i % 7 == 3)
            engine.reset();
        if (i % 25 == 12)
            engine.prepare (i % 2 == 0 ? 44100.0 : 48000.0);

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    stop = true;
    audio.join();
    engine.serviceRequests();

    EXPECT_GT (audioBlocks.load(), 10);
    EXPECT_TRUE (check.finite);
    // The input peaks at 0.5, which the dry part and the samples passed during a rebuild reach;
    // the rooms add little at these settings (measured: 0.48 to 0.5 in all), while rooms a race
    // had driven into their output clips would add several times that.
    EXPECT_LT (check.peak, 1.0f);
    EXPECT_LT (passedThrough, (long) audioBlocks.load() * 256) << "the reverb never ran";
}

TEST (ConcurrentReverb, RoomChoicesRebuildWhileTheProcessorPlays)
{
    OrvanthAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop{false};
    OutputCheck check;
    float largestIntoFinishing = 0.0f; // the finishing stage's clip would hide a runaway or a gain fault

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int b = 0; !stop.load(); ++b)
            {
                midi.clear();
                if (b % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (b / 40) % 24, 0.9f), 0);
                if (b % 40 == 30)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (b / 40) % 24), 0);
                processor.processBlock (buffer, midi);
                largestIntoFinishing = std::max (largestIntoFinishing, processor.getFinishingInputPeak());
                for (int n = 0; n < 256; ++n)
                    check.take (buffer.getSample (0, n), buffer.getSample (1, n));
            }
        });

    namespace ids = orvanth::ids;
    auto& reverb = processor.getReverbEngine();
    const auto end = Clock::now() + kStressTime;
    for (int i = 0; Clock::now() < end; ++i)
    {
        setParameter (processor, ids::room, (float) (i % 4));
        setParameter (processor, ids::roomsize, (float) (i % 5) * 0.25f);
        setParameter (processor, ids::roomdecay, (float) (i % 3) * 0.5f);
        setParameter (processor, ids::legacy, i % 9 == 4 ? 1.0f : 0.0f);
        setParameter (processor, ids::reverbmute, i % 11 == 5 ? 1.0f : 0.0f);
        setParameter (processor, ids::space, (float) (i % 6) * 0.2f);
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
        reverb.serviceRequests(); // the audio thread's room requests, as the engine's timer finds them
    }
    stop = true;
    audio.join();
    reverb.serviceRequests();

    EXPECT_TRUE (check.finite);
    // Single notes at velocity 0.9 bring 0.050 to 0.058 to the finishing stage however the room
    // changes interleave with the blocks; twice that, or a runaway, fails.
    EXPECT_LT (largestIntoFinishing, 0.1f);
}

TEST (ConcurrentReverb, GoingOfflineMidRoomChangeRebuildsOnceOnTheRenderingThread)
{
    // The host turns offline while a real-time room change waits for its fade, with the message
    // thread still ticking: the rendering thread alone rebuilds, once, at the sample its fade
    // ends, so the render is the one a render without the message thread gives.
    std::vector<float> input (44100);
    Noise noise;
    for (auto& x : input)
        x = 0.5f * noise.next();

    const auto renderSwitchingOffline = [&input] (bool messageThreadTicks, int& rebuilds)
    {
        Morrowhall::CorridorReverbEngine engine;
        engine.setSpace (0.7f);
        engine.setRoom (2);
        engine.prepare (44100.0);
        std::vector<float> out (input.size());
        float r = 0.0f;
        for (std::size_t n = 0; n < 11025; ++n)
            engine.process (input[n], input[n], out[n], r);
        engine.setRoom (9);

        // The message thread takes the request in real time and goes on ticking.
        std::atomic<bool> stop{false};
        std::thread messageThread (
            [&]
            {
                while (messageThreadTicks && !stop)
                    engine.serviceRequests();
            });
        if (messageThreadTicks)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        engine.setOfflineRendering (true);
        for (std::size_t n = 11025; n < input.size(); ++n)
            engine.process (input[n], input[n], out[n], r);
        stop = true;
        messageThread.join();

        rebuilds = engine.getRequestRebuildCount();
        EXPECT_EQ (engine.getCurrentPreset(), 9);
        return out;
    };

    int alone = 0;
    const auto reference = renderSwitchingOffline (false, alone);
    EXPECT_EQ (alone, 1);
    for (int run = 0; run < 5; ++run)
    {
        int withMessageThread = 0;
        EXPECT_EQ (renderSwitchingOffline (true, withMessageThread), reference) << "run " << run;
        EXPECT_EQ (withMessageThread, 1) << "run " << run;
    }
}

namespace
{
/** Something the rendering thread does to the engine while another thread may hold its lock. */
struct HeldLockCase
{
    const char* name;
    void (*before) (Morrowhall::CorridorReverbEngine&); // with the lock free
    int samples;                                        // of the input it processes
    void (*whileHeld) (Morrowhall::CorridorReverbEngine&, float* left, float* right);
};

const HeldLockCase kHeldLockCases[] = {
    {"Sample", nullptr, 1,
     [] (Morrowhall::CorridorReverbEngine& e, float* l, float* r) { e.process (*l, *r, *l, *r); }},
    {"Block", nullptr, 64, [] (Morrowhall::CorridorReverbEngine& e, float* l, float* r) { e.processBlock (l, r, 64); }},
    {"Setter", nullptr, 0, [] (Morrowhall::CorridorReverbEngine& e, float*, float*) { e.setRoomDecay (0.85f); }},
    {"Reset", nullptr, 0, [] (Morrowhall::CorridorReverbEngine& e, float*, float*) { e.reset(); }},
    {"JumpToSpace", [] (Morrowhall::CorridorReverbEngine& e) { e.setSpace (0.2f); }, 0,
     [] (Morrowhall::CorridorReverbEngine& e, float*, float*) { e.jumpToSpace(); }},
};

class ReverbOfflineLock : public testing::TestWithParam<HeldLockCase>
{
};

std::string heldLockCaseName (const testing::TestParamInfo<HeldLockCase>& info) { return info.param.name; }

void PrintTo (const HeldLockCase& c, std::ostream* os) { *os << c.name; }
} // namespace

TEST_P (ReverbOfflineLock, ALockHeldElsewhereChangesNothingInTheRender)
{
    // Offline the message thread may still hold the lock for a moment (it looked at a request
    // just before the host turned offline). The rendering thread then waits for it: a render with
    // the lock held elsewhere at that step is the one a render with the lock free gives. The
    // holder lets go once the step has returned, or after a while, since the step it waits
    // for is waiting for the lock in turn.
    const auto& c = GetParam();
    constexpr std::size_t kLength = 33075, kAt = 22050; // the step half a second in, in a ringing tail
    std::vector<float> input (kLength);
    Noise noise;
    for (auto& x : input)
        x = 0.5f * noise.next();

    const auto renderOffline = [&] (bool holdLock)
    {
        Morrowhall::CorridorReverbEngine engine;
        engine.setSpace (0.7f);
        engine.setRoom (2);
        engine.prepare (44100.0);
        engine.setOfflineRendering (true);
        std::vector<float> left (input), right (input);
        engine.processBlock (left.data(), right.data(), (int) kAt);
        if (c.before != nullptr)
            c.before (engine);

        std::atomic<bool> held{false}, done{false};
        std::thread holder;
        if (holdLock)
        {
            holder = std::thread (
                [&]
                {
                    auto& lock = engine.getLockForTesting();
                    lock.enter();
                    held = true;
                    const auto giveUp = Clock::now() + std::chrono::milliseconds (100);
                    while (!done && Clock::now() < giveUp)
                        std::this_thread::yield();
                    lock.exit();
                });
            while (!held)
                std::this_thread::yield();
        }
        c.whileHeld (engine, left.data() + kAt, right.data() + kAt);
        done = true;
        if (holder.joinable())
            holder.join();

        const auto rest = kAt + (std::size_t) c.samples;
        engine.processBlock (left.data() + rest, right.data() + rest, (int) (kLength - rest));
        return std::make_pair (left, right);
    };

    const auto free = renderOffline (false);
    const auto held = renderOffline (true);
    std::size_t firstDifference = kLength;
    for (std::size_t n = 0; n < kLength && firstDifference == kLength; ++n)
        if (held.first[n] != free.first[n] || held.second[n] != free.second[n])
            firstDifference = n;
    EXPECT_EQ (firstDifference, kLength) << "the render departs at sample " << firstDifference << " of " << kLength;
}

INSTANTIATE_TEST_SUITE_P (Concurrent, ReverbOfflineLock, testing::ValuesIn (kHeldLockCases), heldLockCaseName);
