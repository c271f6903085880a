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

/** The square sub oscillator: a pulse of width 0.5 with no offset and unit weight. */
constexpr WaveShape kSubShape{0.0f, 1.0f, 0.0f, 0.5f, 0.0f};

inline float wrapRadians (float phase) noexcept
{
    while (phase > kTwoPi)
        phase -= kTwoPi;
    return phase;
}

inline float cents2ratio (float cents) noexcept { return std::exp2 (cents / 1200.0f); }
} // namespace

void OrvanthVoice::updateOscFrequencies (bool legacy, bool eco) noexcept
{
    const float f = noteFrequency * pitchFactor;

    float spread = profile.detuneCents * detuneScale;
    if (!legacy)
        spread *= detuneScaleSmoothed;

    const auto rate = (float) (legacy || eco ? rate2x : rate4x);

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

    toneFilter.setCutoffAndResonance (fc, juce::jlimit (kMinResonance, kMaxResonance, profile.toneResonance));
}

void OrvanthVoice::updateSmoothingWeights (int numSamples) noexcept
{
    // Hosts mostly render ranges of one length, so the weights are kept for the last one.
    if (numSamples == weights.rangeLength)
        return;

    const auto n = (double) numSamples;
    weights.rangeLength = numSamples;
    weights.coupling = (float) (1.0 - std::exp (-n / (kCouplingSmoothing * sampleRate)));
    weights.bend = (float) (1.0 - std::exp (-n / (kBendSmoothing * sampleRate)));
    // Linear in the range length, as the scene smoothers step, limited to 1 so a very
    // long range lands on the value instead of overshooting it.
    weights.form = (float) std::min (1.0, n * (double) formCoef);
    weights.stops = (float) (1.0 - std::pow (1.0 - (double) stopCoef, 0.5 * n));
}

OrvanthVoice::RangeSettings OrvanthVoice::updateForRange (int numSamples)
{
    const bool legacy = legacyOn();
    const bool eco = ecoOn();
    const float nf = (float) numSamples;
    updateSmoothingWeights (numSamples);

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
        const float g = weights.coupling;
        jiDetune += g * (jiDetuneTarget - jiDetune);
        detuneScaleSmoothed += g * (detuneScaleTarget - detuneScaleSmoothed);
        bendTargetCents = bend * bendRangeCents();
        bendCents += weights.bend * (bendTargetCents - bendCents);
        cents = cents * detuneScaleSmoothed + jiDetune + bendCents;
    }

    pitchFactor = cents2ratio (cents);
    cutoffDrift = 1.0f + kDriftDepth * std::sin (drift[1].phase);
    levelDrift = 1.0f + kDriftDepth * std::sin (drift[2].phase);

    formSmoothed = juce::jlimit (0.0f, 1.0f, formSmoothed + weights.form * (formParameter() - formSmoothed));
    profile = lookupProfile (formSmoothed, legacy);

    updateToneFilter (legacy);
    updateOscFrequencies (legacy, eco);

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

    const float h = weights.stops;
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

void OrvanthVoice::oscillatorSums (const RangeSettings& s, float* x, int numSubSamples) noexcept
{
    if (mainLanes.needsWideWrap() || (s.stopsActive && stopLanes.needsWideWrap()))
        mixOscillators<true> (s, x, numSubSamples);
    else
        mixOscillators<false> (s, x, numSubSamples);
}

template <bool Wide>
void OrvanthVoice::mixOscillators (const RangeSettings& s, float* x, int numSubSamples) noexcept
{
    constexpr float kThird = 0.33333334f;
    const float low = 0.5f * stop16Level;
    const float high = 0.5f * stop4Level;

    // Local copies keep the phases in registers: through the members, every step would
    // store and reload them (the output stores might alias), lengthening the phase chain.
    OscillatorLanes main = mainLanes;
    OscillatorLanes stops = stopLanes;

    // Four sub-samples at a time: each lane group steps four times, and a transpose turns
    // the oscillators' lanes into rows over time, so the mix runs four sub-samples at once.
    int j = 0;
    for (; j + 4 <= numSubSamples; j += 4)
    {
        Float4 m0, m1, m2, sub;
        main.next4<Wide> (m0, m1, m2, sub);
        transpose (m0, m1, m2, sub);
        Float4 sum = (m0 + m1 + m2) * Float4::fill (kThird);

        if (s.stopsActive)
        {
            Float4 a, b, c, d;
            stops.next4<Wide> (a, b, c, d);
            transpose (a, b, c, d); // 16' pair, 4' pair
            sum =
                (sum + Float4::fill (low) * (a + b) + Float4::fill (high) * (c + d)) * Float4::fill (s.stopNormaliser);
        }

        (sum + sub * Float4::fill (s.subLevel)).store (x + j);
    }

    // The same mix one sub-sample at a time (an odd range at 2x leaves two).
    for (; j < numSubSamples; ++j)
    {
        float v[4];
        main.next<Wide>().store (v);
        float sum = (v[0] + v[1] + v[2]) * kThird;

        if (s.stopsActive)
        {
            float w[4];
            stops.next<Wide>().store (w);
            sum = (sum + low * (w[0] + w[1]) + high * (w[2] + w[3])) * s.stopNormaliser;
        }

        x[j] = sum + v[3] * s.subLevel;
    }

    mainLanes = main;
    if (s.stopsActive)
        stopLanes = stops;
}

