#pragma once

#include "dsp/ModernEnvelope.h"
#include "dsp/SympathyBus.h"
#include "dsp/VoiceParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvanth
{
/** One oscillator: phase in cycles [0, 1) and increment in cycles per (oversampled) sample. */
struct OscState
{
    float phase = 0.0f;
    float increment = 0.0f;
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

private:
    void beginNote (int note, float velocity);
    void renderVoice (int startSample, int numSamples);
    void updatePitch (int numSamples);
    void updateOscFrequencies() noexcept;
    bool envelopeIdle() const noexcept;
    float nextEnvelopeValue() noexcept;
    void releaseEnvelope() noexcept;
    float renderOscillators() noexcept;

    bool legacyOn() const noexcept { return readFlag (params.legacy); }

    static constexpr double kStealFadeSeconds = 0.004;
    static constexpr float kHardStopThreshold = 0.001f;

    int voiceIndex;
    SympathyBus& bus;
    VoiceParams params;

    OscState mainOsc[3];

    juce::ADSR adsr;
    ModernEnvelope env;
    bool useModernEnvelope = false;
    int fadeRemaining = 0;
    int fadeLength = 1;
    int pendingNote = -1;
    float pendingVelocity = 0.0f;
    bool hasPendingNote = false;
    /** The pending note's key went up during the fade: it starts and releases at once. */
    bool pendingReleased = false;

    double sampleRate = 44100.0;
    float level = 0.0f;
    int noteNumber = -1;
    float bend = 0.0f;
    float bendTargetCents = 0.0f;
    float bendCents = 0.0f;
    float noteTime = 0.0f;
    float pitchFactor = 1.0f;
    juce::Random random;
    float jiDetune = 0.0f;
    float detuneScaleSmoothed = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanthVoice)
};
} // namespace orvanth
