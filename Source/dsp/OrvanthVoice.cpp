#include "dsp/OrvanthVoice.h"
#include "dsp/OrvanthSound.h"
#include "dsp/ThreadRandom.h"

#include <cmath>

namespace orvanth
{
namespace
{
constexpr float kDefaultAttack = 0.05f; // s, when the parameter is absent
constexpr float kDefaultRelease = 0.5f; // s
constexpr int kDefaultBendIndex = 1;

constexpr float kSemis[] = {1.0f, 2.0f, 3.0f, 5.0f, 7.0f, 12.0f};

constexpr float kLevelBase = 0.4f; // level at velocity 0
constexpr float kLevelVelocity = 0.6f;
constexpr float kLevelScale = 0.15f;

constexpr float kLegacyDecay = 0.2f; // s
constexpr float kLegacySustain = 0.85f;

constexpr double kCouplingSmoothing = 0.25; // s
constexpr double kBendSmoothing = 0.015;    // s

/** Two-sample polynomial correction of a unit step at phase 0 (band-limits a saw). */
inline float polyBlep (float t, float dt) noexcept
{
    if (t < dt)
    {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

/** Wraps a phase into [0, 1) whatever its size. */
inline float wrapPhase (float p) noexcept
{
    p -= std::floor (p);
    return p >= 1.0f ? 0.0f : p;
}
} // namespace

OrvanthVoice::OrvanthVoice (int index, SympathyBus& sympathyBus, const VoiceParams& voiceParams)
    : voiceIndex (index)
    , bus (sympathyBus)
    , params (voiceParams)
{
    juce::ignoreUnused (voiceIndex, bus);
    random.setSeedRandomly();
}

void OrvanthVoice::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    voiceBuffer.setSize (1, std::max (maxBlockSize, 1));
    voiceBuffer.clear();
    adsr.setSampleRate (newSampleRate);
}

bool OrvanthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<OrvanthSound*> (sound) != nullptr;
}

void OrvanthVoice::startNote (int note, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    pitchWheelMoved (currentPitchWheelPosition);

    if (fadeRemaining < 1)
    {
        beginNote (note, velocity);
        return;
    }

    // A steal fade is running: the note starts when it ends (a later steal replaces it).
    pendingNote = note;
    pendingVelocity = velocity;
    hasPendingNote = true;
    pendingReleased = false;
}

void OrvanthVoice::beginNote (int note, float velocity)
{
    auto& r = threadRandom();

    noteNumber = note;
    noteFrequency = (float) (440.0 * std::pow (2.0, (note - 69) / 12.0));
    level = (kLevelBase + kLevelVelocity * velocity) * kLevelScale;

    for (auto& osc : mainOsc)
        osc.phase = r.nextFloat();

    level *= 0.94f + 0.12f * r.nextFloat();

    noteTime = 0.0f;
    jiDetune = 0.0f;
    bendCents = bendTargetCents;
    pitchFactor = std::pow (2.0f, bendCents / 1200.0f);
    updateOscFrequencies();

    const float attackSeconds = readParam (params.attack, kDefaultAttack) * (0.88f + 0.24f * r.nextFloat());
    const float releaseSeconds = readParam (params.release, kDefaultRelease);

    if (legacyOn())
    {
        useModernEnvelope = false;
        adsr.reset();
        adsr.setParameters ({attackSeconds, kLegacyDecay, kLegacySustain, releaseSeconds});
        adsr.noteOn();
    }
    else
    {
        useModernEnvelope = true;
        env.start (attackSeconds, releaseSeconds, sampleRate);
    }
}

void OrvanthVoice::releaseEnvelope() noexcept
{
    if (useModernEnvelope)
        env.noteOff();
    else
        adsr.noteOff();
}

void OrvanthVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        releaseEnvelope();

        // The pending note's key went up before it could start: play it as the same
        // short note on a free voice would sound, instead of leaving it held for good.
        if (hasPendingNote)
            pendingReleased = true;

