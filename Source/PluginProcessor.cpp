#include "PluginProcessor.h"

#include "FactoryProgramLoader.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "dsp/GainRamp.h"
#include "dsp/LegacySwitch.h"
#include "SavedState.h"
#include "dsp/FactoryPrograms.h"
#include "dsp/OrvanthSound.h"
#include "dsp/PanTremolo.h"
#include "dsp/SceneChain.h"
#include "dsp/TiltWidth.h"

#include <cmath>
#include <limits>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

constexpr int kParameterVersion = 0;

/** Voice pan offsets from the centre in steps of pi/70: alternating sides, nearest pair first. */
constexpr int kPanSteps[OrvanthAudioProcessor::kNumVoices] = {-1, 1, -3, 3, -5, 5, -7, 7};

constexpr double kModWheelSmoothing = 0.12;      // s
constexpr double kEffectSmoothing = 0.08;        // s
constexpr double kSceneModWheelSmoothing = 0.03; // s
constexpr double kMuteSmoothing = 0.02;          // s

// While the smoothed "Effect" travels, the scene's values are taken per slice of this
// many samples rather than per host block: a program change moves many of them at once,
// and a long block would step them audibly. Within the gap the scene counts as settled.
constexpr int kMovingSceneSlice = 32;
constexpr float kSceneSettledGap = 1.0e-4f;

// Tail after the last note-off, to below anything audible.
constexpr double kReleaseToFloor = 1.85; // release time to the envelope's -80 dB floor, per second set
constexpr double kStringRingOut = 0.4;   // s: a released string (0.25 s to -60 dB) to -90 dB
constexpr double kEffectChainTail = 0.5; // s: the ensemble, tape, shimmer and finishing delays
constexpr double kOverlappingTailShare = 0.5;

// MIDI of the slices of an oversized host block: the messages the synthesiser and the
// frame read are at most three bytes long.
constexpr int kMaxSliceMessageBytes = 3;
constexpr int kMinSliceMidiEvents = 1024;
constexpr int kSliceMidiEventsPerSample = 4;

juce::ParameterID pid (const char* id) { return {id, kParameterVersion}; }

/** The gain the output stage heads for, from the smoothed "Effect" and "No Verb": the scene's
    makeup (modern mode only) and the "No Verb" drop. */
float outputGainTarget (bool legacy, float effect, float mute) noexcept
{
    const float makeup = legacy ? 1.0f : orvanth::sceneMakeupFactor (effect, mute);
    return makeup * orvanth::noVerbOutputFactor (mute);
}
} // namespace

OrvanthAudioProcessor::OrvanthAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "PARAMS", createParameterLayout())
{
    namespace ids = orvanth::ids;

    synth.addSound (new orvanth::OrvanthSound());

    orvanth::VoiceParams voiceParams;
    voiceParams.attack = apvts.getRawParameterValue (ids::attack);
    voiceParams.release = apvts.getRawParameterValue (ids::release);
    voiceParams.form = apvts.getRawParameterValue (ids::form);
    voiceParams.stop16 = apvts.getRawParameterValue (ids::stop16);
    voiceParams.stop4 = apvts.getRawParameterValue (ids::stop4);
    voiceParams.legacy = apvts.getRawParameterValue (ids::legacy);
    voiceParams.eco = apvts.getRawParameterValue (ids::eco);
    voiceParams.bendrange = apvts.getRawParameterValue (ids::bendrange);

    for (int k = 0; k < kNumVoices; ++k)
    {
        auto* voice = new orvanth::OrvanthVoice (k, sympathyBus, voiceParams);
        voices[(size_t) k] = voice;
        synth.addVoice (voice);
    }

    for (int k = 0; k < kNumVoices; ++k)
    {
        const double angle =
            juce::MathConstants<double>::pi / 4.0 + kPanSteps[k] * juce::MathConstants<double>::pi / 70.0;
        panLeft[(size_t) k] = (float) std::cos (angle);
        panRight[(size_t) k] = (float) std::sin (angle);
    }
}

OrvanthAudioProcessor::~OrvanthAudioProcessor() = default;

