/*
 * Tests how the processor drives its chord halo: how many strings each chord assigns, and what
 * happens to them when the mode changes. Each test scripts parameter changes and notes, renders
 * through the dry rig or a full render, and inspects the halo in per-block callbacks. It reads
 * assigned counts, comb energy, string levels, fade state and ring stretch. Other tests compare
 * audio: "Orvanth" at 0 must leave "Halo" bit-identical to "Strings", a released note's harmonics
 * must ring on, and dense eight-voice chords must stay finite and real-time safe.
 */
#include "Parameters.h"
#include "dsp/HaloAmount.h"
#include "processor/ProcessorFixture.h"
#include "strings/DryRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace orvtest;
namespace ids = orvanth::ids;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kHalo = 1.0f;
// Eight distinct notes, so a full chord takes every voice slot.
const int kChord[] = {48, 52, 55, 59, 62, 64, 67, 71};

int at (double seconds) { return samplesOf (seconds, kRate); }

// Compares raw bytes, with the size checked first so memcmp never reads past the shorter buffer;
// unlike float ==, this tells 0.0 from −0.0.
bool bitIdentical (const Signal& a, const Signal& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

TEST (HaloProcessor, StringsFollowTheDistinctNotesOfTheActiveVoices)
{
    struct Case
    {
        const char* name;
        std::function<void (Script&)> notes;
        int voices;
        int strings;
    };
    // Counts as measured: one note takes 3 strings, a unison on two voices still takes 3, two
    // distinct notes take 5, and the eight-note chord takes 24.
    const Case cases[] = {
        {"A4", [] (Script& s) { s.noteOn (0, 69); }, 1, 3},
        {"A4 in unison on two voices", [] (Script& s) { s.noteOn (0, 69, 0.8f, 1).noteOn (0, 69, 0.8f, 2); }, 2, 3},
        {"C7 and A4", [] (Script& s) { s.noteOn (0, 96).noteOn (0, 69); }, 2, 5},
        {"eight notes",
         [] (Script& s)
         {
             for (int n : kChord)
                 s.noteOn (0, n);
         },
         8, 24},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Script script;
        script.param (0, ids::synmode, kHalo);
        c.notes (script);

        int voices = 0, strings = 0;
        renderDry (script, at (0.3), {}, {},
                   [&] (const OrvanthAudioProcessor& p, int)
                   {
                       voices = 0;
                       for (int k = 0; k < kVoiceSlots; ++k)
                           voices += p.getVoice (k)->isVoiceActive() ? 1 : 0;
                       // Overwritten on each block, so the checks below see the last block's
                       // counts.
                       strings = p.getHalo().countAssigned();
                   });
        EXPECT_EQ (voices, c.voices);
        EXPECT_EQ (strings, c.strings);
    }
}

TEST (HaloProcessor, OrvanthAtZeroLeavesTheOutputAsWithoutTheHalo)
{
    // With "Orvanth" at 0 every mode has the same channel gain and no string excitation,
    // so "Halo" must sound exactly like "Strings", though its strings are assigned and run.
    const auto renderMode = [] (float mode, int* strings)
    {
        // Both renders get the same script; only the synmode value differs.
        Script script;
        script.param (0, ids::orvanth, 0.0f).param (0, ids::synmode, mode);
        for (int n : kChord)
            script.noteOn (0, n);
        script.noteOff (at (0.6), 48).noteOn (at (0.8), 50);

        RenderOptions options;
        // Made here rather than by a fresh-render helper so that the afterBlock hook can read its
        // halo.
        auto processor = std::make_unique<OrvanthAudioProcessor>();
        options.afterBlock = [&] (int)
        {
            // The "Strings" render passes nullptr and skips the count.
            if (strings != nullptr)
                *strings = std::max (*strings, processor->getHalo().countAssigned());
        };
        // Both renders start from the same random seed, so any randomness in the voices cannot
        // break the bit-identity check.
        orvanth::seedThreadRandom (1234);
        return render (*processor, script, at (1.5), options);
    };

    int haloStrings = 0;
    const auto strings = renderMode (0.0f, nullptr);
    const auto halo = renderMode (kHalo, &haloStrings);

    ASSERT_GT (rms (strings.left()), 1.0e-3);
    // Shows that the halo really assigned its strings while staying silent; with the note changes
    // at 0.6 s and 0.8 s it peaks at the full chord's 24.
    EXPECT_EQ (haloStrings, 24);
    EXPECT_TRUE (bitIdentical (halo.left(), strings.left()));
    EXPECT_TRUE (bitIdentical (halo.right(), strings.right()));
}

TEST (HaloProcessor, LeavingHaloFreesItsStringsEnteringDoesNot)
{
    struct Case
    {
        const char* name;
        float synmode, legacy; // before the switch
        const char* id;        // the parameter that changes at the switch
        float after;
        bool haloBefore;
    };
    // The last two rows enter "Halo" by changing a different parameter: synmode in one, legacy in
    // the other.
    const Case cases[] = {
        {"Halo to Strings", kHalo, 0.0f, ids::synmode, 0.0f, true},
        {"Halo to Couple", kHalo, 0.0f, ids::synmode, 2.0f, true},
        {"Halo to legacy", kHalo, 0.0f, ids::legacy, 1.0f, true},
        {"Strings to Halo", 0.0f, 0.0f, ids::synmode, kHalo, false},
        {"legacy to Halo", kHalo, 1.0f, ids::legacy, 0.0f, false},
    };

    // Forty blocks give the strings time to settle before the switch.
    const int switchBlock = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Script script;
        script.param (0, ids::synmode, c.synmode).param (0, ids::legacy, c.legacy);
        script.noteOn (0, 57).noteOn (0, 64);
        // Placed at the start of the block the callback inspects, so the new value is in force for
        // that whole block.
        script.param (switchBlock * kBlock, c.id, c.after);

        int stringsBefore = -1, stringsAfter = -1;
        float energyAfter = -1.0f, levelAfter = -1.0f;
        renderDry (script, (switchBlock + 1) * kBlock, {}, {},
                   [&] (const OrvanthAudioProcessor& p, int start)
                   {
                       const auto& halo = p.getHalo();
                       const int assigned = halo.countAssigned();
                       // The block just before the switch records the state under the old mode.
                       if (start == (switchBlock - 1) * kBlock)
                           stringsBefore = assigned;
                       if (start != switchBlock * kBlock)
                           return;
                       stringsAfter = assigned;
                       energyAfter = levelAfter = 0.0f;
                       // Sums over every string, assigned or not, so a freed string that still
                       // held energy or level would show here.
                       for (int i = 0; i < orvanth::ChordHalo::kNumStrings; ++i)
                       {
                           energyAfter += halo.getString (i).comb.getEnergy();
                           levelAfter += halo.getString (i).level;
                       }
                   });

        // Two notes (A3 and E4) take 6 strings in "Halo"; no other mode assigns any.
        EXPECT_EQ (stringsBefore, c.haloBefore ? 6 : 0);
        if (c.haloBefore)
        {
            // With the default rate and block size, leaving "Halo" empties the strings by the
            // first block after the switch.
            EXPECT_EQ (stringsAfter, 0);
            EXPECT_EQ (energyAfter, 0.0f);
            EXPECT_EQ (levelAfter, 0.0f);
        }
        else
        {
            // The first Halo block already assigns and sounds its strings.
            EXPECT_EQ (stringsAfter, 6);
            EXPECT_GT (energyAfter, 0.0f);
            EXPECT_GT (levelAfter, 0.0f);
        }
    }

    // Away and back: the halo starts over from free, silent strings.
    Script script;
    // A single held note whose string is checked after a one-block visit to "Strings".
    script.param (0, ids::synmode, kHalo).noteOn (0, 45);
    script.param (20 * kBlock, ids::synmode, 0.0f).param (21 * kBlock, ids::synmode, kHalo);
    float energyBack = -1.0f;
    renderDry (script, 22 * kBlock, {}, {},
               [&] (const OrvanthAudioProcessor& p, int start)
               {
                   if (start == 21 * kBlock)
                       energyBack = p.getHalo().getString (0).comb.getEnergy();
               });
    EXPECT_GT (energyBack, 0.0f);
    // The energy is above zero yet tiny, so the comb was rebuilt from silence rather than kept
    // from before.
    EXPECT_LT (energyBack, 1.0e-3f) << "the string rebuilt from silence over one block";
}

