#pragma once

#include "rooms/NetworkGraph.h"
#include "rooms/ReverbPresets.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace Morrowhall
{
/** The room reverb as the processor sees it: stereo in and out, nine normalised settings and a
    preset 0 to 10, whose network of rooms and pipes is rebuilt on the message thread.

    Threads. One spin lock guards the graph and everything derived from the settings. Only
    prepare() (the thread preparing the processor) and handleAsyncUpdate() (message thread) wait
    for it; they alone build rooms and pipes. Every setter stores its value first and then tries
    the lock once: when it gets it, it applies the value between two samples, otherwise the value
    waits for the next rebuild. reset() and process() also only try the lock; setRoom() takes
    none. The stored settings and the preset bookkeeping are atomics, since the audio thread,
    the message thread and the preparing thread all touch them outside the lock. */
class CorridorReverbEngine : public juce::AsyncUpdater
{
public:
    static constexpr int kNumPresets = 11;
    static constexpr int kDefaultPreset = 2;

    /** Silent engine with no network; nothing is built until prepare(). */
    CorridorReverbEngine();
    /** Cancels a pending update; the message thread never sees a destroyed engine. */
    ~CorridorReverbEngine() override;

    CorridorReverbEngine (const CorridorReverbEngine&) = delete;
    CorridorReverbEngine& operator= (const CorridorReverbEngine&) = delete;

    /** Waits for the lock and builds the network at this rate for the last requested preset
        (or the current one when none was requested). Allocates; never on the audio thread. */
    void prepare (double newSampleRate);

    /** Silences rooms, pipes, pre-delay and widening when the lock is free, else does nothing. */
    void reset() noexcept;

    // ---- Settings: any thread, never blocking ---------------------------------------------------

    void setSpace (float amount) noexcept;       // wet level 0..1 (equal-power against the dry)
    void setRoomSize (float setting) noexcept;   // 0..1, mapped onto a room scale of 0.5..3
    void setRoomDecay (float setting) noexcept;  // 0..1
    void setLowCut (float setting) noexcept;     // 0..1: high-pass 20..500 Hz plus the decay's share
    void setHighCut (float setting) noexcept;    // 0..1: low-pass 20 kHz down to 800 Hz
    void setBrightness (float setting) noexcept; // 0..1: room damping, brighter upwards
    void setFlow (float setting) noexcept;       // 0..1: modulation, diffusion and bloom
    void setPreDelay (float setting) noexcept;   // 0..1 of 200 ms
    void setWidth (float newWidth) noexcept;     // 0 mono, 1 neutral, 2 widest

    /** Requests a preset (clamped to 0..10); the rebuild follows on the message thread.
        Takes no lock. Several requests before it runs build only the last one. */
    void setRoom (int preset) noexcept;

    // ---- Audio ------------------------------------------------------------------------------------

    /** One stereo sample on the audio thread; inputs and outputs may be the same variables.
        While a rebuild holds the lock the sample passes through unchanged. Requires prepare(). */
    void process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
    {
        if (!lock.tryEnter())
        {
            outLeft = inLeft;
            outRight = inRight;
            return;
        }
        graph.process (inLeft, inRight, outLeft, outRight);
        lock.exit();
    }

    /** Message thread: rebuilds the network for the last requested preset. */
    void handleAsyncUpdate() override;

    // ---- Inspection (diagnostics and tests; read the graph only while nothing else runs) -------

    /** The stored settings, as the next rebuild will read them. */
    struct Settings
    {
        float space, roomSize, roomDecay, lowCut, highCut, brightness, flow, preDelay, width;
    };
    Settings getSettings() const noexcept;

    /** The preset row the network was last built from. */
    struct LoadedPreset
    {
        int topology;
        int roomCount;
        float modDepth;
        float modRate; // Hz
        float diffusion;
    };
    LoadedPreset getLoadedPreset() const noexcept
    {
        return {topology, roomCount, presetModDepth, presetModRate, presetDiffusion};
    }

    int getCurrentPreset() const noexcept { return currentPreset.load (std::memory_order_relaxed); }
    int getPendingPreset() const noexcept { return pendingPreset.load (std::memory_order_relaxed); }
    bool isReady() const noexcept { return ready.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate; }
    const NetworkGraph& getGraph() const noexcept { return graph; }

    /** The engine's lock, for tests that stand in for a rebuild in progress. */
    juce::SpinLock& getLockForTesting() noexcept { return lock; }

private:
    // All of these run with the lock held.
    void loadPreset (int preset) noexcept;
    void rebuildNetwork();
    void applySpace() noexcept;
    void applyRoomSize() noexcept;
    void applyRoomDecay() noexcept;
    void applyToneFilters() noexcept;
    void applyBrightness() noexcept;
    void applyFlow() noexcept;
    void applyCoupling() noexcept;
    /** A room's loop gain with the flow's bloom, as its network runs it. */
    float networkFeedback (float roomFeedback) const noexcept;
    void applyPreDelay() noexcept;
    void applyWidth() noexcept;

    /** Stores a setting, then applies it if the lock is free right now. */
    template <typename Apply>
    void storeAndTryApply (std::atomic<float>& field, float value, Apply apply) noexcept
    {
        field.store (value, std::memory_order_relaxed);
        const juce::SpinLock::ScopedTryLockType tryLock (lock);
        if (tryLock.isLocked())
            (this->*apply)();
    }

    static float stored (const std::atomic<float>& field) noexcept { return field.load (std::memory_order_relaxed); }

    NetworkGraph graph;
    double sampleRate = 44100.0;
    float presetModDepth = 0.2f;
    float presetModRate = 0.3f; // Hz
    float presetDiffusion = 0.5f;
    float couplingGain = 0.6f;                      // the decay's pipe coupling, before the bound of applyCoupling
    std::atomic<int> currentPreset{kDefaultPreset}; // built, or being built
    int topology = Star;
    int roomCount = 5;
    std::atomic<bool> ready{false};     // a network has been built
    std::atomic<int> pendingPreset{-1}; // last request; -1 until the first
    juce::SpinLock lock;

    std::atomic<float> space{0.0f};
    std::atomic<float> roomSize{0.5f};
    std::atomic<float> roomDecay{0.5f};
    std::atomic<float> lowCut{0.0f};
    std::atomic<float> highCut{0.6f};
    std::atomic<float> brightness{0.5f};
    std::atomic<float> flow{0.0f};
    std::atomic<float> preDelay{0.2f};
    std::atomic<float> width{1.0f};
};
} // namespace Morrowhall
