#include "rooms/CorridorReverbEngine.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace Morrowhall
{
namespace
{
constexpr float kHalfPi = 1.5707964f;
constexpr float kWetAtFullSpace = 1.4f; // the wet side of the equal-power crossfade, lifted

// Decay: the rooms' loop gain and the pipes' coupling rise with decay^4.
constexpr float kFeedbackBase = 0.5f;
constexpr float kFeedbackSpan = 0.4995f;
constexpr float kCouplingBase = 0.6f;
constexpr float kCouplingSpan = 0.395f;
constexpr float kMinRoomFeedback = 0.1f;
constexpr float kMaxRoomFeedback = 1.5f;
constexpr float kMinNetworkFeedback = 0.3f;
constexpr float kMaxNetworkFeedback = 0.99999f;
// A room whose loop gain is g passes on about 1 / (1 - g^2) times the power it is fed, so a
// room further down the pipes would ring louder than its source and the tail would grow after
// the input stops. Each pipe's two gains together stay within this share of 1 - g^2.
constexpr float kCouplingBound = 0.7f;
// Followed to the top of the knob, decay^4 and the flow's bloom carry the loop gain to 1: rooms
// with half-second lines ring for minutes, and a chord held in a small room swells again as its
// lines drift in and out of phase with nothing left to take the energy away. Above the knee the
// loop gain rises linearly with the decay to a ceiling instead, which bounds it everywhere.
constexpr float kDecayKnee = 0.9f;
constexpr float kTopNetworkFeedback = 0.95f;

// Rooms scaled below this ring shorter and lose their lows; t runs 0..1 over scales 0.25..1.5.
constexpr float kSmallRoomScale = 1.5f;
constexpr float kSmallRoomOffset = 0.25f;
constexpr float kSmallRoomSpan = 1.25f;
constexpr float kSmallRoomDecayBase = 0.85f; // decay factor 0.85 + 0.15 t
constexpr float kSmallRoomDecaySpan = 0.15f;
constexpr float kSmallRoomHighPassHz = 150.0f; // extra high-pass corner at t = 0

// Tone filters.
constexpr float kHighCutSpanHz = 19200.0f;
constexpr float kLowPassFloorHz = 800.0f;
constexpr float kMinLowPassHz = 200.0f;
constexpr float kMaxLowPassHz = 20000.0f;
constexpr float kLowCutSpanHz = 480.0f;
constexpr float kHighPassFloorHz = 20.0f;
constexpr float kDecayHighPassHz = 60.0f; // at decay 1, falling with decay^2
constexpr float kMaxHighPassHz = 2000.0f;

// Flow: more modulation, faster and spread across the rooms, more diffusion and bloom.
constexpr float kFlowDepthGain = 5.0f;
constexpr float kFlowRateGain = 1.5f;
constexpr float kRateSpreadBase = 0.6f; // room i of n runs at 0.6 + 0.8 i / n times the rate
constexpr float kRateSpreadSpan = 0.8f;
constexpr float kMinFlowRate = 0.1f; // Hz
constexpr float kMaxFlowRate = 5.0f;
constexpr float kMinNetworkRate = 0.05f;
constexpr float kFlowRmsGain = 0.7f;
constexpr float kFlowNetworkDepthGain = 0.7f;
constexpr float kFlowDiffusionGain = 0.35f;
constexpr float kMaxFlowDiffusion = 0.95f;
constexpr float kFlowFeedbackGain = 0.35f;

// Brightness 0..1 onto the rooms' damping control 2..0.2.
constexpr float kDampingAtDark = 2.0f;
constexpr float kDampingSpan = 1.8f;

// Tail estimate: each room's slowest loop, ignoring its absorption and damping (which only
// shorten it), runs down this far; the rooms are taken as a cascade, each feeding the next.
constexpr double kTailDepthDb = 90.0;

// Wet and dry follow a new space setting this smoothly, so a jump in it is no step in the output.
constexpr double kGainSmoothingSeconds = 0.01;

constexpr float kMaxPreDelayMs = 200.0f;
constexpr float kSecondsPerMs = 0.001f;

/** Limits v to [lo, hi]; a NaN becomes lo. */
float limit (float v, float lo, float hi) noexcept { return v > lo ? (v < hi ? v : hi) : lo; }

float limit01 (float v) noexcept { return limit (v, 0.0f, 1.0f); }

/** A room's feedback at a decay setting, before the small-room shrink. */
float feedbackForDecay (float decay) noexcept { return kFeedbackBase + kFeedbackSpan * std::pow (decay, 4.0f); }

/** Whether a size setting makes a small room, and how small (t: 0 smallest, 1 at the border). */
struct SmallRoom
{
    bool small = false;
    float t = 1.0f;
};

SmallRoom smallRoomFor (float sizeSetting) noexcept
{
    const float s = mapSize (sizeSetting);
    return {s < kSmallRoomScale, limit01 ((s - kSmallRoomOffset) / kSmallRoomSpan)};
}
} // namespace

CorridorReverbEngine::CorridorReverbEngine() { startTimer (kRequestPollMs); }

CorridorReverbEngine::~CorridorReverbEngine()
{
    stopTimer();
    cancelPendingUpdate();
}

//==============================================================================
void CorridorReverbEngine::prepare (double newSampleRate)
{
    // The request survives in pendingPreset and is built below.
    cancelPendingUpdate();

    const juce::SpinLock::ScopedLockType hold (lock);
    sampleRate = newSampleRate;

    const int requested = pendingPreset.load (std::memory_order_relaxed);
    const int preset = requested >= 0 ? requested : currentPreset.load (std::memory_order_relaxed);
    currentPreset.store (preset, std::memory_order_relaxed);
    if (preset >= 0 && preset < kNumPresets)
        loadPreset (preset);

    graph.prepare (newSampleRate);
    wetFadeStep = static_cast<float> (1.0 / (kWetFadeSeconds * newSampleRate));
    graph.gainSmoothing = static_cast<float> (1.0 - std::exp (-1.0 / (kGainSmoothingSeconds * newSampleRate)));
    rebuildNetwork();
    graph.snapGains(); // the first block starts at its levels
    dryWhileBusy.store (graph.getDryGainNow(), std::memory_order_relaxed);
    graph.wetScale = 1.0f; // a new network is silent: nothing to fade in
    fadeOutRequested.store (false, std::memory_order_relaxed);
    wetSilent.store (false, std::memory_order_relaxed);
    heardSinceBuild.store (false, std::memory_order_relaxed);
    ready.store (true, std::memory_order_relaxed);
}

void CorridorReverbEngine::reset() noexcept
{
    const juce::SpinLock::ScopedTryLockType tryLock (lock);
    if (tryLock.isLocked())
        graph.clear();
}

void CorridorReverbEngine::setRoom (int preset) noexcept
{
    const int p = juce::jlimit (0, kNumPresets - 1, preset);

    if (ready.load (std::memory_order_relaxed) && p == currentPreset.load (std::memory_order_relaxed) &&
        p == pendingPreset.load (std::memory_order_relaxed))
        return;

    pendingPreset.store (p, std::memory_order_relaxed);
    if (offline.load (std::memory_order_relaxed))
        serveRequestOffline();
    else
        requestRebuild();
}

void CorridorReverbEngine::requestRebuild() noexcept
{
    if (juce::Thread::getCurrentThreadId() == ownerThread)
        triggerAsyncUpdate();
}

void CorridorReverbEngine::serviceRequests()
{
    if (!offline.load (std::memory_order_relaxed) && isRequestWaiting())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
}

void CorridorReverbEngine::setOfflineRendering (bool isOffline) noexcept
{
    const bool was = offline.exchange (isOffline, std::memory_order_relaxed);
    if (was == isOffline)
        return;
    if (isOffline)
        serveRequestOffline(); // a request the message thread had not reached yet
    else if (isRequestWaiting())
        requestRebuild();
}

bool CorridorReverbEngine::isRequestWaiting() const noexcept
{
    const int requested = pendingPreset.load (std::memory_order_relaxed);
    return requested >= 0 && requested != currentPreset.load (std::memory_order_relaxed);
}

void CorridorReverbEngine::serveRequestOffline()
{
    if (!ready.load (std::memory_order_relaxed) || !isRequestWaiting())
        return;

    // Nothing wet heard yet, or the processor skips the reverb: no fade needed.
    if (!heardSinceBuild.load (std::memory_order_relaxed) || stored (space) <= kSilentSpace)
    {
        rebuildForRequest();
        return;
    }
    // Otherwise process() fades the wet out and rebuilds at the sample the fade ends.
    fadeOutRequested.store (true, std::memory_order_relaxed);
}

void CorridorReverbEngine::stepWetFade (bool fadingOut) noexcept
{
    if (fadingOut)
    {
        graph.wetScale -= wetFadeStep;
        if (graph.wetScale < 0.5f * wetFadeStep) // the last step, whatever the rounding
        {
            graph.wetScale = 0.0f;
            wetSilent.store (true, std::memory_order_relaxed);
        }
    }
    else
        graph.wetScale = std::min (1.0f, graph.wetScale + wetFadeStep);
}

void CorridorReverbEngine::rebuildForRequest()
{
    const int preset = pendingPreset.load (std::memory_order_relaxed);
    if (preset < 0)
        return;

    const juce::SpinLock::ScopedLockType hold (lock);
    currentPreset.store (preset, std::memory_order_relaxed);
    if (preset < kNumPresets)
        loadPreset (preset);
    rebuildNetwork();
    ready.store (true, std::memory_order_relaxed);

    // The new network starts silent; its wet part comes in over the fade time.
    graph.wetScale = 0.0f;
    heardSinceBuild.store (false, std::memory_order_relaxed);
    wetSilent.store (false, std::memory_order_relaxed);
    fadeOutRequested.store (false, std::memory_order_relaxed);
}

void CorridorReverbEngine::handleAsyncUpdate()
{
    // Offline renders rebuild on their own thread, at a sample independent of this thread.
    if (offline.load (std::memory_order_relaxed))
        return;

    const int preset = pendingPreset.load (std::memory_order_relaxed);
    if (preset < 0)
        return;

    if (heardSinceBuild.load (std::memory_order_relaxed) && stored (space) > kSilentSpace)
    {
        // The audio thread fades the wet out; a stalled one holds the rebuild back no longer than this.
        fadeOutRequested.store (true, std::memory_order_relaxed);
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (kMaxFadeWaitMs);
        while (!wetSilent.load (std::memory_order_relaxed) && stored (space) > kSilentSpace &&
               juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
    }

    rebuildForRequest();

    // A request that arrived during the rebuild gets its own.
    if (pendingPreset.load (std::memory_order_relaxed) != preset)
        triggerAsyncUpdate();
}

//==============================================================================
void CorridorReverbEngine::setSpace (float amount) noexcept
{
    const float s = limit01 (amount);
    storeAndTryApply (space, s, &CorridorReverbEngine::applySpace);

    // The processor skips the reverb at this level: an offline request need not wait for a fade.
    if (s <= kSilentSpace && offline.load (std::memory_order_relaxed) && isRequestWaiting())
        rebuildForRequest();
}

void CorridorReverbEngine::setRoomSize (float setting) noexcept
{
    storeAndTryApply (roomSize, limit01 (setting), &CorridorReverbEngine::applyRoomSize);
}

void CorridorReverbEngine::setRoomDecay (float setting) noexcept
{
    storeAndTryApply (roomDecay, limit01 (setting), &CorridorReverbEngine::applyDecayAndFlow);
}

void CorridorReverbEngine::setLowCut (float setting) noexcept
{
    storeAndTryApply (lowCut, limit01 (setting), &CorridorReverbEngine::applyToneFilters);
}

void CorridorReverbEngine::setHighCut (float setting) noexcept
{
    storeAndTryApply (highCut, limit01 (setting), &CorridorReverbEngine::applyToneFilters);
}

void CorridorReverbEngine::setBrightness (float setting) noexcept
{
    storeAndTryApply (brightness, limit01 (setting), &CorridorReverbEngine::applyBrightness);
}

void CorridorReverbEngine::setFlow (float setting) noexcept
{
    storeAndTryApply (flow, limit01 (setting), &CorridorReverbEngine::applyFlow);
}

void CorridorReverbEngine::setPreDelay (float setting) noexcept
{
    storeAndTryApply (preDelay, limit01 (setting), &CorridorReverbEngine::applyPreDelay);
}

void CorridorReverbEngine::setWidth (float newWidth) noexcept
{
    storeAndTryApply (width, limit (newWidth, 0.0f, 2.0f), &CorridorReverbEngine::applyWidth);
}

CorridorReverbEngine::Settings CorridorReverbEngine::getSettings() const noexcept
{
    return {stored (space),      stored (roomSize), stored (roomDecay), stored (lowCut), stored (highCut),
            stored (brightness), stored (flow),     stored (preDelay),  stored (width)};
}

//==============================================================================
void CorridorReverbEngine::loadPreset (int preset) noexcept
{
    const auto p = static_cast<std::size_t> (preset);
    topology = kReverbPresets.topology[p];
    roomCount = kReverbPresets.rooms[p];
    presetModDepth = kReverbPresets.modDepth[p];
    presetModRate = kReverbPresets.modRate[p];
    presetDiffusion = kReverbPresets.diffusion[p];
}

void CorridorReverbEngine::rebuildNetwork()
{
    // Settings are read as each step runs, so values stored while this holds the lock count.
    graph.removeAllRoomsAndPipes();
    buildTopology (graph, topology, roomCount);
    graph.updateProcessingOrder();

    graph.setSize (mapSize (stored (roomSize)));
    applyRoomDecay();
    applyToneFilters();
    applyPreDelay();
    applyWidth();
    applyBrightness();
    applySpace();

    configureRoomsForPreset (graph, currentPreset.load (std::memory_order_relaxed));
    if (auto* first = graph.findRoom (0))
    {
        first->level = 1.0f;
        first->pan = 0.0f;
    }
    applyFlow();

    // Resolved here, with every level and pan final, so the audio thread finds the nodes current.
    graph.rebuildNodes();
}

void CorridorReverbEngine::applySpace() noexcept
{
    const float angle = stored (space) * kHalfPi;
    graph.dry = std::cos (angle);
    graph.wet = std::sin (angle) * kWetAtFullSpace;
}

void CorridorReverbEngine::applyRoomSize() noexcept
{
    // Resizing pushes each room's own settings into its network: the flow goes on top again.
    graph.setSize (mapSize (stored (roomSize)));
    applyRoomDecay();
    applyToneFilters();
    applyFlow();
}

void CorridorReverbEngine::applyDecayAndFlow() noexcept
{
    // The decay sets the rooms' plain feedback and moves the high-pass corner; the flow's bloom
    // goes on top again. The network then carries exactly what a build with these settings would.
    applyRoomDecay();
    applyToneFilters();
    applyFlow();
}

void CorridorReverbEngine::applyRoomDecay() noexcept
{
    const float a = std::pow (stored (roomDecay), 4.0f);
    float fb = kFeedbackBase + kFeedbackSpan * a;
    float cg = kCouplingBase + kCouplingSpan * a;

    const auto room = smallRoomFor (stored (roomSize));
    if (room.small)
    {
        const float shrink = kSmallRoomDecayBase + kSmallRoomDecaySpan * room.t;
        fb *= shrink;
        cg *= shrink;
    }

    const auto n = static_cast<int> (graph.getNumRooms());
    for (int i = 0; i < n; ++i)
    {
        if (auto* r = graph.findRoom (i))
        {
            r->feedback = limit (fb, kMinRoomFeedback, kMaxRoomFeedback);
            r->network.setFeedback (limit (r->feedback, kMinNetworkFeedback, kMaxNetworkFeedback));
        }
    }

    couplingGain = limit01 (cg);
    applyCoupling();
}

float CorridorReverbEngine::networkFeedback (float roomFeedback) const noexcept
{
    const float bloomed = roomFeedback * (1.0f + kFlowFeedbackGain * stored (flow));
    float g = std::min (bloomed, kTopNetworkFeedback);

    const float decay = stored (roomDecay);
    if (decay > kDecayKnee)
    {
        // The same room's loop gain at the knee, then a straight line from there to the ceiling.
        const float atKnee = bloomed * feedbackForDecay (kDecayKnee) / feedbackForDecay (decay);
        const float above = (decay - kDecayKnee) / (1.0f - kDecayKnee);
        g = std::min (g, atKnee + (kTopNetworkFeedback - atKnee) * above);
    }
    return limit (g, kMinNetworkFeedback, kMaxNetworkFeedback);
}

void CorridorReverbEngine::applyCoupling() noexcept
{
    for (std::size_t c = 0; c < graph.getNumConnections(); ++c)
    {
        auto& connection = graph.getConnection (c);
        const auto* source = graph.findRoom (connection.fromRoom);
        const float g = source != nullptr ? networkFeedback (source->feedback) : kMaxNetworkFeedback;
        const float bound = std::sqrt (kCouplingBound * (1.0f - g * g));
        connection.inputGain = std::min (couplingGain, bound);
        connection.outputGain = std::min (couplingGain, bound);
    }
}

void CorridorReverbEngine::applyToneFilters() noexcept
{
    graph.lowPassCutoff =
        limit ((1.0f - stored (highCut)) * kHighCutSpanHz + kLowPassFloorHz, kMinLowPassHz, kMaxLowPassHz);

    const float decay = stored (roomDecay);
    float hp = stored (lowCut) * kLowCutSpanHz + kHighPassFloorHz + decay * decay * kDecayHighPassHz;
    const auto room = smallRoomFor (stored (roomSize));
    if (room.small)
        hp += (1.0f - room.t) * kSmallRoomHighPassHz;
    graph.highPassCutoff = limit (hp, kHighPassFloorHz, kMaxHighPassHz);

    graph.updateFilterCoefficients();
}

void CorridorReverbEngine::applyBrightness() noexcept
{
    graph.setBrightness (kDampingAtDark - kDampingSpan * stored (brightness));
}

void CorridorReverbEngine::applyFlow() noexcept
{
    const float a = stored (flow);
    const auto n = static_cast<int> (graph.getNumRooms());

    for (int i = 0; i < n; ++i)
    {
        auto* room = graph.findRoom (i);
        if (room == nullptr)
            continue;

        const float spread = kRateSpreadSpan * static_cast<float> (i) / static_cast<float> (n) + kRateSpreadBase;
        room->modDepth = limit01 (presetModDepth * (kFlowDepthGain * a + 1.0f));
        room->modRate = limit (presetModRate * (kFlowRateGain * a + 1.0f) * spread, kMinFlowRate, kMaxFlowRate);
        room->rmsSensitivity = kFlowRmsGain * a;

        auto& network = room->network;
        network.setModulationDepth (limit01 (room->modDepth * (1.0f + kFlowNetworkDepthGain * a)));
        network.setModulationRate (limit (room->modRate, kMinNetworkRate, kMaxFlowRate));

        room->diffusion = limit01 (std::min (kFlowDiffusionGain * a + presetDiffusion, kMaxFlowDiffusion));
        network.setDiffusion (room->diffusion);

        // The room keeps its own feedback; only the network's loop gain blooms with the flow.
        network.setFeedback (networkFeedback (room->feedback));
    }

    applyCoupling();
    updateTailEstimate();
}

void CorridorReverbEngine::updateTailEstimate() noexcept
{
    const double rate = graph.getSampleRate();
    if (rate <= 0.0)
        return;

    double samples = graph.preDelayLine.getTargetDelay();
    for (std::size_t i = 0; i < graph.getNumRooms(); ++i)
    {
        const auto& network = graph.getRoom (i).network;
        const double g = network.getFeedbackTarget();
        double longest = 0.0;
        for (std::size_t k = 0; k < network.getNumLines(); ++k)
            longest = std::max (longest, static_cast<double> (network.getLine (k).getTargetDelay()));
        const double passes = kTailDepthDb / (-20.0 * std::log10 (std::max (g, 1.0e-6)));
        samples += passes * longest + static_cast<double> (FeedbackDelayNetwork::kMidDelaySamples);
    }
    for (std::size_t j = 0; j < graph.getNumPipes(); ++j)
        samples += graph.getPipe (j).getDelayLine().getTargetDelay();

    tailSeconds.store (samples / rate, std::memory_order_relaxed);
}

void CorridorReverbEngine::applyPreDelay() noexcept
{
    const auto lineRate = static_cast<float> (graph.preDelayLine.getSampleRate());
    graph.preDelayLine.setDelay (stored (preDelay) * kMaxPreDelayMs * kSecondsPerMs * lineRate);
    updateTailEstimate();
}

void CorridorReverbEngine::applyWidth() noexcept { graph.width = stored (width); }
} // namespace Morrowhall