TEST (HaloProcessor, LeavingHaloFadesTheStringsOutAndAReturnStartsFromSilence)
{
    // In blocks of 32 at 96 kHz the 6 ms fade spans 18 blocks: the strings sound on
    // through it and are freed at its end. "Halo" comes back within the fade; its new
    // strings start after the fade, from silence.
    const double rate = 96000.0;
    // 6 ms at 96 kHz is 576 samples, so with blocks this small the fade covers many blocks.
    const int block = 32;
    // The return comes four blocks after leaving, well inside the fade.
    const int leave = 400, back = leave + 4; // block indices
    // Integer division rounds down: 576 / 32 = 18 blocks.
    const int fadeBlocks = (int) (orvanth::ChordHalo::kFadeOutSeconds * rate) / block;

    Script script;
    script.param (0, ids::synmode, kHalo).noteOn (0, 57);
    script.param (leave * block, ids::synmode, 0.0f).param (back * block, ids::synmode, kHalo);

    RenderOptions options;
    options.sampleRate = rate;
    options.blockSize = options.preparedBlockSize = block;

    float energyBefore = 0.0f, energyAfter = -1.0f;
    int fadingBlocks = 0, assignedAtEnd = -1, assignedAfter = -1;
    // Renders two blocks past the fade so that the first block after it can be inspected.
    renderDry (script, (leave + fadeBlocks + 2) * block, options, {},
               [&] (const OrvanthAudioProcessor& p, int start)
               {
                   const auto& halo = p.getHalo();
                   const int index = start / block;
                   float energy = 0.0f;
                   for (int i = 0; i < orvanth::ChordHalo::kNumStrings; ++i)
                       energy += halo.getString (i).comb.getEnergy();
                   if (index == leave - 1)
                       energyBefore = energy;
                   if (index >= leave && index < leave + fadeBlocks)
                       fadingBlocks += halo.isFadingOut() && halo.countAssigned() == 3 ? 1 : 0;
                   // The fade's last block has already freed its strings, which is why only
                   // fadeBlocks − 1 blocks were counted above.
                   if (index == leave + fadeBlocks - 1)
                       assignedAtEnd = halo.countAssigned();
                   // The first block after the fade: the returned "Halo" assigns fresh strings
                   // here.
                   if (index == leave + fadeBlocks)
                   {
                       assignedAfter = halo.countAssigned();
                       energyAfter = energy;
                   }
               });

    ASSERT_GT (energyBefore, 0.0f);
    EXPECT_EQ (fadingBlocks, fadeBlocks - 1) << "every block of the fade but its last";
    EXPECT_EQ (assignedAtEnd, 0);
    // The new strings are assigned, but their combs hold no energy yet.
    EXPECT_EQ (assignedAfter, 3);
    EXPECT_EQ (energyAfter, 0.0f) << "the new strings start from silence";
}

