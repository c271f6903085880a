#include "dsp/OrvanthVoice.h"
#include "dsp/VoiceDrive.h"

#include <cmath>

// The per-range modulation step and the per-sample signal path of a voice:
// oscillators at K times the output rate, drive, decimation, tone, formants and level.
namespace orvanth
{
namespace
{
constexpr float kTwoPi = juce::MathConstants<float>::twoPi;

constexpr double kCouplingSmoothing = 0.25; // s
constexpr double kBendSmoothing = 0.015;    // s

constexpr float kVibratoFadeSeconds = 0.8f;
constexpr float kDriftPitchCents = 3.0f;
constexpr float kDriftDepth = 0.05f; // of cutoff and level

// Mod wheel (modern notes only).
constexpr float kWheelVibratoSpeed = 0.25f;
constexpr float kWheelVibratoDepth = 1.8f;
constexpr float kWheelVibratoFloor = 0.6f; // vibrato before the delay, per unit of wheel
constexpr float kWheelCutoffLift = 0.9f;
constexpr float kWheelLevelLift = 0.12f;

constexpr float kStopSpread = 0.6f; // of the detune spread, each side
constexpr float kStop16Target = 0.85f;
constexpr float kStop4Target = 0.5f;
constexpr float kStopThreshold = 0.0001f;
constexpr float kStopNormaliserExponent = -0.6f;

constexpr float kInvSqrt3 = 0.57735026f; // rms of a unit saw
constexpr float kMinPulseVariance = 0.01f;
constexpr float kModernSawOffset = 0.25f;

constexpr float kMinToneHz = 40.0f;
constexpr float kMaxFilterRatio = 0.45f; // of the sample rate
constexpr float kMinResonance = 0.1f;
constexpr float kMaxResonance = 1.5f;

constexpr float kFormantThreshold = 0.001f;
constexpr float kFormantDuck = 0.6f;
constexpr float kFormantGain = 2.5f;

inline float wrapRadians (float phase) noexcept
{
    while (phase > kTwoPi)
        phase -= kTwoPi;
    return phase;
}

inline float cents2ratio (float cents) noexcept { return std::exp2 (cents / 1200.0f); }
} // namespace

void OrvanthVoice::updateOscFrequencies() noexcept
{
    const bool legacy = legacyOn();
    const float f = noteFrequency * pitchFactor;

    float spread = profile.detuneCents * detuneScale;
    if (!legacy)
        spread *= detuneScaleSmoothed;

    const auto rate = (float) (legacy || ecoOn() ? rate2x : rate4x);

    for (int k = 0; k < 3; ++k)
        mainOsc[k].increment = f * cents2ratio (detuneOffsets[k] * spread) / rate;

    subOsc.increment = 0.5f * f / rate;

    const float down = cents2ratio (-kStopSpread * spread);
    const float up = cents2ratio (kStopSpread * spread);
    osc16[0].increment = 0.5f * f * down / rate;
    osc16[1].increment = 0.5f * f * up / rate;
    osc4[0].increment = 2.0f * f * down / rate;
    osc4[1].increment = 2.0f * f * up / rate;
}

void OrvanthVoice::updateToneFilter (bool legacy) noexcept
{
    float fc = profile.toneCutoff * cutoffDrift * cutoffScale;
    if (!legacy)
        fc *= 1.0f + kWheelCutoffLift * modWheel;

    fc = fc < kMinToneHz ? kMinToneHz : std::min (fc, kMaxFilterRatio * (float) sampleRate);

    toneFilter.setCutoffFrequency (fc);
    toneFilter.setResonance (juce::jlimit (kMinResonance, kMaxResonance, profile.toneResonance));
}

OrvanthVoice::RangeSettings OrvanthVoice::updateForRange (int numSamples)
{
    const bool legacy = legacyOn();
    const bool eco = ecoOn();
    const auto n = (double) numSamples;
    const float nf = (float) numSamples;

    noteTime += nf / (float) sampleRate;

    for (auto& d : drift)
        d.phase = wrapRadians (d.phase + d.rate * nf);

    const float wheel = legacy ? 0.0f : modWheel;
    vibratoPhase = wrapRadians (vibratoPhase + (1.0f + kWheelVibratoSpeed * wheel) * vibratoRate * nf);

    // Smoothstep over the fade-in after the delay; the wheel deepens it and brings it in early.
    const float a = juce::jlimit (0.0f, 1.0f, (noteTime - vibratoDelay) / kVibratoFadeSeconds);
    float amount = a * a * (3.0f - 2.0f * a);
    if (wheel > 0.0f)
        amount = (1.0f + kWheelVibratoDepth * wheel) * std::max (kWheelVibratoFloor * wheel, amount);

    const float vibrato = std::sin (vibratoPhase) * vibratoDepth * amount;
    const float driftCents = kDriftPitchCents * std::sin (drift[0].phase);

    float cents = vibrato + driftCents;
    if (!legacy)
    {
        const auto g = (float) (1.0 - std::exp (-n / (kCouplingSmoothing * sampleRate)));
        jiDetune += g * (jiDetuneTarget - jiDetune);
        detuneScaleSmoothed += g * (detuneScaleTarget - detuneScaleSmoothed);
        bendTargetCents = bend * bendRangeCents();
        bendCents += (float) (1.0 - std::exp (-n / (kBendSmoothing * sampleRate))) * (bendTargetCents - bendCents);
        cents = cents * detuneScaleSmoothed + jiDetune + bendCents;
    }

    pitchFactor = cents2ratio (cents);
    cutoffDrift = 1.0f + kDriftDepth * std::sin (drift[1].phase);
    levelDrift = 1.0f + kDriftDepth * std::sin (drift[2].phase);

    // Exact exponential step: stable for any range length, the same as formCoef·n for short ones.
    const auto formWeight = (float) (1.0 - std::pow (1.0 - (double) formCoef, n));
    formSmoothed = juce::jlimit (0.0f, 1.0f, formSmoothed + formWeight * (formParameter() - formSmoothed));
    profile = lookupProfile (formSmoothed, legacy);

    updateToneFilter (legacy);
    updateOscFrequencies();

    RangeSettings s;

    const float u = profile.pulseWidth;
    if (legacy)
    {
        s.shape = {1.0f - profile.pulseBlend, profile.pulseBlend, 0.0f, u, 0.0f};
    }
    else
    {
        // Constant-power blend: both ends and every mix in between keep the rms of a unit saw.
        const float w = juce::jlimit (0.0f, 1.0f, profile.pulseBlend);
        const float c = std::sqrt (std::max (u * (1.0f - u), kMinPulseVariance));
        const float d = (1.0f - w) * kInvSqrt3 + 2.0f * c * w;
        s.shape = {std::sqrt (1.0f - w) * d / kInvSqrt3, std::sqrt (w) * d / (2.0f * c), kModernSawOffset, u,
                   2.0f * u - 1.0f};
    }

    s.subLevel = profile.subLevel;
    s.bandLimitedSub = !legacy;
    s.oversampling = legacy || eco ? 2 : 4;

    const float h = (float) (1.0 - std::pow (1.0 - (double) stopCoef, 0.5 * n));
    stop16Level += h * ((readFlag (params.stop16) ? kStop16Target : 0.0f) - stop16Level);
    stop4Level += h * ((readFlag (params.stop4) ? kStop4Target : 0.0f) - stop4Level);
    s.stopsActive = stop16Level > kStopThreshold || stop4Level > kStopThreshold;
    if (s.stopsActive)
        s.stopNormaliser = std::pow (1.0f + stop16Level + stop4Level, kStopNormaliserExponent);

    s.driveActive = profile.drive > VoiceDrive::kThreshold;
    s.legacyDrive = legacy;
    s.driveScale = 1.0f + VoiceDrive::kScalePerDrive * profile.drive;
    s.decimator = s.oversampling == 2 ? &decimator2x : &decimator4x;

    s.toneActive = profile.toneCutoff < kMaxFilterRatio * (float) sampleRate;
    s.formantAmount = profile.formantAmount;
    s.formantsActive = s.formantAmount > kFormantThreshold;

    s.gain = level * levelDrift * profile.levelTrim;
    if (!legacy)
        s.gain *= 1.0f + kWheelLevelLift * modWheel;

    return s;
}

inline float OrvanthVoice::oscillatorSum (const RangeSettings& s) noexcept
{
    const auto& shape = s.shape;
    float x = (shape.next (mainOsc[0]) + shape.next (mainOsc[1]) + shape.next (mainOsc[2])) * 0.33333334f;

    if (s.stopsActive)
    {
        const float low = shape.next (osc16[0]) + shape.next (osc16[1]);
        const float high = shape.next (osc4[0]) + shape.next (osc4[1]);
        x = (x + 0.5f * stop16Level * low + 0.5f * stop4Level * high) * s.stopNormaliser;
    }

    const float sub = nextSub (subOsc, s.bandLimitedSub);
    return x + sub * s.subLevel;
}

void OrvanthVoice::renderVoice (int startSample, int numSamples)
{
    if (envelopeIdle() || numSamples <= 0)
        return;

    auto* out = voiceBuffer.getWritePointer (0);
    const auto s = updateForRange (numSamples);

    auto* const decimator = s.decimator;
    double prevDecay = VoiceDrive::decayTerm (drivePrev);

    for (int i = 0; i < numSamples; ++i)
    {
        float e = nextEnvelopeValue();

        if (fadeRemaining > 0)
        {
            e *= (float) fadeRemaining / (float) fadeLength;
            --fadeRemaining;
        }

        float x = 0.0f;
        for (int k = 0; k < s.oversampling; ++k)
        {
            x = oscillatorSum (s);

            if (s.driveActive)
                x = s.legacyDrive ? VoiceDrive::legacy (x, s.driveScale)
                                  : VoiceDrive::antiAliased (x, s.driveScale, drivePrev, prevDecay);

            x = decimator->process (x);
        }

        const float t = s.toneActive ? toneFilter.processSample (0, x) : x;
        float y = t;
        if (s.formantsActive)
            y = t * (1.0f - kFormantDuck * s.formantAmount) + kFormantGain * s.formantAmount * formants.process (x);

        out[startSample + i] = e * y * s.gain;
    }

    if (envelopeIdle() && fadeRemaining == 0)
        clearCurrentNote();
}
} // namespace orvanth