Layout OrvanthAudioProcessor::createParameterLayout()
{
    namespace ids = orvanth::ids;
    using Float = juce::AudioParameterFloat;
    using Bool = juce::AudioParameterBool;
    using Choice = juce::AudioParameterChoice;
    using Range = juce::NormalisableRange<float>;

    Layout layout;
    layout.add (std::make_unique<Float> (pid (ids::attack), "Attack", Range (0.005f, 4.0f, 0.001f, 0.3f),
                                         orvanth::defaults::attack));
    layout.add (std::make_unique<Float> (pid (ids::form), "Form", 0.0f, 1.0f, orvanth::defaults::form));
    layout.add (std::make_unique<Float> (pid (ids::orvanth), "Orvanth", 0.0f, 1.0f, 0.83f));
    layout.add (std::make_unique<Float> (pid (ids::effect), "Effect", 0.0f, 1.0f, 0.79f));
    layout.add (std::make_unique<Float> (pid (ids::release), "Release", Range (0.05f, 6.0f, 0.001f, 0.3f),
                                         orvanth::defaults::release));
    layout.add (std::make_unique<Bool> (pid (ids::reverbmute), "No Verb", false));
    layout.add (std::make_unique<Bool> (pid (ids::stop16), "16'", false));
    layout.add (std::make_unique<Bool> (pid (ids::stop4), "4'", false));
    layout.add (std::make_unique<Bool> (pid (ids::legacy), "Legacy (1.0)", false));
    layout.add (std::make_unique<Float> (pid (ids::space), "Space", 0.0f, 1.0f, 0.73f));
    layout.add (
        std::make_unique<Choice> (pid (ids::room), "Room", juce::StringArray{"Alcove", "Cloud", "Void", "Abyss"}, 3));
    layout.add (std::make_unique<Float> (pid (ids::roomsize), "Room Size", 0.0f, 1.0f, 0.5f));
    layout.add (std::make_unique<Float> (pid (ids::roomdecay), "Room Decay", 0.0f, 1.0f, 0.6f));
    layout.add (std::make_unique<Choice> (pid (ids::synmode), "Sympathy Mode",
                                          juce::StringArray{"Strings", "Halo", "Couple"}, 0));
    layout.add (std::make_unique<Bool> (pid (ids::eco), "Eco (low CPU)", false));
    layout.add (std::make_unique<Choice> (pid (ids::bendrange), "Bend Range",
                                          juce::StringArray{"1", "2", "3", "5", "7", "12"}, 1));
    return layout;
}

float OrvanthAudioProcessor::rawValue (const char* id) const noexcept
{
    const auto* value = apvts.getRawParameterValue (id);
    const float v = value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    if (std::isfinite (v))
        return v;

    // NaN or infinite automation reads as the default, so it never reaches a state.
    const auto* parameter = apvts.getParameter (id);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : 0.0f;
}

//==============================================================================
void OrvanthAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int n = std::max (maximumExpectedSamplesPerBlock, 1);
    preparedBlockSize = n;
    currentSampleRate = sampleRate;

    // 1
    synth.setCurrentPlaybackSampleRate (sampleRate);

    // 2
    sympathyBus.prepare (sampleRate, n);
    for (auto& comb : combs)
        comb.prepare (sampleRate);
    halo.prepare (sampleRate);

    // 3
    coupleGains.fill (1.0f);

    // 4
    prepareStringSmoothers (sampleRate);
    // "No Verb" starts where the switch stands, without a fade.
    muteWeight = orvanth::onePoleWeight (kMuteSmoothing, sampleRate);
    muteValue = rawValue (orvanth::ids::reverbmute) > 0.5f ? 1.0f : 0.0f;
    outputGain = orvanth::noVerbOutputFactor (muteValue);

    // 5
    legacyEnsemble.prepare (sampleRate);
    ensemble.prepare (sampleRate);
    tapeAge.prepare (sampleRate);
    tapeAgeV2.prepare (sampleRate);
    shimmer.prepare (sampleRate);
    shimmerRan = true; // prepared rings hold silence, which is what came before
    phaser.prepare (sampleRate);

    // 6
    sceneEffectWeight = orvanth::onePoleWeight (kEffectSmoothing, sampleRate);
    sceneEffect = orvanth::clamp01 (rawValue (orvanth::ids::effect));
    sceneModWheelWeight = orvanth::onePoleWeight (kSceneModWheelSmoothing, sampleRate);
    sceneModWheel = modWheelTarget;

    // 7: builds the room the first block asks for now (waiting for the reverb's lock); that
    // block then pushes the size, decay and width of its mode.
    reverbEngine.setOfflineRendering (isNonRealtime());
    orvanth::prepareReverb (
        reverbEngine, sampleRate, reverbPush,
        orvanth::roomPresetFor (rawValue (orvanth::ids::legacy) > 0.5f, rawValue (orvanth::ids::room)));

    // 8: the finishing stage's oversampler is the only latency; the host hears of it
    // only when it changes.
    finishing.prepare (sampleRate, n);
    setLatencySamples (finishing.getLatencyInSamples());

    // 9
    for (auto* voice : voices)
        voice->prepare (sampleRate, n);

    firstBlockAfterPreparing = true;

    // 10
    voiceMixBuffer.setSize (1, n, false, false, true);
    dryBuffer.setSize (2, n, false, false, true);
    outBuffer.setSize (2, n, false, false, true);

    // Room for the MIDI of one slice of an oversized host block: a short message takes
    // its bytes plus a sample position and a size.
    sliceMidiCapacity = std::max (kMinSliceMidiEvents, kSliceMidiEventsPerSample * n);
    chunkMidi.ensureSize ((size_t) sliceMidiCapacity *
                          (sizeof (juce::int32) + sizeof (juce::uint16) + kMaxSliceMessageBytes));
}

