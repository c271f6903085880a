/*
 * Checks the couple mode's just-intonation pull and its rotating voice gains by rendering scripted
 * chords through the dry rig. Per-block callbacks read each voice's detune targets and each slot's
 * couple gain from the processor. The callbacks keep the last or extreme values, and those are
 * compared with tables of expected cents and gains. Two tests go further and check the effect in
 * the rendered audio: one measures a voice's pitch, and one rebuilds the stereo output from the
 * per-voice signals.
 */
#include "Parameters.h"
#include "dsp/CoupledTuning.h"
#include "strings/DryRig.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvtest;
namespace ids = orvanth::ids;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// The synmode value that selects couple mode; the other tests use 0 for "Strings" and 1 for
// "Halo".
constexpr float kCouple = 2.0f;
// The per-channel gain the output test multiplies back in when it rebuilds the stereo mix from the
// voice signals.
constexpr float kChannelGain = 0.708f;

int at (double seconds) { return samplesOf (seconds, kRate); }

// Sets couple mode and the given strength at sample 0, then starts every note at sample 0 on
// channel 0.
Script coupleScript (float orvanth, const std::vector<int>& notes)
{
    Script script;
    script.param (0, ids::synmode, kCouple).param (0, ids::orvanth, orvanth);
    for (int n : notes)
        script.noteOn (0, n);
    return script;
}
} // namespace

TEST (CoupledTuning, VoicesArePulledToJustIntonationAboveTheLowestNote)
{
    struct Case
    {
        const char* name;
        // The three parameter values set at sample 0 for this case.
        float synmode, orvanth, legacy;
        std::vector<int> notes;
        // Each entry is the expected cents for the note at the same index of notes; the lowest
        // sounding note always expects 0.
        std::vector<float> cents; // target of each note
        // Expected detuneScaleTarget on every slot, idle ones included; the table's couple rows
        // fall on 1 − 0.85 × orvanth (0.15 at 1, 0.575 at 0.5), and every other row expects 1.
        float detuneScale;
    };
    const Case cases[] = {
        {"C major triad", kCouple, 1.0f, 0.0f, {60, 64, 67}, {0.0f, -13.69f, 1.96f}, 0.15f},
        {"C major triad, half strength", kCouple, 0.5f, 0.0f, {60, 64, 67}, {0.0f, -6.845f, 0.98f}, 0.575f},
        {"lowest note played last", kCouple, 1.0f, 0.0f, {67, 64, 60}, {1.96f, -13.69f, 0.0f}, 0.15f},
        {"tenth folds to a third", kCouple, 1.0f, 0.0f, {60, 76}, {0.0f, -13.69f}, 0.15f},
        {"tenth, half strength", kCouple, 0.5f, 0.0f, {60, 76}, {0.0f, -6.845f}, 0.575f},
        {"two octaves and a minor seventh", kCouple, 1.0f, 0.0f, {33, 67}, {0.0f, -3.91f}, 0.15f},
        {"a single voice", kCouple, 1.0f, 0.0f, {64}, {0.0f}, 0.15f},
        {"Strings", 0.0f, 1.0f, 0.0f, {60, 64, 67}, {0.0f, 0.0f, 0.0f}, 1.0f},
        {"Halo", 1.0f, 1.0f, 0.0f, {60, 64, 67}, {0.0f, 0.0f, 0.0f}, 1.0f},
        {"legacy", kCouple, 1.0f, 1.0f, {60, 64, 67}, {0.0f, 0.0f, 0.0f}, 1.0f},
        {"orvanth 0", kCouple, 0.0f, 0.0f, {60, 64, 67}, {0.0f, 0.0f, 0.0f}, 1.0f},
    };

    // Each row adds one check: a fold past the octave, a strength scaling, a lone voice, or a mode
    // or parameter that must leave the targets at 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Script script;
        script.param (0, ids::synmode, c.synmode).param (0, ids::orvanth, c.orvanth).param (0, ids::legacy, c.legacy);
        for (int n : c.notes)
            script.noteOn (0, n);

        std::map<int, float> target;
        std::vector<float> scales;
        renderDry (script, 4 * kBlock, {}, {},
                   [&] (const OrvanthAudioProcessor& p, int)
                   {
                       // Cleared on each block so that only the last block's targets survive the
                       // render.
                       target.clear();
                       scales.clear();
                       for (int k = 0; k < kVoiceSlots; ++k)
                       {
                           const auto* voice = p.getVoice (k);
                           if (voice->isVoiceActive())
                               target[voice->getCurrentlyPlayingNote()] = voice->jiDetuneTarget;
                           else
                               EXPECT_EQ (voice->jiDetuneTarget, 0.0f) << "idle voice " << k;
                           scales.push_back (voice->detuneScaleTarget);
                       }
                   });

        // Keyed by note, so a note sounding on two slots would shrink the map and fail here.
        ASSERT_EQ (target.size(), c.notes.size());
        for (std::size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_NEAR (target[c.notes[i]], c.cents[i], 1.0e-4) << "note " << c.notes[i];
        for (float scale : scales)
            EXPECT_NEAR (scale, c.detuneScale, 1.0e-6);
    }
}