/** The end of the voice for each output sample: envelope and steal fade, tone low-pass,
    formant bank and gain. It runs inside the decimator's loop on copies of the envelopes
    and filters, which renderChunk writes back, so their states stay in registers. */
struct OrvanthVoice::OutputStage
{
    ModernEnvelope env;
    juce::ADSR adsr;
    bool modernEnvelope;
    int fadeRemaining;
    int fadeLength;
    TptLowpass tone;
    FormantBank formants;
    bool toneActive;
    bool formantsActive;
    float duck;
    float formantGain;
    float gain;
    float* out;

    ORVANTH_INLINE void operator() (float x) noexcept
    {
        float e = modernEnvelope ? env.next() : adsr.getNextSample();

        if (fadeRemaining > 0)
        {
            e *= (float) fadeRemaining / (float) fadeLength;
            --fadeRemaining;
        }

        const float t = toneActive ? tone.process (x) : x;
        float y = t;
        if (formantsActive)
            y = t * duck + formantGain * formants.process (x);

        *out++ = e * y * gain;
    }
};

void OrvanthVoice::renderChunk (const RangeSettings& s, float* out, int numSamples)
{
    const int factor = s.oversampling;
    oscillatorSums (s, oversampled, numSamples * factor);

    OutputStage stage{env,
                      adsr,
                      useModernEnvelope,
                      fadeRemaining,
                      fadeLength,
                      toneFilter,
                      formants,
                      s.toneActive,
                      s.formantsActive,
                      1.0f - kFormantDuck * s.formantAmount,
                      kFormantGain * s.formantAmount,
                      s.gain,
                      out};

    // The drive runs inside the decimator's loop, four sub-samples ahead of it, and the
    // output stage takes each decimated sample as it leaves.
    auto& decimator = *s.decimator;
    if (!s.driveActive)
    {
        stage = decimator.processDecimating (oversampled, numSamples, factor, DecimatorChain::Unshaped{}, stage);
    }
    else if (s.legacyDrive)
    {
        stage = decimator.processDecimating (oversampled, numSamples, factor, VoiceDrive::Legacy (s.driveScale), stage);
    }
    else
    {
        VoiceDrive::AntiAliased drive (s.driveScale, drivePrev);
        stage = decimator.processDecimating (oversampled, numSamples, factor, drive, stage);
        drivePrev = drive.previous();
    }

    env = stage.env;
    adsr = stage.adsr;
    fadeRemaining = stage.fadeRemaining;
    toneFilter = stage.tone;
    formants = stage.formants;
}

void OrvanthVoice::renderVoice (int startSample, int numSamples)
{
    if (envelopeIdle() || numSamples <= 0)
        return;

    auto* out = voiceBuffer.getWritePointer (0) + startSample;
    const auto s = updateForRange (numSamples);

    mainLanes.begin ({{&mainOsc[0], s.shape, true},
                      {&mainOsc[1], s.shape, true},
                      {&mainOsc[2], s.shape, true},
                      {&subOsc, kSubShape, s.bandLimitedSub}});
    if (s.stopsActive)
        stopLanes.begin ({{&osc16[0], s.shape, true},
                          {&osc16[1], s.shape, true},
                          {&osc4[0], s.shape, true},
                          {&osc4[1], s.shape, true}});

    for (int done = 0; done < numSamples; done += kChunk)
        renderChunk (s, out + done, std::min (kChunk, numSamples - done));

    mainLanes.end();
    if (s.stopsActive)
        stopLanes.end();

    if (envelopeIdle() && fadeRemaining == 0)
        clearCurrentNote();
}
} // namespace orvanth