double OrvanthAudioProcessor::getTailLengthSeconds() const
{
    // After the last note-off the voices' release runs to its floor, the released strings ring
    // out and the effect chain's own delays empty; the reverb takes what it is fed below anything
    // audible, infinite where its rooms hold. Its response to a fading input falls at the slower
    // of the two paces, the faster one adding at most a share of its own length.
    const double release = std::max (0.0, static_cast<double> (rawValue (orvanth::ids::release)));
    const double chain = release * kReleaseToFloor + kStringRingOut + kEffectChainTail;
    const double reverb = reverbEngine.getTailSeconds();
    return std::max (chain, reverb) + kOverlappingTailShare * std::min (chain, reverb);
}

void OrvanthAudioProcessor::releaseResources()
{
    legacyEnsemble.reset();
    ensemble.reset();
    sympathyBus.clear();
    for (auto& comb : combs)
        comb.clear();
    halo.reset();
    tapeAge.reset();
    tapeAgeV2.reset();
    shimmer.reset();
    shimmerRan = true; // its rings hold silence, as the chain does
    phaser.reset();
    reverbEngine.reset(); // in real time, clears nothing while a rebuild holds the reverb's lock
}

//==============================================================================
void OrvanthAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // 1: denormals flushed for the whole call; the previous mode comes back on return.
    juce::ScopedNoDenormals noDenormals;

    const int total = buffer.getNumSamples();

    // Before the first preparation nothing is sized: the host hears silence and no
    // state moves.
    if (preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    finishingInputPeak = 0.0f;
    if (total <= preparedBlockSize && !sceneIsMoving())
    {
        processChunk (buffer, midi, total);
        return;
    }

    // A host block longer than prepared, or any block while the scene travels: run it as
    // slices, each with its own MIDI, so no buffer ever has to grow on the audio thread.
    // A slice whose MIDI would overflow the room reserved for it ends before the event
    // that does not fit (after one sample when they all sit at its start).
    auto next = midi.cbegin();
    const auto end = midi.cend();

    for (int start = 0; start < total;)
    {
        const int sliceSize = sceneIsMoving() ? std::min (kMovingSceneSlice, preparedBlockSize) : preparedBlockSize;
        int n = std::min (sliceSize, total - start);
        int events = 0;
        chunkMidi.clear();

        for (; next != end; ++next)
        {
            const auto metadata = *next;
            if (metadata.samplePosition >= start + n)
                break;

            // Neither the synthesiser nor the frame reads longer messages (system exclusive).
            if (metadata.numBytes > kMaxSliceMessageBytes)
                continue;

            if (events == sliceMidiCapacity)
            {
                n = std::max (1, metadata.samplePosition - start);
                break;
            }

            chunkMidi.addEvent (metadata.data, metadata.numBytes, std::max (0, metadata.samplePosition - start));
            ++events;
        }

        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processChunk (slice, chunkMidi, n);
        start += n;
    }
}

