#pragma once

#include "rooms/NetworkGraph.h"
#include "rooms/ReverbPresets.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdint>

namespace Morrowhall
{
/** The room reverb as the processor sees it: stereo in and out, nine normalised settings and a
    preset 0 to 10, whose network of rooms and pipes is rebuilt for each room request.

    Threads. One spin lock guards the graph and everything derived from the settings. prepare()
    and the rebuild of a room request wait for it; they alone build rooms and pipes. In real time
    nothing else waits: every setter stores its value first and then tries the lock once (when it
    gets it, it applies the value between two samples, otherwise the value waits for the next
    rebuild), reset(), jumpToSpace() and process() also only try it, and setRoom() takes none.
    Offline all of these wait for the lock instead: the message thread may still hold it for a
    moment (it looked at a request just before the host turned offline), and a sample passed dry
    or a setting left waiting then would make the render depend on when. The stored settings and
    the request bookkeeping are atomics, since the audio thread, the message thread and the
    preparing thread all touch them outside the lock.

    Room requests. A request only records the preset; the network that is built keeps running,
    with the settings that belong to it, until the rebuild. A heard wet signal first fades out
    (kWetFadeSeconds) on the audio thread, the rebuild follows once it is silent, and the new
    network's wet fades in: the change is never heard as a cut or a step. Who takes the steps
    depends on the render:
    - Real time: the message thread, in steps that never wait for the audio thread. A posted
      message (for requests from the thread that built the engine) or the engine's timer, every
      kRequestPollMs, runs serviceRequests: it asks for the fade, and a later call, finding the
      wet silent, rebuilds. However long the audio thread's blocks, the rebuild waits for the
      fade. While the lock is held process() passes the dry part alone. The audio thread never
      waits, never allocates and posts nothing.
    - Offline (setOfflineRendering): the calling thread, at the block the request arrives. The
      wet fade runs as in real time, sample-exact, and the process() call that completes it
      rebuilds under a blocking lock, so a render comes out the same however busy the machine is.
      The message thread then leaves requests alone.
    A wet signal nobody hears (nothing processed since the last build, or a wet that has faded
    with the space to kSilentSpace or below, where the processor skips the reverb) needs no fade.
    Each request is rebuilt once, whichever threads and render modes take part. A network that
    has not sounded yet takes every setting at once rather than gliding to it.

    Storage. prepare() sizes every buffer a preset can use (kMaxRooms rooms, kMaxPipes pipes) and
    a rebuild only reconfigures them, so it costs no allocation and little time; the graph's
    node list has fixed capacity. */
class CorridorReverbEngine : public juce::AsyncUpdater, private juce::Timer
{
public:
    static constexpr int kNumPresets = 11;
    static constexpr int kDefaultPreset = 2;
    static constexpr double kWetFadeSeconds = 0.02; // wet fade around a rebuild
    static constexpr float kSilentSpace = 0.001f;   // at or below, the processor skips the reverb
    static constexpr int kRequestPollMs = 10;       // how often the message thread looks for requests
    static constexpr float kSettledGain = 1.0e-4f;  // wet and dry gains this close to their targets have arrived

    /** Silent engine with no network; nothing is built until prepare(). */
    CorridorReverbEngine();
    /** Cancels a pending update; the message thread never sees a destroyed engine. */
    ~CorridorReverbEngine() override;

    CorridorReverbEngine (const CorridorReverbEngine&) = delete;
    CorridorReverbEngine& operator= (const CorridorReverbEngine&) = delete;

    /** Waits for the lock and builds the network at this rate for the last requested preset
        (or the current one when none was requested). Allocates; never on the audio thread. */
    void prepare (double newSampleRate);

    /** Silences the network (rooms, pipes, pre-delay, widening and tone filters) when the lock is
        free (offline: once it is), else does nothing. */
    void reset() noexcept;

    // ---- Settings: any thread, never blocking in real time ---------------------------------------

    void setSpace (float amount) noexcept;       // wet level 0..1 (equal-power against the dry)
    void setRoomSize (float setting) noexcept;   // 0..1, mapped onto a room scale of 0.5..3
    void setRoomDecay (float setting) noexcept;  // 0..1
    void setLowCut (float setting) noexcept;     // 0..1: high-pass 20..500 Hz plus the decay's share
    void setHighCut (float setting) noexcept;    // 0..1: low-pass 20 kHz down to 800 Hz
    void setBrightness (float setting) noexcept; // 0..1: room damping, brighter upwards
    void setFlow (float setting) noexcept;       // 0..1: modulation, diffusion and bloom
    void setPreDelay (float setting) noexcept;   // 0..1 of 200 ms
    void setWidth (float newWidth) noexcept;     // 0 mono, 1 neutral, 2 widest

    /** Requests a preset (clamped to 0..10). In real time it takes no lock and the rebuild
        follows on the message thread; offline it waits for the lock, and the rebuild happens on
        this thread once the wet has faded out. Several requests before the rebuild build only the
        last one. */
    void setRoom (int preset) noexcept;