TEST (HaloProcessor, HaloStringsAreHeardInTheOutput)
{
    // After a short note the halo rings on at the note's harmonics; with "Orvanth" at 0 the
    // same strings run but add nothing, and the output dies with the voice.
    const auto renderWith = [] (float orvanth)
    {
        Script script;
        // The short release lets the voice die soon after note-off, so whatever rings in the tail
        // comes from the halo.
        script.param (0, ids::synmode, kHalo).param (0, ids::orvanth, orvanth).param (0, ids::release, 0.05f);
        // Turns off the effect and mutes the reverb so that no other tail is mistaken for the
        // halo.
        script.param (0, ids::effect, 0.0f).param (0, ids::reverbmute, 1.0f);
        script.noteOn (0, 57).noteOff (at (1.0), 57);
        return renderFresh (script, at (1.4));
    };
    // Takes the samples from 1.1 s on, a 0.3 s stretch starting 0.1 s after note-off.
    const auto tailOf = [] (const RenderResult& r)
    { return slice (r.left(), (std::size_t) at (1.1), (std::size_t) at (0.3)); };
    const auto on = tailOf (renderWith (1.0f));
    const auto off = tailOf (renderWith (0.0f));
    ASSERT_TRUE (allFinite (on));

    // A3 (note 57) is 220 Hz; the peak is searched within ±3 % of each of the first three
    // harmonics.
    const double a3 = 220.0;
    for (double f : {a3, 2.0 * a3, 3.0 * a3})
        EXPECT_NEAR (cents (peakFrequency (on, kRate, 0.97 * f, 1.03 * f), f), 0.0, 10.0) << f;
    // With "Orvanth" at 0 the same strings run but add nothing, so the tail must be more than ten
    // times quieter.
    EXPECT_GT (rms (on), 10.0 * rms (off));
}

