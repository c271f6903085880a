#include "rooms/CorridorReverbEngine.h"
#include "rooms/TailEstimate.h"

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
// A room whose loop comes close to holding its sound keeps gathering whatever the pipes feed it:
// with a loop gain g it holds what it is fed for about 1 / (1 - g^2) passes, so what it gathers
// from a pipe whose two gains are c goes as c^4 / (1 - g^2), without bound as g nears 1, and the
// rooms down the pipes would swell long after the chord. Above this loop gain each pipe's gains
// fall with the cube root of the room's loss 1 - g^2, from the decay's coupling where the room
// reached it: what the room gathers then shrinks as it holds more, so the rooms down the pipes
// swell no more than they do there, and the tail, held longer by every room, only lengthens as
// the decay rises. At the processor's flow of 0.2 a large room's loop gain reaches it at decay
// 0.924 (0.886 at 0.9), so up to there every pipe is untouched; the smallest rooms only reach 0.941
// at the top of the decay, where their pipes give way by less than a tenth and their tails stay
// within about 6 % of the decay's own coupling.
constexpr float kGatheringLoopGain = 0.925f;
constexpr float kGatheringExponent = 1.0f / 3.0f;
// Where the pipes close a ring the sound comes back round to every room however fast each room
// sheds it, and small rings climb or hold well below that loop gain; there the pipes are drawn
// by the decay instead toward a share of 1 - g^2 (in both gains together), from nothing at the
// knee to the full bound at the top.
constexpr float kCouplingBound = 0.7f;
constexpr float kDecayKnee = 0.9f;

// A resized room's tail slides in pitch by at most this share while its lines glide.
constexpr float kResizeGlideLimit = 0.1f;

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

// Wet and dry follow a new space setting this smoothly, so a jump in it is no step in the output.
constexpr double kGainSmoothingSeconds = 0.01;
// The pipes' gains follow the decay this smoothly: turned near the top, it moves them by up to a
// fifth of their range within one block.
constexpr double kPipeGainSmoothingSeconds = 0.02;

constexpr float kMaxPreDelayMs = 200.0f;
constexpr float kSecondsPerMs = 0.001f;

/** Limits v to [lo, hi]; a NaN becomes lo. */
float limit (float v, float lo, float hi) noexcept { return v > lo ? (v < hi ? v : hi) : lo; }

float limit01 (float v) noexcept { return limit (v, 0.0f, 1.0f); }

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

/** The factor both the rooms' loop gain and the pipes' coupling shrink by in a small room; 1 in
    a room that is not small. */
float smallRoomDecayFactor (float sizeSetting) noexcept
{
    const auto room = smallRoomFor (sizeSetting);
    return room.small ? kSmallRoomDecayBase + kSmallRoomDecaySpan * room.t : 1.0f;
}

/** How far the flow lifts the rooms' loop gain. */
float flowBloom (float flowSetting) noexcept { return 1.0f + kFlowFeedbackGain * flowSetting; }

float wetGainFor (float spaceSetting) noexcept { return std::sin (spaceSetting * kHalfPi) * kWetAtFullSpace; }
} // namespace

CorridorReverbEngine::CorridorReverbEngine() : silentWetGain (wetGainFor (kSilentSpace)) { startTimer (kRequestPollMs); }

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
    graph.pipeGainSmoothing = static_cast<float> (1.0 - std::exp (-1.0 / (kPipeGainSmoothingSeconds * newSampleRate)));
    rebuildNetwork();
    settleUnheard();
    graph.snapGains(); // the first block starts at its levels
    publishGains();
    graph.wetScale = 1.0f; // a new network is silent: nothing to fade in
    askFadeOut (false);
    wetSilent.store (false, std::memory_order_relaxed);
    heardSinceBuild.store (false, std::memory_order_relaxed);
    ready.store (true, std::memory_order_relaxed);
}