bool OrvanthAudioProcessor::sceneIsMoving() const noexcept
{
    return std::abs (orvanth::clamp01 (rawValue (orvanth::ids::effect)) - sceneEffect) > kSceneSettledGap;
}

void OrvanthAudioProcessor::processChunk (juce::AudioBuffer<float>& hostBuffer, juce::MidiBuffer& midi, int numSamples)
{
    clearBuffers (hostBuffer, numSamples);
    readModWheel (midi, numSamples);
    updateCoupledTuning (numSamples);
    renderVoices (midi, numSamples);
    const auto modes = readBlockModes();
    collectVoices();
    switchLegacy (modes);
    mixVoicesAndStrings (modes, numSamples);
    updateEffectScene (modes, numSamples);
    runEnsemble (modes, numSamples);
    runHalo (modes, numSamples);
    publishGlowLevels (modes);
    runSampleStages (modes, numSamples);
    applyOutputGain (modes, numSamples);
    runFinishing (numSamples);
    copyToHost (hostBuffer, numSamples);
}

void OrvanthAudioProcessor::clearBuffers (juce::AudioBuffer<float>& hostBuffer, int numSamples)
{
    hostBuffer.clear (0, numSamples);
    dryBuffer.clear (0, numSamples);
    voiceMixBuffer.clear (0, numSamples);

    for (auto* voice : voices)
        if (voice != nullptr && !voice->voiceBuffer.hasBeenCleared())
            voice->voiceBuffer.clear();
}

void OrvanthAudioProcessor::readModWheel (const juce::MidiBuffer& midi, int numSamples)
{
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        if (metadata.numBytes >= 3 && (data[0] & 0xf0) == 0xb0 && data[1] == 1)
            modWheelTarget = (float) data[2] / 127.0f;
    }

    modWheelSmoothed += (float) (1.0 - std::exp (-numSamples / (kModWheelSmoothing * currentSampleRate))) *
                        (modWheelTarget - modWheelSmoothed);

    const float wheel = juce::jlimit (0.0f, 1.0f, modWheelSmoothed);
    for (auto* voice : voices)
        voice->modWheel = wheel;
}

void OrvanthAudioProcessor::renderVoices (juce::MidiBuffer& midi, int numSamples)
{
    synth.renderNextBlock (voiceMixBuffer, midi, 0, numSamples);
}

OrvanthAudioProcessor::BlockModes OrvanthAudioProcessor::readBlockModes() const
{
    namespace ids = orvanth::ids;

    BlockModes modes;
    modes.orvanth = rawValue (ids::orvanth);
    modes.legacy = rawValue (ids::legacy) > 0.5f;

    const float synmode = rawValue (ids::synmode);
    const int choice = std::isfinite (synmode) ? juce::jlimit (0, 2, (int) std::lround (synmode)) : 0;
    modes.mode = modes.legacy ? 0 : choice;
    modes.busStrength = (modes.legacy || modes.mode == 0) ? modes.orvanth : 0.0f;
    modes.mute = rawValue (ids::reverbmute) > 0.5f;
    return modes;
}

int OrvanthAudioProcessor::collectVoices()
{
    numActiveVoices = 0;
    for (size_t k = 0; k < voices.size(); ++k)
    {
        auto* voice = voices[k];
        const bool active = voice != nullptr && voice->isVoiceActive();
        activeVoiceData[k] = active ? voice->voiceBuffer.getReadPointer (0) : nullptr;
        numActiveVoices += active ? 1 : 0;
    }
    return numActiveVoices;
}

void OrvanthAudioProcessor::switchLegacy (const BlockModes& modes)
{
    finishing.setLegacyMode (modes.legacy);

    previousLegacy =
        orvanth::switchLegacyStages (previousLegacy, modes.legacy, legacyEnsemble, ensemble, phaser, tapeAgeV2);
}

