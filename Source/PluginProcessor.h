#pragma once

#include "dsp/ChordHalo.h"
#include "dsp/EffectScene.h"
#include "dsp/EnsembleChorusV3.h"
#include "dsp/FinishingStage.h"
#include "dsp/LegacyEnsemble.h"
#include "dsp/LinearGlide.h"
#include "dsp/OrvanthSynthesiser.h"
#include "dsp/OrvanthVoice.h"
#include "dsp/Phaser.h"
#include "dsp/ReverbHandOff.h"
#include "dsp/ShimmerLayer.h"
#include "dsp/SympathyBus.h"
#include "dsp/TapeAge.h"
#include "dsp/TapeAgeV2.h"
#include "dsp/TunedComb.h"
#include "rooms/CorridorReverbEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class OrvanthAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int kNumVoices = 8;

    OrvanthAudioProcessor();
    ~OrvanthAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Orvanth"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram.load (std::memory_order_relaxed); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // ---- Publish points (read lock-free by the editor) --------------------
    int getProgramChangeCounter() const noexcept { return programChangeCounter.load (std::memory_order_relaxed); }
    float getGlowLevel (int index) const noexcept
    {
        return glowLevels[(size_t) index].load (std::memory_order_relaxed);
    }

    /** The voice in slot k (creation order); for diagnostics and tests. */
    const orvanth::OrvanthVoice* getVoice (int k) const noexcept { return voices[(size_t) k]; }
    float getModWheelSmoothed() const noexcept { return modWheelSmoothed; }
    /** The comb string of voice slot k, its level-normalising gain, and the panned voice
        and string mix of the last block; for diagnostics and tests. */
    const orvanth::TunedComb& getString (int k) const noexcept { return combs[(size_t) k]; }
    float getStringGain (int k) const noexcept { return stringGains[(size_t) k]; }
    const juce::AudioBuffer<float>& getDryMix() const noexcept { return dryBuffer; }
    float getPeakFollower (int k) const noexcept { return peakFollowers[(size_t) k]; }
    /** The bus through which the voices hear each other; for diagnostics and tests. */
    const orvanth::SympathyBus& getSympathyBus() const noexcept { return sympathyBus; }
    /** The largest magnitude that entered the finishing stage during the last processBlock;
        the stage's clip hides any growth before it. For diagnostics and tests. */
    float getFinishingInputPeak() const noexcept { return finishingInputPeak; }

    /** The chord halo, and the "Couple" mode's level rotation (phase in cycles, the
        gains of the voice slots), as the last block left them; for diagnostics and tests. */
    const orvanth::ChordHalo& getHalo() const noexcept { return halo; }
    float getCouplePhase() const noexcept { return couplePhase; }
    float getCoupleGain (int k) const noexcept { return coupleGains[(size_t) k]; }

    /** The effect scene as the last block left it; for diagnostics and tests. */
    struct SceneSnapshot
    {
        float effect = 0.0f;     // smoothed "Effect"
        float modWheel = 0.0f;   // the scene's own smoothed mod wheel
        float mute = 0.0f;       // smoothed "No Verb"
        float outputGain = 0.0f; // the gain the block ramped towards
        float wetLevel = 0.0f;   // reverb wet level handed on
        orvanth::SceneSettings settings;
        orvanth::SceneRunFlags flags;
        float tremoloPhase = 0.0f, panPhase = 0.0f; // cycles
        float tiltLowLeft = 0.0f, tiltLowRight = 0.0f;
    };
    SceneSnapshot getSceneSnapshot() const noexcept
    {
        return {sceneEffect, sceneModWheel, muteValue, outputGain,  reverbWetLevel, scene,
                runFlags,    tremoloPhase,  panPhase,  tiltLowLeft, tiltLowRight};
    }
    const orvanth::LegacyEnsemble& getLegacyEnsemble() const noexcept { return legacyEnsemble; }
    const orvanth::EnsembleChorusV3& getModernEnsemble() const noexcept { return ensemble; }
    const orvanth::Phaser& getPhaser() const noexcept { return phaser; }
    const orvanth::ShimmerLayer& getShimmer() const noexcept { return shimmer; }
    /** The room reverb; for diagnostics and tests (which may also run its pending rebuild). */
    Morrowhall::CorridorReverbEngine& getReverbEngine() noexcept { return reverbEngine; }

    juce::AudioProcessorValueTreeState apvts;