void CorridorReverbEngine::reset() noexcept
{
    if (!enterForRendering())
        return;
    graph.clear();
    lock.exit();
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
    cancelPendingUpdate();

    // Offline renders serve their requests on their own thread, at a sample fixed by the render.
    if (offline.load())
        return;

    // The lock would pass the audio thread's samples dry: the fade is asked for without it, and
    // only if nothing changed the request since it was seen (a rebuild on the rendering thread,
    // say, when the host has just turned offline).
    const auto seen = fadeOutWord.load();
    if (!isRequestWaiting())
    {
        // The request was taken back (the built preset asked for again) while its fade ran: the
        // wet comes back in.
        if (isFadeOutIn (seen))
            askFadeOutIfUnchanged (seen, false);
        return;
    }

    if (isWetHeard() && !wetSilent.load())
    {
        // The audio thread fades the wet out, however long its blocks; a later tick finds it silent.
        if (!isFadeOutIn (seen))
            askFadeOutIfUnchanged (seen, true);
        return;
    }

    const juce::SpinLock::ScopedLockType hold (lock);
    // Looked at again under the lock: the wet is still silent, the request still waits, and the
    // host has not turned offline meanwhile.
    if (!offline.load() && isRequestWaiting() && !(isWetHeard() && !wetSilent.load()))
        rebuildLocked();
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

bool CorridorReverbEngine::isWetHeard() const noexcept
{
    // Nothing processed since the build, or the wet has faded with the space and the processor
    // skips the reverb: no fade needed.
    return heardSinceBuild.load (std::memory_order_relaxed) && !canBeSkipped();
}

void CorridorReverbEngine::serveRequestOffline()
{
    const juce::SpinLock::ScopedLockType hold (lock);
    if (!ready.load (std::memory_order_relaxed))
        return;

    if (!isRequestWaiting())
    {
        bringBackTakenBackFade();
        return;
    }

    if (!isWetHeard())
    {
        rebuildLocked();
        return;
    }
    // Otherwise process() fades the wet out and rebuilds at the sample the fade ends.
    askFadeOut (true);
}

void CorridorReverbEngine::rebuildOffline()
{
    const juce::SpinLock::ScopedLockType hold (lock);
    if (!offline.load())
        return;
    if (isRequestWaiting())
        rebuildLocked();
    else
        bringBackTakenBackFade();
}

void CorridorReverbEngine::bringBackTakenBackFade() noexcept
{
    // Offline nobody else would clear the fade of a request that was taken back (the built room
    // asked for again): the wet would stay silent for the rest of the render.
    if (isFadeOutIn (fadeOutWord.load()))
        askFadeOut (false);
}

void CorridorReverbEngine::askFadeOut (bool fadeOut) noexcept
{
    auto seen = fadeOutWord.load();
    while (!fadeOutWord.compare_exchange_weak (seen, nextFadeOutWord (seen, fadeOut)))
    {
    }
}

bool CorridorReverbEngine::askFadeOutIfUnchanged (std::uint32_t seen, bool fadeOut) noexcept
{
    return fadeOutWord.compare_exchange_strong (seen, nextFadeOutWord (seen, fadeOut));
}

void CorridorReverbEngine::stepWetFade (bool fadingOut) noexcept
{
    if (fadingOut)
    {
        graph.wetScale -= wetFadeStep;
        if (graph.wetScale < 0.5f * wetFadeStep) // the last step, whatever the rounding
            graph.wetScale = 0.0f;
    }
    else
        graph.wetScale = std::min (1.0f, graph.wetScale + wetFadeStep);

    const bool silent = graph.wetScale == 0.0f;
    if (wetSilent.load (std::memory_order_relaxed) != silent)
        wetSilent.store (silent, std::memory_order_relaxed);
}

void CorridorReverbEngine::rebuildLocked()
{
    const int preset = pendingPreset.load (std::memory_order_relaxed);
    currentPreset.store (preset);
    loadPreset (preset);
    rebuildNetwork();
    // The new rooms take the sound that is playing at once: lines gliding from their prepared
    // lengths to the room's would sweep it by octaves within milliseconds, heard as clicks.
    settleUnheard();
    ready.store (true, std::memory_order_relaxed);
    requestRebuilds.fetch_add (1, std::memory_order_relaxed);

    // The new network starts silent; its wet part comes in over the fade time.
    graph.wetScale = 0.0f;
    heardSinceBuild.store (false, std::memory_order_relaxed);
    wetSilent.store (true, std::memory_order_relaxed);
    askFadeOut (false);
}

void CorridorReverbEngine::settleUnheard() noexcept
{
    for (std::size_t i = 0; i < graph.getNumRooms(); ++i)
        graph.getRoom (i).network.settle();
    graph.settleWidth();
    graph.settlePipeGains();
}

void CorridorReverbEngine::handleAsyncUpdate() { serviceRequests(); }

//==============================================================================
void CorridorReverbEngine::setSpace (float amount) noexcept
{
    const float s = limit01 (amount);
    storeAndTryApply (space, s, &CorridorReverbEngine::applySpace, false);

    // The processor skips the reverb once its wet has faded at this level: an offline request
    // need not wait for a fade then.
    if (offline.load (std::memory_order_relaxed) && canBeSkipped() && isRequestWaiting())
        rebuildOffline();
}

void CorridorReverbEngine::jumpToSpace() noexcept
{
    if (!enterForRendering())
        return;
    applySpace();
    graph.snapGains();
    publishGains();
    lock.exit();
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
    graph.dry = std::cos (stored (space) * kHalfPi);
    graph.wet = wetGainFor (stored (space));
}

void CorridorReverbEngine::applyRoomSize() noexcept
{
    // Resizing pushes each room's own settings into its network: the flow goes on top again.
    graph.setSize (mapSize (stored (roomSize)));
    if (heardSinceBuild.load (std::memory_order_relaxed))
    {
        // Lines that hold sound glide to their new lengths no faster than this, or a turn of the
        // knob would sweep the tail up or down by several octaves within milliseconds and click.
        // A room that has not sounded yet takes them at once (settleUnheard).
        for (std::size_t i = 0; i < graph.getNumRooms(); ++i)
            graph.getRoom (i).network.limitLineGlides (kResizeGlideLimit);
    }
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

    const float shrink = smallRoomDecayFactor (stored (roomSize));
    fb *= shrink;
    cg *= shrink;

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
    return limit (roomFeedback * flowBloom (stored (flow)), kMinNetworkFeedback, kMaxNetworkFeedback);
}

float CorridorReverbEngine::couplingWhereRoomsGather() const noexcept
{
    // The decay's a = decay^4 at which the rooms' loop gain reaches kGatheringLoopGain, from the
    // mapping of applyRoomDecay and the flow's bloom; past 1 the rooms never get there.
    const float shrink = smallRoomDecayFactor (stored (roomSize));
    const float a = (kGatheringLoopGain / (shrink * flowBloom (stored (flow))) - kFeedbackBase) / kFeedbackSpan;
    if (a >= 1.0f)
        return -1.0f;
    return limit01 ((kCouplingBase + kCouplingSpan * std::max (a, 0.0f)) * shrink);
}

void CorridorReverbEngine::applyCoupling() noexcept
{
    const bool ring = !graph.isAcyclic();
    const float byDecay = limit01 ((stored (roomDecay) - kDecayKnee) / (1.0f - kDecayKnee));
    const float gathering = ring ? -1.0f : couplingWhereRoomsGather();
    constexpr float gatheringLoss = 1.0f - kGatheringLoopGain * kGatheringLoopGain;

    for (std::size_t c = 0; c < graph.getNumConnections(); ++c)
    {
        auto& connection = graph.getConnection (c);
        const auto* destination = graph.findRoom (connection.toRoom);
        const float g = destination != nullptr ? networkFeedback (destination->feedback) : kMaxNetworkFeedback;
        float gain = couplingGain;
        if (ring)
        {
            const float bound = std::min (couplingGain, std::sqrt (kCouplingBound * (1.0f - g * g)));
            gain += byDecay * (bound - couplingGain);
        }
        else if (gathering >= 0.0f && g > kGatheringLoopGain)
        {
            const float held = gathering * std::pow ((1.0f - g * g) / gatheringLoss, kGatheringExponent);
            gain = std::min (couplingGain, held);
        }
        connection.inputGain = gain;
        connection.outputGain = gain;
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
    if (graph.getSampleRate() > 0.0)
        tailSeconds.store (estimateTailSeconds (graph), std::memory_order_relaxed);
}

void CorridorReverbEngine::applyPreDelay() noexcept
{
    const auto lineRate = static_cast<float> (graph.preDelayLine.getSampleRate());
    graph.preDelayLine.setDelay (stored (preDelay) * kMaxPreDelayMs * kSecondsPerMs * lineRate);
    updateTailEstimate();
}

void CorridorReverbEngine::applyWidth() noexcept { graph.width = stored (width); }
} // namespace Morrowhall