void OrvanthAudioProcessor::updateEffectScene (const BlockModes& modes, int numSamples)
{
    namespace ids = orvanth::ids;
    using orvanth::advanceBlockSmoother;

    // A block without samples (a host flushing parameters) leaves the jump to the next one.
    const bool jump = firstBlockAfterPreparing && numSamples > 0;
    if (jump)
        sceneEffect = orvanth::clamp01 (rawValue (ids::effect));
    else
        sceneEffect = advanceBlockSmoother (sceneEffect, rawValue (ids::effect), sceneEffectWeight, numSamples);
    sceneModWheel = advanceBlockSmoother (sceneModWheel, modWheelTarget, sceneModWheelWeight, numSamples);

    const float space = modes.legacy ? 0.0f : rawValue (ids::space);
    scene = orvanth::computeSceneSettings (sceneEffect, sceneModWheel, modes.legacy, space);

    // Both ensembles follow the mix so the idle one is ready when the mode changes; the
    // modern ensemble keeps its last modern scales through a legacy stretch, and the
    // phaser keeps the legacy rate and feedback it was given on entering legacy mode.
    legacyEnsemble.mix = scene.ensembleMix;
    ensemble.mix = scene.ensembleMix;
    phaser.amountTarget = scene.phaserAmount;
    if (!modes.legacy)
    {
        ensemble.slowRateScale = scene.slowRateScale;
        ensemble.slowDepthScale = scene.slowDepthScale;
        ensemble.fastDepthScale = scene.fastDepthScale;
        phaser.rateTarget = scene.phaserRateHz;
        phaser.feedbackTarget = scene.phaserFeedback;
    }
    tapeAge.setAmount (scene.tapeAmount);
    tapeAgeV2.setAmount (scene.tapeAmount, numSamples); // the first amount after preparing is taken at once
    shimmer.setAmount (scene.shimmerAmount);
    shimmer.setLegacyMode (modes.legacy);

    muteValue = jump ? (modes.mute ? 1.0f : 0.0f)
                     : advanceBlockSmoother (muteValue, modes.mute ? 1.0f : 0.0f, muteWeight, numSamples);
    reverbWetLevel = (1.0f - muteValue) * scene.reverbAmount;

    orvanth::ReverbBlockValues reverbValues;
    reverbValues.legacy = modes.legacy;
    if (!modes.legacy)
    {
        reverbValues.room = rawValue (ids::room);
        reverbValues.roomSize = rawValue (ids::roomsize);
        reverbValues.roomDecay = rawValue (ids::roomdecay);
    }
    reverbValues.wetLevel = reverbWetLevel;
    reverbEngine.setOfflineRendering (isNonRealtime());
    orvanth::pushReverbSettings (reverbEngine, reverbPush, reverbValues);
    if (jump)
        jumpToFirstBlock (modes);
    runFlags = orvanth::sceneRunFlags (scene, modes.legacy, reverbWetLevel);

    // A scene that leaves the phaser lets it fade by its own smoothing until it bypasses
    // itself: cut off mid-sweep it would step, and it would later resume at its old amount.
    runFlags.phaser = runFlags.phaser || !phaser.isBypassed();
    // Likewise the reverb runs on after the wet level drops to nothing until the wet it passes
    // has faded by its own smoothing: skipped at once, a held tail would be cut, and would come
    // back in a step when the level rises again.
    runFlags.reverb = runFlags.reverb || !reverbEngine.canBeSkipped();

    // The shimmer's rings keep what they heard before a pause; it restarts from silence so
    // its read heads never cross from that into the present.
    if (runFlags.shimmer && !shimmerRan)
        shimmer.restart();
    shimmerRan = runFlags.shimmer;
}

void OrvanthAudioProcessor::jumpToFirstBlock (const BlockModes& modes)
{
    // The reverb's rooms, not sounded yet, took the settings just pushed to them at once; its wet
    // and dry gains follow them here.
    phaser.jumpToTargets();
    reverbEngine.jumpToSpace();
    outputGain = outputGainTarget (modes.legacy, sceneEffect, muteValue);
    firstBlockAfterPreparing = false;
}

void OrvanthAudioProcessor::runEnsemble (const BlockModes& modes, int numSamples)
{
    const auto* dryLeft = dryBuffer.getReadPointer (0);
    const auto* dryRight = dryBuffer.getReadPointer (1);
    auto* outLeft = outBuffer.getWritePointer (0);
    auto* outRight = outBuffer.getWritePointer (1);

    if (modes.legacy)
        legacyEnsemble.process (dryLeft, dryRight, outLeft, outRight, numSamples);
    else
        ensemble.process (dryLeft, dryRight, outLeft, outRight, numSamples);
}