    /** Whether the host renders offline (not in real time): room requests are then served on
        the rendering thread, which may wait for the lock and allocate. */
    void setOfflineRendering (bool isOffline) noexcept;
    bool isOfflineRendering() const noexcept { return offline.load (std::memory_order_relaxed); }

    /** Seconds for the reverb's output to fall from full scale below anything audible once its
        input stops, with the network and settings applied now; infinite where the rooms hold their
        sound. Any thread. */
    double getTailSeconds() const noexcept { return tailSeconds.load (std::memory_order_relaxed); }

    /** The wet and dry gains take the stored space's at once instead of gliding there: for the
        first block after preparing, whose level the host may have set just before it. Tries the
        lock (offline: waits for it); when it is busy the gains glide as usual. */
    void jumpToSpace() noexcept;

    // ---- Audio ------------------------------------------------------------------------------------

    /** One stereo sample on the audio thread; inputs and outputs may be the same variables.
        In real time, while another thread holds the lock, only the dry part passes; offline the
        sample waits for the lock. Requires prepare(). */
    void process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
    {
        if (!enterForRendering())
        {
            const float d = dryWhileBusy.load (std::memory_order_relaxed);
            outLeft = d * inLeft;
            outRight = d * inRight;
            return;
        }
        const bool fadingOut = isFadeOutIn (fadeOutWord.load (std::memory_order_relaxed));
        if (fadingOut || graph.wetScale < 1.0f)
            stepWetFade (fadingOut);
        if (!heardSinceBuild.load (std::memory_order_relaxed))
            heardSinceBuild.store (true, std::memory_order_relaxed);
        graph.process (inLeft, inRight, outLeft, outRight);
        publishGains();
        lock.exit();

        if (fadingOut && offline.load (std::memory_order_relaxed) &&
            (wetSilent.load (std::memory_order_relaxed) || canBeSkipped()))
            rebuildOffline();
    }

    /** A stereo block in place, sample for sample what process() gives. The lock is taken once
        for the block (tried, in real time); while a wet fade runs, or another thread holds the
        lock, the block goes the sample-by-sample way, which follows the rebuild rules above. */
    void processBlock (float* left, float* right, int numSamples) noexcept
    {
        if (!isFadeOutIn (fadeOutWord.load (std::memory_order_relaxed)) && enterForRendering())
        {
            if (graph.wetScale >= 1.0f)
            {
                if (!heardSinceBuild.load (std::memory_order_relaxed))
                    heardSinceBuild.store (true, std::memory_order_relaxed);
                graph.processBlock (left, right, numSamples);
                publishGains();
                lock.exit();
                return;
            }
            lock.exit();
        }

        for (int n = 0; n < numSamples; ++n)
            process (left[n], right[n], left[n], right[n]);
    }

    /** Whether the processor may stop calling process() without a step: the stored space is at
        or below kSilentSpace and, as of the last sample processed, the target wet gain is at or
        below that space's, with the wet and dry gains heard each within kSettledGain of their
        targets. Until then the wet fades out through the gains' own smoothing, and a later rise
        of the space starts from silence. Any thread: the audio thread asks every block, and the
        message thread asks too when it looks at a request (isWetHeard). */
    bool canBeSkipped() const noexcept
    {
        return stored (space) <= kSilentSpace && gainsAtSilence.load (std::memory_order_relaxed);
    }

    /** Message thread, real time: the next step of a waiting room change (see serviceRequests). */
    void handleAsyncUpdate() override;

    /** Message thread, real time: takes the next step of a waiting room change and returns at once.
        It asks the audio thread to fade the wet out; once a later call finds the wet silent (or
        nothing wet is heard) it rebuilds for the last requested preset, and the wet fades back in.
        Posting a message from the audio thread could wait on the message queue's lock or grow it,
        so only the thread that built the engine posts; the engine's timer calls this every
        kRequestPollMs for everyone else. Hosts need nothing more; tests standing in for the
        message thread call it. Offline renders serve their own requests: this then does nothing. */
    void serviceRequests();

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
    /** Rebuilds made for room requests since construction (preparing builds too, uncounted). */
    int getRequestRebuildCount() const noexcept { return requestRebuilds.load (std::memory_order_relaxed); }
    int getPendingPreset() const noexcept { return pendingPreset.load (std::memory_order_relaxed); }
    bool isReady() const noexcept { return ready.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate; }
    const NetworkGraph& getGraph() const noexcept { return graph; }

    /** The engine's lock, for tests that stand in for a rebuild in progress. */
    juce::SpinLock& getLockForTesting() noexcept { return lock; }

private:
    void timerCallback() override { serviceRequests(); }
    /** The way into the lock for processing, setters, reset() and jumpToSpace(): in real time one
        try, offline a wait (see the class comment). The try comes first, so real time pays
        nothing more while the lock is free. */
    bool enterForRendering() noexcept
    {
        if (lock.tryEnter())
            return true;
        if (!offline.load (std::memory_order_relaxed))
            return false;
        lock.enter();
        return true;
    }
    /** Posts the rebuild when called on the engine's own thread; other threads leave the request
        to serviceRequests. */
    void requestRebuild() noexcept;