        return;
    }

    if (useModernEnvelope && !env.isIdle() && env.value > kHardStopThreshold)
    {
        const int length = (int) std::floor (kStealFadeSeconds * sampleRate);
        fadeLength = fadeRemaining = length < 2 ? 1 : length;
        hasPendingNote = false;
        pendingReleased = false;
        return;
    }

    if (useModernEnvelope)
        env.stop();
    else
        adsr.reset();

    fadeRemaining = 0;
    hasPendingNote = false;
    pendingReleased = false;
    clearCurrentNote();
}

void OrvanthVoice::pitchWheelMoved (int value)
{
    bend = (float) (juce::jlimit (0, 16383, value) - 8192) / 8192.0f;
    bendTargetCents = bend * bendRangeCents();
}

float OrvanthVoice::bendRangeCents() const noexcept
{
    int index = kDefaultBendIndex;
    if (params.bendrange != nullptr)
    {
        const float v = params.bendrange->load (std::memory_order_relaxed);
        // NaN-safe: a non-finite choice falls back to the default range.
        index = std::isfinite (v) ? juce::jlimit (0, 5, (int) std::lround (v)) : kDefaultBendIndex;
    }
    return kSemis[index] * 100.0f;
}

void OrvanthVoice::renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples)
{
    if (fadeRemaining < 1)
    {
        renderVoice (startSample, numSamples);
        return;
    }

    const int m = std::min (fadeRemaining, numSamples);
    renderVoice (startSample, m);

    if (fadeRemaining > 0)
        return; // the fade goes on into the next block

    if (hasPendingNote)
    {
        hasPendingNote = false;
        beginNote (pendingNote, pendingVelocity);

        if (pendingReleased)
        {
            pendingReleased = false;
            releaseEnvelope();
        }

        if (m < numSamples)
            renderVoice (startSample + m, numSamples - m);
    }
    else
    {
        env.stop();
        clearCurrentNote();
    }
}

bool OrvanthVoice::envelopeIdle() const noexcept { return useModernEnvelope ? env.isIdle() : !adsr.isActive(); }

float OrvanthVoice::nextEnvelopeValue() noexcept { return useModernEnvelope ? env.next() : adsr.getNextSample(); }

void OrvanthVoice::updatePitch (int numSamples)
{
    noteTime += (float) numSamples / (float) sampleRate;

    float cents = 0.0f;
    if (!legacyOn())
    {
        const auto n = (double) numSamples;
        const auto g = (float) (1.0 - std::exp (-n / (kCouplingSmoothing * sampleRate)));
        jiDetune += g * (jiDetuneTarget - jiDetune);
        detuneScaleSmoothed += g * (detuneScaleTarget - detuneScaleSmoothed);
        bendTargetCents = bend * bendRangeCents();
        bendCents += (float) (1.0 - std::exp (-n / (kBendSmoothing * sampleRate))) * (bendTargetCents - bendCents);
        cents = jiDetune + bendCents;
    }

    pitchFactor = std::pow (2.0f, cents / 1200.0f);
}

void OrvanthVoice::updateOscFrequencies() noexcept
{
    const auto f = (double) noteFrequency * (double) pitchFactor;
    mainOsc[0].increment = (float) (f / sampleRate);
}

float OrvanthVoice::renderOscillators() noexcept
{
    auto& osc = mainOsc[0];
    const float dt = std::min (osc.increment, 0.5f);
    const float y = 2.0f * osc.phase - 1.0f - polyBlep (osc.phase, dt);
    osc.phase = wrapPhase (osc.phase + osc.increment);
    return y;
}

void OrvanthVoice::renderVoice (int startSample, int numSamples)
{
    if (envelopeIdle() || numSamples <= 0)
        return;

    auto* out = voiceBuffer.getWritePointer (0);

    updatePitch (numSamples);
    updateOscFrequencies();

    for (int i = 0; i < numSamples; ++i)
    {
        float e = nextEnvelopeValue();

        if (fadeRemaining > 0)
        {
            e *= (float) fadeRemaining / (float) fadeLength;
            --fadeRemaining;
        }

        out[startSample + i] = e * renderOscillators() * level;
    }

    if (envelopeIdle() && fadeRemaining == 0)
        clearCurrentNote();
}
} // namespace orvanth
