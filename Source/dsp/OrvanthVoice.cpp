#include "dsp/OrvanthVoice.h"
#include "dsp/OrvanthSound.h"
#include "dsp/ThreadRandom.h"

#include <cmath>

namespace orvanth
{
namespace
{
constexpr float kDefaultAttack = 0.05f; // s, when the parameter is absent
constexpr float kDefaultRelease = 0.5f; // s, when the parameter is absent
constexpr int kDefaultBendIndex = 1;

constexpr float kSemis[] = {1.0f, 2.0f, 3.0f, 5.0f, 7.0f, 12.0f};

constexpr float kLevelBase = 0.4f; // level at velocity 0
constexpr float kLevelVelocity = 0.6f;
constexpr float kLevelScale = 0.15f;

constexpr float kLegacyDecay = 0.2f; // s
constexpr float kLegacySustain = 0.85f;

constexpr double kStopSmoothing = 0.04;   // s; stop levels step with half the block length, so 80 ms
constexpr double kFormSmoothing = 0.05;   // s
constexpr double kDecimatorCutoff = 0.44; // of the output sample rate

constexpr float kTwoPi = juce::MathConstants<float>::twoPi;

/** Per-preparation variation: how fast each drift wanders, lowest rate and span in Hz. */
struct DriftRange
{
    float lowHz;
    float spanHz;
};
constexpr DriftRange kDriftRanges[3] = {{0.08f, 0.14f}, {0.05f, 0.12f}, {0.06f, 0.10f}};

/** One main oscillator always flat, one near the centre, one always sharp (units of the spread). */
struct DetuneRange
{
    float low;
    float span;
};
constexpr DetuneRange kDetuneRanges[3] = {{-1.0f, 0.38f}, {-0.22f, 0.44f}, {0.62f, 0.38f}};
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
    auto& r = threadRandom();
    const int block = std::max (maxBlockSize, 1);

    sampleRate = newSampleRate;
    stopCoef = (float) (1.0 - std::exp (-1.0 / (kStopSmoothing * newSampleRate)));

    voiceBuffer.setSize (1, block);
    voiceBuffer.clear();

    adsr.setSampleRate (newSampleRate);

    toneFilter.prepare (newSampleRate);

    bodyFactor = 0.94f + 0.12f * r.nextFloat();
    formants.prepare (newSampleRate, block, bodyFactor);

    rate2x = 2.0 * newSampleRate;
    rate4x = 4.0 * newSampleRate;
    designDecimators();

    formCoef = (float) (1.0 - std::exp (-1.0 / (kFormSmoothing * newSampleRate)));
    weights = {}; // the smoothing weights follow the new rate
    formSmoothed = formParameter();

    for (int k = 0; k < 3; ++k)
    {
        drift[k].rate =
            kTwoPi * (kDriftRanges[k].lowHz + kDriftRanges[k].spanHz * r.nextFloat()) / (float) newSampleRate;
        drift[k].phase = kTwoPi * r.nextFloat();
    }

    for (int k = 0; k < 3; ++k)
        detuneOffsets[k] = kDetuneRanges[k].low + kDetuneRanges[k].span * r.nextFloat();

    const bool legacy = legacyOn();
    profile = lookupProfile (formSmoothed, legacy);
    updateToneFilter (legacy);
}

void OrvanthVoice::designDecimators()
{
    const auto cutoff = (float) (kDecimatorCutoff * sampleRate);
    decimator2x.design (cutoff, rate2x);
    decimator4x.design (cutoff, rate4x);
}

void OrvanthVoice::clearFilterStates() noexcept
{
    drivePrev = 0.0;
    toneFilter.reset();
    formants.reset();
    decimator2x.reset();
    decimator4x.reset();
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

    clearFilterStates();

    for (auto& osc : mainOsc)
        osc.phase = r.nextFloat();
    subOsc.phase = r.nextFloat();
    for (auto* pair : {osc16, osc4})
        for (int k = 0; k < 2; ++k)
            pair[k].phase = random.nextFloat();

    level *= 0.94f + 0.12f * r.nextFloat();
    vibratoRate = kTwoPi * (4.6f + 1.8f * r.nextFloat()) / (float) sampleRate;
    vibratoDepth = 3.5f + 6.5f * r.nextFloat();
    vibratoDelay = 0.35f + 0.6f * r.nextFloat();
    detuneScale = 0.85f + 0.33f * r.nextFloat();
    cutoffScale = 0.9f + 0.2f * r.nextFloat();
    vibratoPhase = kTwoPi * r.nextFloat();

    noteTime = 0.0f;
    // A new note starts at the current timbre instead of gliding from the last one.
    formSmoothed = formParameter();
    jiDetune = 0.0f;
    bendCents = bendTargetCents;

    const bool legacy = legacyOn();
    profile = lookupProfile (formSmoothed, legacy);
    updateToneFilter (legacy);
    updateOscFrequencies (legacy, ecoOn());

    const float attackSeconds =
        readParam (params.attack, kDefaultAttack, defaults::attack) * (0.88f + 0.24f * r.nextFloat());
    const float releaseSeconds = readParam (params.release, kDefaultRelease, defaults::release);

    if (legacy)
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

        // The pending note's key went up before it could start: it is dropped when the
        // fade ends (begun in its release, from silence) instead of being held for good.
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

} // namespace orvanth