    /** Builds the last requested preset; the wet fades back in. Requires the lock and a waiting
        request: one request gives one rebuild whichever thread comes first. */
    void rebuildLocked();
    /** Offline: waits for the lock and rebuilds for a request that still waits (or, with none
        waiting, brings the wet back). */
    void rebuildOffline();
    /** Asks the audio thread to fade the wet out, or to bring it back in. */
    void askFadeOut (bool fadeOut) noexcept;
    /** The same, only if fadeOutWord still holds `seen`: a decision taken on what was seen then. */
    bool askFadeOutIfUnchanged (std::uint32_t seen, bool fadeOut) noexcept;
    static bool isFadeOutIn (std::uint32_t word) noexcept { return (word & 1u) != 0; }
    /** For the threads that cannot read the graph: its dry gain now, and whether the gains have
        arrived at silence. Audio thread, locked. */
    void publishGains() noexcept
    {
        dryWhileBusy.store (graph.getDryGainNow(), std::memory_order_relaxed);
        const bool atSilence = areGainsAtSilence();
        if (gainsAtSilence.load (std::memory_order_relaxed) != atSilence)
            gainsAtSilence.store (atSilence, std::memory_order_relaxed);
    }
    bool areGainsAtSilence() const noexcept
    {
        return graph.wet <= silentWetGain && std::abs (graph.getWetGainNow() - graph.wet) <= kSettledGain &&
               std::abs (graph.getDryGainNow() - graph.dry) <= kSettledGain;
    }
    /** Every change counts up above the flag, so a stale decision never lands. */
    static std::uint32_t nextFadeOutWord (std::uint32_t word, bool fadeOut) noexcept
    {
        return (((word >> 1) + 1u) << 1) | (fadeOut ? 1u : 0u);
    }
    /** Offline: starts the fade for a waiting request, or rebuilds at once when no wet is heard;
        with no request waiting, a fade still asked for is taken back. Waits for the lock. */
    void serveRequestOffline();
    /** Offline, with no request waiting: the wet fades back in if a fade-out is still asked for. */
    void bringBackTakenBackFade() noexcept;
    bool isRequestWaiting() const noexcept;
    /** Whether the wet signal reaches the output, so a rebuild must wait for its fade. */
    bool isWetHeard() const noexcept;
    /** Moves the wet fade one sample toward silence or toward full level. Audio thread, locked. */
    void stepWetFade (bool fadingOut) noexcept;

    // All of these run with the lock held.
    void loadPreset (int preset) noexcept;
    void rebuildNetwork();
    void applySpace() noexcept;
    void applyRoomSize() noexcept;
    void applyRoomDecay() noexcept;
    void applyDecayAndFlow() noexcept;
    void updateTailEstimate() noexcept;
    void applyToneFilters() noexcept;
    void applyBrightness() noexcept;
    void applyFlow() noexcept;
    void applyCoupling() noexcept;
    /** The decay's pipe coupling where the rooms' loop gain reaches the point from which they
        gather what the pipes feed them (at this size and flow); negative where they never do. */
    float couplingWhereRoomsGather() const noexcept;
    /** A room's loop gain with the flow's bloom, as its network runs it. */
    float networkFeedback (float roomFeedback) const noexcept;
    void applyPreDelay() noexcept;
    void applyWidth() noexcept;

    /** Stores a setting, then applies it if the lock is free right now (offline: once it is). */
    template <typename Apply>
    void storeAndTryApply (std::atomic<float>& field, float value, Apply apply, bool touchesRooms = true) noexcept
    {
        field.store (value, std::memory_order_relaxed);
        if (!enterForRendering())
            return;
        (this->*apply)();
        if (touchesRooms && !heardSinceBuild.load (std::memory_order_relaxed))
            settleUnheard();
        lock.exit();
    }

    /** A network that has not sounded since it was built takes its settings at once: gliding
        there, its first sound would sweep from where the build or the preparation left it.
        Locked. */
    void settleUnheard() noexcept;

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

    std::atomic<bool> offline{false};
    const juce::Thread::ThreadID ownerThread = juce::Thread::getCurrentThreadId();
    std::atomic<std::uint32_t> fadeOutWord{0}; // bit 0: a rebuild waits for the wet to fade out
    std::atomic<bool> wetSilent{false};        // the audio thread's wet fade stands at silence
    std::atomic<bool> heardSinceBuild{false};  // process() ran on the network built last
    std::atomic<float> dryWhileBusy{1.0f};     // the dry gain of the last sample, for those that find the lock taken
    std::atomic<bool> gainsAtSilence{true};    // the gains heard last have arrived at a silent wet
    const float silentWetGain;                 // the wet gain at kSilentSpace
    std::atomic<double> tailSeconds{0.0};
    std::atomic<int> requestRebuilds{0};
    float wetFadeStep = 1.0f / 882.0f; // per sample, from the rate
};
} // namespace Morrowhall
