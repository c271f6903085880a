#pragma once

#include "dsp/BlepOscillator.h"
#include "dsp/DecimatorChain.h"
#include "dsp/FormantBank.h"
#include "dsp/ModernEnvelope.h"
#include "dsp/OscillatorLanes.h"
#include "dsp/SympathyBus.h"
#include "dsp/TimbreProfile.h"
#include "dsp/TptFilter.h"
#include "Parameters.h"
#include "dsp/VoiceParams.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace orvanth
{
/** A slow sine that wanders one of pitch, tone cutoff or level. */
struct DriftLfo
{
    float phase = 0.0f; // radians
    float rate = 0.0f;  // radians per output sample
};

/** One synthesiser voice. It renders into its own one-channel buffer and leaves the
    buffer the synthesiser hands it untouched; the processor reads `voiceBuffer`.

    Control fields (audio thread only): the processor writes `modWheel`,
    `jiDetuneTarget` and `detuneScaleTarget` before each render and clears
    `voiceBuffer`; afterwards it reads the note, key and pedal state,
    `noteFrequency` and the buffer. */
class OrvanthVoice final : public juce::SynthesiserVoice
{
public:
    OrvanthVoice (int voiceIndex, SympathyBus& bus, const VoiceParams& params);

    /** Sizes the buffer and filters and draws the per-preparation variation.
        Called while processing is stopped; does not touch a sounding note. */
    void prepare (double sampleRate, int maxBlockSize);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** The pitch-bend range in cents for the current "Bend Range" choice. */
    float bendRangeCents() const noexcept;

    // ---- Control fields -------------------------------------------------
    float modWheel = 0.0f;          // 0..1, written by the processor
    float jiDetuneTarget = 0.0f;    // cents, written by the processor
    float detuneScaleTarget = 1.0f; // written by the processor
    juce::AudioBuffer<float> voiceBuffer;
    float noteFrequency = 220.0f; // Hz, equal-tempered, without pitch modulation

    // ---- Read-only views for tests and diagnostics -----------------------
    const ModernEnvelope& modernEnvelope() const noexcept { return env; }
    bool usesModernEnvelope() const noexcept { return useModernEnvelope; }
    bool isFading() const noexcept { return fadeRemaining > 0; }
    int fadeSamplesLeft() const noexcept { return fadeRemaining; }
    bool hasPending() const noexcept { return hasPendingNote; }
    float noteLevel() const noexcept { return level; }
    float currentBendCents() const noexcept { return bendCents; }
    float currentPitchFactor() const noexcept { return pitchFactor; }
    int renderingNote() const noexcept { return noteNumber; }
    float smoothedForm() const noexcept { return formSmoothed; }
    const TimbreProfile& currentProfile() const noexcept { return profile; }
    float formantBodyFactor() const noexcept { return bodyFactor; }

    /** Reseeds the voice's own generator (the stop oscillators' start phases), so
        offline renders and tests can be repeated exactly. */
    void seedStopPhases (juce::int64 seed) noexcept { random.setSeed (seed); }

private:
    /** Everything that stays fixed while one range of samples renders. */
    struct RangeSettings
    {
        WaveShape shape;
        float subLevel = 0.0f;
        bool bandLimitedSub = true;
        int oversampling = 4; // K sub-samples per output sample
        bool stopsActive = false;
        float stopNormaliser = 1.0f;
        bool driveActive = false;
        bool legacyDrive = false;
        float driveScale = 1.0f;
        DecimatorChain* decimator = nullptr;
        bool toneActive = false;
        bool formantsActive = false;
        float formantAmount = 0.0f;
        float gain = 0.0f;
    };

    void beginNote (int note, float velocity);
    void renderVoice (int startSample, int numSamples);
    struct OutputStage;
    void renderChunk (const RangeSettings&, float* out, int numSamples);
    void oscillatorSums (const RangeSettings&, float* x, int numSubSamples) noexcept;
    template <bool Wide>
    void mixOscillators (const RangeSettings&, float* x, int numSubSamples) noexcept;
    RangeSettings updateForRange (int numSamples);
    void updateSmoothingWeights (int numSamples) noexcept;
    /** Legacy and eco come from the caller, read once for the range, so the increments
        always match the range's oversampling factor. */
    void updateOscFrequencies (bool legacy, bool eco) noexcept;
    void updateToneFilter (bool legacy) noexcept;
    void designDecimators();
    void clearFilterStates() noexcept;
    bool envelopeIdle() const noexcept;
    float nextEnvelopeValue() noexcept;
    void releaseEnvelope() noexcept;

    float formParameter() const noexcept { return readParam (params.form, 0.0f, defaults::form); }
    bool legacyOn() const noexcept { return readFlag (params.legacy); }
    bool ecoOn() const noexcept { return readFlag (params.eco); }

    static constexpr double kStealFadeSeconds = 0.004;
    static constexpr float kHardStopThreshold = 0.001f;

    int voiceIndex;
    SympathyBus& bus;
    VoiceParams params;

    OscState mainOsc[3];
    OscState osc16[2];
    OscState osc4[2];
    float stopCoef = 0.01f;
    float stop16Level = 0.0f;
    float stop4Level = 0.0f;
    OscState subOsc;
    double drivePrev = 0.0;
    float detuneOffsets[3] = {-1.0f, 0.0f, 1.0f};
    TptLowpass toneFilter;
    FormantBank formants;
    float bodyFactor = 1.0f;
    double rate2x = 88200.0;
    DecimatorChain decimator2x;
    double rate4x = 176400.0;
    DecimatorChain decimator4x;

    juce::ADSR adsr;
    ModernEnvelope env;
    bool useModernEnvelope = false;
    int fadeRemaining = 0;
    int fadeLength = 1;
    int pendingNote = -1;
    float pendingVelocity = 0.0f;
    bool hasPendingNote = false;
    /** The pending note's key went up during the fade. When the fade ends it begins in its
        release from silence, so it ends on its first sample without a sound: the note is
        dropped and the voice is free. */
    bool pendingReleased = false;

    double sampleRate = 44100.0;
    float level = 0.0f;
    int noteNumber = -1;
    float formSmoothed = 0.0f;
    float formCoef = 0.0f;
    TimbreProfile profile;
    DriftLfo drift[3]; // pitch, tone cutoff, level
    float vibratoPhase = 0.0f;
    float vibratoRate = 0.0f;
    float vibratoDepth = 0.0f;
    float vibratoDelay = 0.5f;
    float detuneScale = 1.0f;
    float cutoffScale = 1.0f;
    float bend = 0.0f;
    float bendTargetCents = 0.0f;
    float bendCents = 0.0f;
    float noteTime = 0.0f;
    float pitchFactor = 1.0f;
    juce::Random random;
    float jiDetune = 0.0f;
    float detuneScaleSmoothed = 1.0f;
    float cutoffDrift = 1.0f;
    float levelDrift = 1.0f;

    /** Per-range weights of the coupling, bend, "Form" and stop smoothers for ranges of
        rangeLength samples (0: none yet). */
    struct SmoothingWeights
    {
        int rangeLength = 0;
        float coupling = 0.0f, bend = 0.0f, form = 0.0f, stops = 0.0f;
    };
    SmoothingWeights weights;

    // Working memory of renderVoice: a chunk of output samples at a time, its oscillator
    // sums first, then drive, decimation and the output stage in one loop over them.
    static constexpr int kChunk = 128; // output samples
    static constexpr int kMaxOversampling = 4;
    OscillatorLanes mainLanes; // main oscillators 0..2 and the sub
    OscillatorLanes stopLanes; // 16' pair and 4' pair
    float oversampled[kChunk * kMaxOversampling] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanthVoice)
};
} // namespace orvanth