TEST (HaloProcessor, EightVoicesInHaloAndCoupleAllocateNothingAndStayFinite)
{
    // Covers both ends of the sample-rate range, both modes that take a strength, and the
    // strength's extremes.
    for (double sr : {44100.0, 96000.0})
        for (float synmode : {kHalo, 2.0f})
            for (float orvanth : {0.0f, 1.0f})
            {
                SCOPED_TRACE (testing::Message() << sr << " Hz, mode " << synmode << ", orvanth " << orvanth);
                Script script;
                script.param (0, ids::synmode, synmode).param (0, ids::orvanth, orvanth);
                const int start = 5 * kBlock;
                for (int i = 0; i < 8; ++i)
                    script.noteOn (start, kChord[i] + (i % 2 == 0 ? -24 : 24), 1.0f);
                // Releases the lowest note, then adds A0 and C8 at the piano's extremes while the
                // other voices sound.
                script.noteOff (samplesOf (1.0, sr), kChord[0] - 24)
                    .noteOn (samplesOf (1.2, sr), 21)
                    .noteOn (samplesOf (1.3, sr), 108);
                // MIDI controller 123 is All Notes Off.
                script.controller (samplesOf (1.5, sr), 123, 0);

                RenderOptions options;
                options.sampleRate = sr;
                const auto r = renderFresh (script, samplesOf (2.5, sr), options);
                // Besides checking for allocation and non-finite output, this caps the peak at
                // 2.6.
                expectRealTimeSafe (r, 2.6f); // the loudest case reaches 1.83
            }
}

TEST (HaloProcessor, HeldHaloStringsRingAsLongAsOrvanthAsks)
{
    // The processor hands the halo the ring that the halo test measures for each value.
    for (float amount : {0.2f, 0.6f, 1.0f})
    {
        Script script;
        script.param (0, ids::synmode, kHalo).param (0, ids::orvanth, amount).noteOn (0, 57);
        int held = 0;
        float worst = 0.0f;
        renderDry (script, at (0.2), {}, {},
                   [&] (const OrvanthAudioProcessor& p, int)
                   {
                       held = 0;
                       for (int s = 0; s < orvanth::ChordHalo::kNumStrings; ++s)
                       {
                           const auto& string = p.getHalo().getString (s);
                           if (!string.isAssigned())
                               continue;
                           held += string.comb.isHeld() ? 1 : 0;
                           // "Orvanth" S stretches the kept strings' ring by 1 + 2.5 S (0.5 to 4).
                           const float stretch = std::clamp (1.0f + 2.5f * amount, 0.5f, 4.0f);
                           worst = std::max (worst, std::abs (string.comb.getStretch() - stretch));
                       }
                   });
        // A held A3 keeps the same three strings it would be assigned on its own.
        EXPECT_EQ (held, 3) << amount;
        EXPECT_LT (worst, 1.0e-6f) << amount;
    }
}