TEST (CoupledTuning, IntervalsFoldIntoTheOctaveFromEitherSide)
{
    struct Case
    {
        int note, lowest;
        float cents;
    };
    // 59 under 60 is −1 semitone, which folds up to a major seventh at −11.73; 0 over 127 is −127
    // semitones, which folds to a fourth at −1.96; 127 over 0 folds to a fifth at +1.96.
    const Case cases[] = {{64, 60, -13.69f}, {76, 60, -13.69f}, {88, 60, -13.69f}, {59, 60, -11.73f},
                          {48, 60, 0.0f},    {47, 60, -11.73f}, {0, 127, -1.96f},  {127, 0, 1.96f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (orvanth::jiDetuneCents (c.note, c.lowest, 1.0f), c.cents) << c.note << " over " << c.lowest;
}

TEST (CoupledTuning, TheJustThirdIsHeardFlat)
{
    // E5 over C4 against E5 over E4 (an octave, no correction), otherwise the same render:
    // the coupled E5 sounds flat by the just third's deviation times the strength.
    const auto e5Pitch = [] (int lowest, float orvanth)
    {
        const auto r = renderDry (coupleScript (orvanth, {lowest, 76}), at (3.0));
        // E5 at about 659.3 Hz; the centroid only looks within ±5 % of it, so the lower note's
        // partials are ignored.
        const double e5 = 440.0 * std::pow (2.0, 7.0 / 12.0);
        return spectralCentroid (slice (r.voices[1], (std::size_t) at (1.0), (std::size_t) at (2.0)), kRate, 0.95 * e5,
                                 1.05 * e5);
    };

    // E5 over E4 is a pure octave and gets no correction, so the cents between the two renders is
    // the just-third pull alone, scaled by strength (−13.69 at 1, −6.845 at 0.5).
    for (float orvanth : {1.0f, 0.5f})
        EXPECT_NEAR (cents (e5Pitch (60, orvanth), e5Pitch (64, orvanth)), -13.69 * orvanth, 0.2) << orvanth;
}

TEST (CoupledTuning, GainsRotateAroundOneAndSumToTheVoiceCount)
{
    struct Case
    {
        std::vector<int> notes;
        float orvanth;
        float swing;
    };
    // The swing column is 0.45 × orvanth, and a lone voice does not swing at all.
    const Case cases[] = {{{60, 64, 67}, 1.0f, 0.45f},
                          {{60, 64, 67}, 0.5f, 0.225f},
                          {{48, 55, 60, 64, 67, 70, 74, 77}, 1.0f, 0.45f},
                          {{60}, 1.0f, 0.0f}};
    // Seconds per full rotation, that is, 0.35 rotations per second.
    const double period = 1.0 / 0.35;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.notes.size() << " voices, orvanth " << c.orvanth);
        const int voices = (int) c.notes.size();

        std::vector<double> times, firstGain;
        // Starting the extremes outside any possible gain lets the first reading replace both.
        float lowest = 2.0f, highest = 0.0f;
        // Just over one rotation shows both extremes and two crossings of 1; a single voice
        // never swings, so a few blocks show it.
        const double seconds = voices < 2 ? 0.3 : 1.1 * period + 0.1;
        renderDry (coupleScript (c.orvanth, c.notes), at (seconds), {}, {},
                   [&] (const OrvanthAudioProcessor& p, int start)
                   {
                       if (start < 2 * kBlock)
                           return; // the notes sound from the second block on
                       double sum = 0.0;
                       for (int k = 0; k < kVoiceSlots; ++k)
                       {
                           const float g = p.getCoupleGain (k);
                           // Assumes the notes fill slots 0 to voices − 1; any slot after them
                           // must rest at unity gain.
                           if (k >= voices)
                           {
                               EXPECT_EQ (g, 1.0f) << "idle voice " << k;
                               continue;
                           }
                           sum += g;
                           lowest = std::min (lowest, g);
                           highest = std::max (highest, g);
                       }
                       // The gains redistribute level without changing the total: n voices always
                       // sum to n.
                       EXPECT_NEAR (sum, voices, 1.0e-5);
                       times.push_back ((double) start / kRate);
                       firstGain.push_back (p.getCoupleGain (0));
                   });

        EXPECT_NEAR (highest, 1.0f + c.swing, 0.002f);
        EXPECT_NEAR (lowest, 1.0f - c.swing, 0.002f);
        if (voices < 2)
            continue;

        // Crossings of 1 in either direction, interpolated between blocks: two per rotation.
        std::vector<double> crossings;
        // A crossing is found wherever two neighbouring blocks sit on opposite sides of 1. It is
        // placed by linear interpolation: readings of 0.9 and 1.1 put it halfway between their
        // block times.
        for (std::size_t i = 1; i < firstGain.size(); ++i)
            if ((firstGain[i - 1] < 1.0) != (firstGain[i] < 1.0))
                crossings.push_back (times[i - 1] + (times[i] - times[i - 1]) * (1.0 - firstGain[i - 1]) /
                                                        (firstGain[i] - firstGain[i - 1]));
        ASSERT_GE (crossings.size(), 2u);
        // Successive crossings of 1 by a sinusoid-like rotation sit half a period apart, about
        // 1.43 s.
        EXPECT_NEAR (crossings[1] - crossings[0], 0.5 * period, 0.005);
    }
}