void OrvanthAudioProcessor::runSampleStages (const BlockModes&, int numSamples)
{
    struct Chain
    {
        OrvanthAudioProcessor& p;
        orvanth::PanTremolo panTrem;
        orvanth::TiltWidth tilt;

        void panTremolo (float& l, float& r) noexcept { panTrem.process (l, r); }
        void phaser (float& l, float& r) noexcept { p.phaser.process (l, r); }
        void modernTape (float& l, float& r) noexcept { p.tapeAgeV2.process (l, r); }
        void legacyTape (float& l, float& r) noexcept { p.tapeAge.process (l, r); }
        void shimmer (float& l, float& r) noexcept { p.shimmer.process (l, r); }
        void tiltWidth (float& l, float& r) noexcept { tilt.process (l, r); }
        void reverb (float* l, float* r, int n) noexcept { p.reverbEngine.processBlock (l, r, n); }
    };

    // The pan and tilt states live in the processor; the steps work on copies for the
    // block, which come back unchanged when their step is skipped.
    Chain chain{*this, orvanth::PanTremolo (scene, currentSampleRate, tremoloPhase, panPhase),
                orvanth::TiltWidth (scene, currentSampleRate, tiltLowLeft, tiltLowRight)};
    orvanth::runSceneChain (chain, runFlags, outBuffer.getWritePointer (0), outBuffer.getWritePointer (1), numSamples);

    tremoloPhase = chain.panTrem.getTremoloPhase();
    panPhase = chain.panTrem.getPanPhase();
    tiltLowLeft = chain.tilt.lowLeft;
    tiltLowRight = chain.tilt.lowRight;
}

void OrvanthAudioProcessor::applyOutputGain (const BlockModes& modes, int numSamples)
{
    // Formed from the same smoothed "Effect" and "No Verb" as this block's scene.
    const float target = outputGainTarget (modes.legacy, sceneEffect, muteValue);

    if (outBuffer.getNumChannels() > 0 && !outBuffer.hasBeenCleared())
        for (int ch = 0; ch < outBuffer.getNumChannels(); ++ch)
            orvanth::applyLinearGainRamp (outBuffer.getWritePointer (ch), numSamples, outputGain, target);

    outputGain = target;
}

void OrvanthAudioProcessor::runFinishing (int numSamples)
{
    for (int ch = 0; ch < 2; ++ch)
        finishingInputPeak = std::max (finishingInputPeak, outBuffer.getMagnitude (ch, 0, numSamples));
    finishing.process (outBuffer.getWritePointer (0), outBuffer.getWritePointer (1), numSamples);
}

void OrvanthAudioProcessor::copyToHost (juce::AudioBuffer<float>& hostBuffer, int numSamples) const
{
    const int channels = hostBuffer.getNumChannels();
    if (channels == 0 || numSamples == 0)
        return;

    const auto* left = outBuffer.getReadPointer (0);
    const auto* right = outBuffer.getReadPointer (1);

    if (channels == 1)
    {
        auto* mono = hostBuffer.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
            mono[i] = 0.5f * (left[i] + right[i]);
        return;
    }

    hostBuffer.copyFrom (0, 0, outBuffer, 0, 0, numSamples);
    hostBuffer.copyFrom (1, 0, outBuffer, 1, 0, numSamples);
}

//==============================================================================
int OrvanthAudioProcessor::getNumPrograms() { return orvanth::kNumPresets; }

void OrvanthAudioProcessor::setCurrentProgram (int index)
{
    if ((unsigned int) index >= (unsigned int) orvanth::kNumPresets)
        return;

    currentProgram.store (index, std::memory_order_relaxed);
    orvanth::loadFactoryProgram (apvts, index);
    programChangeCounter.fetch_add (1, std::memory_order_relaxed);
}

const juce::String OrvanthAudioProcessor::getProgramName (int index) { return orvanth::factoryProgramName (index); }

// The state holds parameter values only: the current program, the counter and the
// running state of the chain are not part of it.
void OrvanthAudioProcessor::getStateInformation (juce::MemoryBlock& destData) { orvanth::state::write (apvts, destData); }

void OrvanthAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    orvanth::state::restore (apvts, data, sizeInBytes);
}

//==============================================================================
juce::AudioProcessorEditor* OrvanthAudioProcessor::createEditor()
{
    return new OrvanthAudioProcessorEditor (*this);
}

bool OrvanthAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new OrvanthAudioProcessor(); }
