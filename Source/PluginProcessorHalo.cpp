// Frame steps 4, 12 and 13: the coupled tuning of "Couple" mode, the chord halo of
// "Halo" mode and the glow levels of every mode.

#include "PluginProcessor.h"
#include "dsp/CoupledTuning.h"
#include "dsp/GlowLevels.h"
#include "dsp/HaloAmount.h"

#include <algorithm>
#include <cmath>

namespace
{
// Per-block control work driven by the mode value. In mode 2 it sets each voice's detune targets
// from its note and the lowest sounding note, and gives the sounding voices gains that depend on a
// shared rotating phase; these land in coupleGains, which renderStringChannels applies. In mode 1
// it collects the distinct held notes into the halo strings and renders them from dryBuffer into
// outBuffer, after any fade-out left over from leaving that mode. publishGlowLevels picks a
// per-slot level source by mode and stores it in atomics with relaxed ordering.
constexpr int kHaloMode = 1;
constexpr int kCoupleMode = 2;
// Start value for the lowest-note search: any real note lowers it through std::min, so lowest <
// kNoNote means at least one sounding voice was found.
constexpr int kNoNote = 128; // above every MIDI note
} // namespace

void OrvanthAudioProcessor::updateCoupledTuning (int numSamples)
{
    const auto modes = readBlockModes();
    // Outside mode 2 the strength is zero, so the loop below moves every voice's targets back to
    // their strength-zero values rather than leaving the last coupled detune in place.
    const float strength = modes.mode == kCoupleMode ? modes.orvanth : 0.0f;

    // The voices as they stand before this block's notes: a note that starts now is
    // tuned from the next block on.
    std::array<int, kNumVoices> sounding{};
    int count = 0;
    int lowest = kNoNote;
    for (int k = 0; k < kNumVoices; ++k)
    {
        const auto* voice = voices[(size_t) k];
        if (voice == nullptr || !voice->isVoiceActive() || voice->getCurrentlyPlayingNote() < 0)
            continue;
        sounding[(size_t) count++] = k;
        lowest = std::min (lowest, voice->getCurrentlyPlayingNote());
    }

    for (int k = 0; k < kNumVoices; ++k)
    {
        auto* voice = voices[(size_t) k];
        // Every slot is reset to unity first, so null, silent or unranked slots keep gain 1 unless
        // the ranking below assigns them.
        coupleGains[(size_t) k] = 1.0f;
        if (voice == nullptr)
            continue;

        const int note = voice->getCurrentlyPlayingNote();
        // A voice with no note, or a block with no sounding voice, gets a 0-cent target.
        const bool tuned = strength > 0.0f && note >= 0 && lowest < kNoNote;
        voice->jiDetuneTarget = tuned ? orvanth::jiDetuneCents (note, lowest, strength) : 0.0f;
        voice->detuneScaleTarget = orvanth::coupledDetuneScale (strength);
    }

    // The phase advances every block, in any mode, by the block's length times the rotation rate
    // over the sample rate, and the sum is done in double. Subtracting floor wraps it into [0, 1):
    // 0.98 plus a step of 0.05 gives 1.03, which becomes 0.03.
    double phase = (double) couplePhase + numSamples * orvanth::kCoupleRotationHz / currentSampleRate;
    phase -= std::floor (phase);
    couplePhase = (float) phase;

    // With fewer than two sounding voices every gain stays 1; otherwise each sounding voice's gain
    // depends on its rank i among count, the shared phase and the strength.
    if (count >= 2)
        for (int i = 0; i < count; ++i)
            coupleGains[(size_t) sounding[(size_t) i]] = orvanth::coupleGain (i, count, couplePhase, strength);
}

void OrvanthAudioProcessor::runHalo (const BlockModes& modes, int numSamples)
{
    // previousMode carries the mode across blocks, so the fade-out starts only on the block where
    // the mode changes away from 1.
    if (modes.mode != previousMode)
    {
        // Leaving "Halo" fades the strings out and then frees them, so a return starts
        // from free, silent strings.
        if (previousMode == kHaloMode)
            halo.beginFadeOut();
        previousMode = modes.mode;
    }

    const auto* inLeft = dryBuffer.getReadPointer (0);
    const auto* inRight = dryBuffer.getReadPointer (1);
    auto* outLeft = outBuffer.getWritePointer (0);
    auto* outRight = outBuffer.getWritePointer (1);

    // A return within the fade starts once the fade has ended.
    const int start = halo.isFadingOut() ? halo.processFadeOut (inLeft, inRight, outLeft, outRight, numSamples) : 0;

    // start is how many samples the fade wrote; when the mode is not 1, or the fade used the whole
    // block, nothing more is rendered here.
    if (modes.mode != kHaloMode || start == numSamples)
        return;

    std::array<int, kNumVoices> notes{};
    int count = 0;
    for (int k = 0; k < kNumVoices; ++k)
    {
        if (activeVoiceData[(size_t) k] == nullptr)
            continue;
        const int note = voices[(size_t) k]->getCurrentlyPlayingNote();
        // Notes are deduplicated by a linear search, so two voices on the same note drive one
        // string; at most kNumVoices notes fit, one per slot.
        if (note >= 0 && std::find (notes.begin(), notes.begin() + count, note) == notes.begin() + count)
            notes[(size_t) count++] = note;
    }

    const float amount = modes.orvanth;
    halo.setNotes (notes.data(), count, orvanth::haloStretch (amount));
    // Pointers and length are offset by start, so the halo fills only the samples after the fade's
    // end.
    halo.process (inLeft + start, inRight + start, outLeft + start, outRight + start, numSamples - start,
                  orvanth::haloLevel (amount));
}

void OrvanthAudioProcessor::publishGlowLevels (const BlockModes& modes)
{
    using orvanth::kNumGlows;
    // The loops below index peakFollowers, combs and stringGains by glow index, so the counts must
    // match.
    static_assert (kNumGlows == kNumVoices, "one glow per voice slot and comb string");

    std::array<float, kNumGlows> levels{};
    const float amount = modes.orvanth;

    if (modes.legacy || modes.mode == kCoupleMode)
    {
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = orvanth::peakGlow (peakFollowers[i], amount);
    }
    else if (modes.mode == kHaloMode)
    {
        std::array<float, kNumGlows> energy{};
        // Strings of the same pitch class add their energies into one glow slot, so a slot can sum
        // several strings while others stay at zero.
        for (int s = 0; s < orvanth::ChordHalo::kNumStrings; ++s)
        {
            const auto& string = halo.getString (s);
            if (string.isAssigned())
                energy[(size_t) orvanth::glowIndexForPitchClass (orvanth::semitoneClass (string.note))] +=
                    string.comb.getEnergy();
        }
        const float factor = orvanth::haloGlowFactor (amount);
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = factor * energy[i];
    }
    else
    {
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = orvanth::stringsGlow (combs[i].getEnergy(), modes.busStrength, stringGains[i], amount);
    }

    // Relaxed stores: a reader on another thread gets each value whole, with no ordering between
    // slots.
    for (size_t i = 0; i < levels.size(); ++i)
        glowLevels[i].store (levels[i], std::memory_order_relaxed);
}