TEST (CoupledTuning, GainsScaleEachVoiceChannel)
{
    // Couple mode excites no string, so each channel is its voice times the channel gain
    // and the voice's couple gain of that block.
    const std::vector<int> notes = {57, 61, 64, 69};
    // One entry per block, indexed by the block's start sample divided by kBlock.
    std::vector<std::array<float, kVoiceSlots>> gains;
    const auto r = renderDry (coupleScript (1.0f, notes), at (2.0), {}, {},
                              [&] (const OrvanthAudioProcessor& p, int)
                              {
                                  std::array<float, kVoiceSlots> g{};
                                  for (int k = 0; k < kVoiceSlots; ++k)
                                      g[(size_t) k] = p.getCoupleGain (k);
                                  gains.push_back (g);
                              });

    Signal left (r.left.size(), 0.0f), right (r.left.size(), 0.0f);
    float widest = 0.0f;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        // Every sample of a block uses the gains read in that block's callback.
        const auto& g = gains[i / kBlock];
        for (int k = 0; k < kVoiceSlots; ++k)
        {
            const float x = kChannelGain * g[(size_t) k] * r.voices[(size_t) k][i];
            left[i] += x * kPanLeft[k];
            right[i] += x * kPanRight[k];
            // Records how far any gain strays from 1, so the comparison below cannot pass with all
            // gains left at unity.
            widest = std::max (widest, std::abs (g[(size_t) k] - 1.0f));
        }
    }

    // Guards against a trivial pass: the gains must have moved and the output must be audible.
    ASSERT_GT (widest, 0.3f);
    ASSERT_GT (rms (r.left), 0.01);
    // A tolerance of 1e-6 means each channel must equal the pan-weighted sum of gain × channel
    // gain × voice signal, sample for sample.
    EXPECT_LT (maxDifference (r.left, left), 1.0e-6);
    EXPECT_LT (maxDifference (r.right, right), 1.0e-6);
}
