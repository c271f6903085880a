#pragma once

#include "dsp/OrvanthVoice.h"
#include "dsp/SympathyBus.h"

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

    double getTailLengthSeconds() const override { return 0.0; }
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

    // The block frame, in order.
    void clearBuffers (juce::AudioBuffer<float>& hostBuffer, int numSamples);     // 2
    void readModWheel (const juce::MidiBuffer& midi, int numSamples);             // 3
    void updateCoupledTuning();                                                   // 4
    void renderVoices (juce::MidiBuffer& midi, int numSamples);                   // 5
    BlockModes readBlockModes() const;                                            // 6
    int collectVoices();                                                          // 7
    void switchLegacy (const BlockModes& modes);                                  // 8
    void mixVoicesAndStrings (const BlockModes& modes, int numSamples);           // 9
    void updateEffectScene (const BlockModes& modes, int numSamples);             // 10
    void runEnsemble (const BlockModes& modes, int numSamples);                   // 11
    void runHalo (const BlockModes& modes, int numSamples);                       // 12
    void publishGlowLevels (const BlockModes& modes);                             // 13
    void runSampleStages (const BlockModes& modes, int numSamples);               // 14
    void applyOutputGain (const BlockModes& modes, int numSamples);               // 15
    void runFinishing (int numSamples);                                           // 16
    void copyToHost (juce::AudioBuffer<float>& hostBuffer, int numSamples) const; // 17

    float rawValue (const char* id) const noexcept;

    juce::Synthesiser synth;
    orvanth::SympathyBus sympathyBus;

    // Scene state.
    float modWheelTarget = 0.0f;
    float modWheelSmoothed = 0.0f;

    std::array<orvanth::OrvanthVoice*, kNumVoices> voices{};
    /** Channel 0 of each active voice's buffer this block, null for idle voices. */
    std::array<const float*, kNumVoices> activeVoiceData{};
    int numActiveVoices = 0;

    int previousMode = -1;
    std::array<std::atomic<float>, kNumVoices> glowLevels{};
    int previousLegacy = -1;
    std::atomic<int> currentProgram{0};
    std::atomic<int> programChangeCounter{0};

    juce::AudioBuffer<float> voiceMixBuffer;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> outBuffer;
    std::array<float, kNumVoices> panLeft{};
    std::array<float, kNumVoices> panRight{};

    double currentSampleRate = 44100.0;
    int preparedBlockSize = 0;
    juce::MidiBuffer chunkMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanthAudioProcessor)
};