private:
    /** Per-block values read once after the voices have rendered. */
    struct BlockModes
    {
        float orvanth = 0.0f; // S
        bool legacy = false;
        int mode = 0; // 0 Strings, 1 Halo, 2 Couple (0 in legacy)
        float busStrength = 0.0f;
        bool mute = false;
    };

    void processChunk (juce::AudioBuffer<float>& hostBuffer, juce::MidiBuffer& midi, int numSamples);
    bool sceneIsMoving() const noexcept;

    // The block frame, in order.
    void clearBuffers (juce::AudioBuffer<float>& hostBuffer, int numSamples);     // 2
    void readModWheel (const juce::MidiBuffer& midi, int numSamples);             // 3
    void updateCoupledTuning (int numSamples);                                    // 4
    void renderVoices (juce::MidiBuffer& midi, int numSamples);                   // 5
    BlockModes readBlockModes() const;                                            // 6
    int collectVoices();                                                          // 7
    void switchLegacy (const BlockModes& modes);                                  // 8
    void mixVoicesAndStrings (const BlockModes& modes, int numSamples);           // 9
    void updateStringSettings (const BlockModes& modes, int numSamples);          // 9, outside legacy
    void updateSendLevel (const BlockModes& modes, int numSamples);               // 9
    void renderStringChannels (const BlockModes& modes, int numSamples);          // 9, outside legacy
    void renderLegacyChannels (const BlockModes& modes, int numSamples);          // 9, legacy
    void prepareStringSmoothers (double sampleRate);                              // preparation 4, the strings' part
    void updateEffectScene (const BlockModes& modes, int numSamples);             // 10
    void runEnsemble (const BlockModes& modes, int numSamples);                   // 11
    void runHalo (const BlockModes& modes, int numSamples);                       // 12
    void publishGlowLevels (const BlockModes& modes);                             // 13
    void runSampleStages (const BlockModes& modes, int numSamples);               // 14
    void applyOutputGain (const BlockModes& modes, int numSamples);               // 15
    /** On the first block with samples after preparing, once the smoothed "Effect" and "No Verb"
        have jumped to the parameters: the phaser's amount, rate and feedback, the reverb's wet and
        dry gains and the output gain take this block's targets at once (the modern tape's depths
        take their first amount at once by themselves). The mod wheel's smoothers glide on: the
        wheel is a MIDI controller, not a parameter a host hands over with the first block. */
    void jumpToFirstBlock (const BlockModes& modes);
    void runFinishing (int numSamples);                                           // 16
    void copyToHost (juce::AudioBuffer<float>& hostBuffer, int numSamples) const; // 17

    float rawValue (const char* id) const noexcept;

    orvanth::OrvanthSynthesiser synth;
    orvanth::SympathyBus sympathyBus;
    orvanth::LegacyEnsemble legacyEnsemble;
    orvanth::EnsembleChorusV3 ensemble;
    orvanth::ReverbPushCache reverbPush; // pushedWidth, pushedRoom, pushedSize, pushedDecay
    orvanth::Phaser phaser;
    orvanth::TapeAge tapeAge;
    orvanth::TapeAgeV2 tapeAgeV2;
    orvanth::ShimmerLayer shimmer;
    bool shimmerRan = true; // the shimmer ran in the last block, or its rings hold silence
    Morrowhall::CorridorReverbEngine reverbEngine;
    orvanth::FinishingStage finishing;

    // The first block with samples after preparing takes its smoothed values at once: a host often
    // sets the parameters only with that block, and gliding from the prepared values would colour
    // the first notes.
    bool firstBlockAfterPreparing = false;

    // Scene state.
    float sceneEffect = 0.79f; // smoothed "Effect", 0..1; starts at the parameter's default
    float tremoloPhase = 0.0f; // cycles
    float panPhase = 0.0f;     // cycles
    float tiltLowLeft = 0.0f;
    float tiltLowRight = 0.0f;
    float sceneEffectWeight = 0.0f; // per sample
    float modWheelTarget = 0.0f;
    float sceneModWheel = 0.0f; // the scene's own, faster copy of the wheel
    float modWheelSmoothed = 0.0f;
    float sceneModWheelWeight = 0.0f; // per sample

    std::array<orvanth::OrvanthVoice*, kNumVoices> voices{};
    /** Channel 0 of each active voice's buffer this block, null for idle voices. */
    std::array<const float*, kNumVoices> activeVoiceData{};
    int numActiveVoices = 0;
    std::array<float, kNumVoices> peakFollowers{};
    std::array<orvanth::TunedComb, kNumVoices> combs;
    bool combsRunning = false;
    orvanth::ChordHalo halo;

    int previousMode = -1;
    float couplePhase = 0.0f; // cycles
    std::array<float, kNumVoices> coupleGains{};
    std::array<float, kNumVoices> stringGains{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<std::atomic<float>, kNumVoices> glowLevels{};
    int previousLegacy = -1;
    float peakReleaseWeight = 0.0f, polyState = 0.0f, polyUpWeight = 0.0f, polyDownWeight = 0.0f;
    std::atomic<int> currentProgram{0};
    std::atomic<int> programChangeCounter{0};
    float muteValue = 0.0f;  // smoothed "No Verb", 0..1
    float muteWeight = 0.0f; // per sample
    float outputGain = 1.0f; // reached at the end of the last block
    float finishingInputPeak = 0.0f;
    float sendState = 0.0f, sendWeight = 0.0f;
    /** The voice channels' gain (lowered in "Halo") and the comb strings' output level
        (lifted by a strong bus), gliding when the mode or "Orvanth" changes. */
    orvanth::LinearGlide channelGainGlide, stringLevelGlide;

    juce::AudioBuffer<float> voiceMixBuffer;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> outBuffer;
    std::array<float, kNumVoices> panLeft{};
    std::array<float, kNumVoices> panRight{};

    // This block's scene, handed from the scene step to the stages after it.
    orvanth::SceneSettings scene;
    orvanth::SceneRunFlags runFlags;
    float reverbWetLevel = 0.0f; // (1 - mute) * reverb amount, for the reverb

    double currentSampleRate = 44100.0;
    int preparedBlockSize = 0;
    juce::MidiBuffer chunkMidi;
    int sliceMidiCapacity = 0; // events

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanthAudioProcessor)
};
