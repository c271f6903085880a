#include "HaloRig.h"
#include "dsp/HaloAmount.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace orvtest;
using orvanth::ChordHalo;

namespace
{
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
constexpr double kRate = 48000.0;

/** Eight notes whose three harmonics all lie below 4800 Hz. */
const std::vector<int> kLowChord = {36, 40, 43, 47, 50, 53, 57, 60};

std::size_t samples (double seconds) { return (std::size_t) std::lround (seconds * kRate); }
} // namespace

TEST (ChordHalo, EachNoteGetsStringsOnItsHarmonicsUpTo4800Hz)
{
    struct Case
    {
        int note;
        std::array<double, 4> hz; // by harmonic 1..3; 0 where the note gets no string
    };
    const Case cases[] = {
        {69, {0.0, 440.0, 880.0, 1320.0}},
        {96, {0.0, 2093.005, 4186.009, 0.0}}, // C7: the third harmonic lies above 4800 Hz
        {100, {0.0, 2637.020, 0.0, 0.0}},
        {110, {0.0, 4698.636, 0.0, 0.0}},
        {111, {0.0, 0.0, 0.0, 0.0}},       // 4978 Hz: no string at all
        {12, {0.0, 25.0, 32.703, 49.054}}, // 16.4 Hz: the fundamental's string stops at 25 Hz
    };

    for (double sr : kRates)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "note " << c.note << " at " << sr);
            HaloRig rig (sr);
            rig.run ({c.note}, {}, HaloRig::kBlock);

            const auto tuned = rig.tunings (c.note);
            const int expected = (int) std::count_if (c.hz.begin() + 1, c.hz.end(), [] (double f) { return f > 0.0; });
            EXPECT_EQ (rig.halo.countAssigned(), expected);
            for (int h = 1; h <= 3; ++h)
                EXPECT_NEAR (tuned[(size_t) h], c.hz[(size_t) h], 0.01) << "harmonic " << h;
        }
}

TEST (ChordHalo, HeldA4RingsAt440_880And1320Hz)
{
    for (double sr : kRates)
    {
        SCOPED_TRACE (sr);
        HaloRig rig (sr);
        const auto driven = rig.run ({69}, noise (1.0, sr, 0.1f), (std::size_t) sr);
        for (int i = 0; i < 3; ++i)
            EXPECT_GT (rig.halo.getString (i).comb.getEnergy(), 1.0e-4f) << i;

        // Each harmonic has a string of its own: the strings lean left, right and further
        // left, and so does the sound at their pitches (the fundamental's string alone would
        // lean 2.2 dB left at all three).
        const auto balanceDb = [&] (double f)
        {
            const auto band = [&] (const Signal& x) {
                return bandEnergy (slice (x, (std::size_t) (0.5 * sr), (std::size_t) (0.5 * sr)), 0.98 * f, 1.02 * f,
                                   sr);
            };
            return 10.0 * std::log10 (band (driven[1]) / band (driven[0]));
        };
        EXPECT_NEAR (balanceDb (440.0), -2.2, 0.5);
        EXPECT_GT (balanceDb (880.0), 1.0);
        EXPECT_LT (balanceDb (1320.0), -2.5);

        // Ringing on their own, the held strings sound at their pitches. The fundamental's
        // string has overtones near the upper strings' pitches, a little off where the
        // damping's phase is not made up.
        const auto out = sum (rig.run ({69}, {}, (std::size_t) (2.0 * sr)));
        ASSERT_TRUE (allFinite (out));
        for (double f : {440.0, 880.0, 1320.0})
            EXPECT_NEAR (cents (peakFrequency (out, sr, 0.97 * f, 1.03 * f), f), 0.0, 3.0) << f;

        // Three strings stay under the count where the halo is turned down.
        EXPECT_FLOAT_EQ (rig.halo.getHaloLevel(), 1.0f);
    }
}

TEST (ChordHalo, OctaveStringsAreExcitedMostAndFundamentalsLeast)
{
    // Each of A4's strings driven at its own pitch by the same tone: the string comes up to
    // a level in the ratio 0.5 : 1 : 0.8 by harmonic (-6 dB and -1.9 dB against the octave),
    // as every held string answers a tone at its pitch at about the level it gets.
    const double sr = kRate;
    std::array<double, 4> levelDb{};
    for (int h = 1; h <= 3; ++h)
    {
        HaloRig rig (sr);
        Signal tone (samples (4.0));
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = (float) (0.01 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * h * (double) i / sr));
        rig.run ({69}, tone, tone.size());

        for (int i = 0; i < ChordHalo::kNumStrings; ++i)
            if (rig.halo.getString (i).note == 69 && rig.halo.getString (i).harmonic == h)
                levelDb[(size_t) h] = 20.0 * std::log10 (rig.halo.getString (i).comb.getEnergy());
    }
    EXPECT_NEAR (levelDb[1] - levelDb[2], -6.02, 1.5);
    EXPECT_NEAR (levelDb[3] - levelDb[2], -1.94, 1.0);
}

TEST (ChordHalo, EightLowNotesFillAllStringsAndTurnTheHaloDown)
{
    HaloRig rig;
    rig.run (kLowChord, noise (0.6, kRate, 0.1f), samples (0.6));

    ASSERT_EQ (rig.halo.countAssigned(), ChordHalo::kNumStrings);
    auto assignment = rig.assignment();
    std::sort (assignment.begin(), assignment.end());
    EXPECT_TRUE (std::adjacent_find (assignment.begin(), assignment.end()) == assignment.end()) << "a doubled string";
    EXPECT_NEAR (rig.halo.getHaloLevel(), 1.0 / std::sqrt (24.0 / 9.0), 1.0e-3);

    // The same chord in the halo's output: louder than three of its strings, but by less
    // than the eight-fold count of notes.
    HaloRig one;
    const auto single = sum (one.run ({kLowChord[0]}, noise (0.6, kRate, 0.1f), samples (0.6)));
    const auto full = sum (rig.run (kLowChord, noise (0.6, kRate, 0.1f, 8), samples (0.6)));
    EXPECT_LT (rms (slice (full, samples (0.3), samples (0.3))) / rms (slice (single, samples (0.3), samples (0.3))),
               8.0 / std::sqrt (24.0 / 9.0));
}

TEST (ChordHalo, StealingTakesTheQuietestStringsNoWantedNoteHolds)
{
    HaloRig rig;
    rig.run (kLowChord, noise (0.5, kRate, 0.1f), samples (0.5));
    ASSERT_EQ (rig.halo.countAssigned(), ChordHalo::kNumStrings);
    const auto before = rig.assignment();

    // 36 and 40 are let go; 62, listed first, needs three strings. Only the six strings
    // of the released notes may be taken, quietest first, one per harmonic in order.
    std::vector<int> released, heldOn;
    for (int i = 0; i < ChordHalo::kNumStrings; ++i)
        (before[(size_t) i].first == 36 || before[(size_t) i].first == 40 ? released : heldOn).push_back (i);
    std::sort (released.begin(), released.end(),
               [&] (int a, int b)
               { return rig.halo.getString (a).comb.getEnergy() < rig.halo.getString (b).comb.getEnergy(); });
    ASSERT_EQ (released.size(), 6u);

    const std::vector<int> next = {62, 43, 47, 50, 53, 57, 60};
    rig.halo.setNotes (next.data(), (int) next.size(), 1.0f);
    const auto after = rig.assignment();

    for (int h = 1; h <= 3; ++h)
    {
        const auto& s = rig.halo.getString (released[(size_t) h - 1]);
        EXPECT_EQ (s.note, 62) << "harmonic " << h;
        EXPECT_EQ (s.harmonic, h);
        EXPECT_TRUE (s.kept);
        EXPECT_TRUE (s.comb.isRetuning()) << "a ringing string fades out before it moves far";
    }
    for (int i : heldOn)
    {
        EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << "string " << i;
        EXPECT_FALSE (rig.halo.getString (i).comb.isRetuning()) << "string " << i;
    }
    for (std::size_t j = 3; j < released.size(); ++j)
    {
        const auto& s = rig.halo.getString (released[j]);
        EXPECT_FALSE (s.kept);
        EXPECT_FALSE (s.comb.isHeld());
        EXPECT_EQ (after[(size_t) released[j]], before[(size_t) released[j]]) << "still ringing, not yet freed";
    }

    // With every string kept, a ninth note gets none and nothing moves.
    HaloRig full;
    full.run (kLowChord, {}, HaloRig::kBlock);
    const auto kept = full.assignment();
    auto nine = kLowChord;
    nine.insert (nine.begin(), 62);
    full.run (nine, {}, HaloRig::kBlock);
    EXPECT_EQ (full.assignment(), kept);
}

TEST (ChordHalo, HeldStringsRingLongReleasedOnesShortAndSilentOnesAreFreed)
{
    // Low notes, whose strings lose little to the damping.
    struct Case
    {
        std::vector<int> after; // notes held after the excitation
        float stretch;
        double t60;
    };
    const Case cases[] = {{{33}, 1.0f, 2.2}, {{33}, 2.0f, 4.4}, {{33}, 9.0f, 8.8}, {{}, 1.0f, 0.25}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.after.size() << " notes, stretch " << c.stretch);
        HaloRig rig;
        rig.run ({33}, noise (1.0, kRate, 0.1f), samples (1.0), c.stretch);
        const auto tail = sum (rig.run (c.after, {}, samples (4.0 * c.t60), c.stretch));

        EXPECT_NEAR (decayTimeT60 (tail, kRate, 20.0), c.t60, 0.1 * c.t60);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (rig.halo.getString (i).comb.isHeld(), !c.after.empty());
        EXPECT_EQ (rig.halo.countAssigned(), c.after.empty() ? 0 : 3) << "freed once silent";
    }
}

TEST (ChordHalo, ResetSilencesAndFreesEveryStringButKeepsTheHaloLevel)
{
    HaloRig rig;
    rig.run (kLowChord, noise (0.5, kRate, 0.1f), samples (0.5));
    const float haloLevel = rig.halo.getHaloLevel();
    ASSERT_LT (haloLevel, 0.7f);

    rig.halo.reset();
    EXPECT_EQ (rig.halo.countAssigned(), 0);
    EXPECT_EQ (rig.halo.getHaloLevel(), haloLevel);
    for (int i = 0; i < ChordHalo::kNumStrings; ++i)
    {
        EXPECT_EQ (rig.halo.getString (i).level, 0.0f);
        EXPECT_EQ (rig.halo.getString (i).comb.getEnergy(), 0.0f);
    }

    // A note after the reset starts on empty strings: with no input, nothing sounds.
    const auto out = rig.run ({57}, {}, samples (0.2));
    EXPECT_EQ (peak (out[0]) + peak (out[1]), 0.0);
    EXPECT_EQ (rig.halo.countAssigned(), 3);
}

TEST (ChordHalo, FadeOutLetsRingingStringsLeaveWithoutAStepThenResets)
{
    // Ringing strings switched off fade along a 6 ms line, block by block, and the halo
    // then resets itself: free, silent strings, as a new start expects.
    for (double rate : kRates)
    {
        SCOPED_TRACE (rate);
        HaloRig rig (rate);
        const auto ringing = rig.run ({45, 52}, noise (0.5, rate, 0.1f), (std::size_t) (0.5 * rate));
        const auto lastBlock = orvtest::slice (sum (ringing), ringing[0].size() - HaloRig::kBlock, HaloRig::kBlock);
        const double held = largestJump (lastBlock);
        ASSERT_GT (held, 1.0e-4);

        rig.halo.beginFadeOut();
        ASSERT_TRUE (rig.halo.isFadingOut());
        const int fadeLength = (int) (ChordHalo::kFadeOutSeconds * rate);
        const int blockSize = 100;
        Signal faded = lastBlock; // continues the output across the switch
        const Signal silence (blockSize, 0.0f);
        int taken = 0;
        for (int start = 0; start < fadeLength + 2 * blockSize; start += blockSize)
        {
            std::array<float, blockSize> left{}, right{};
            const int m =
                rig.halo.processFadeOut (silence.data(), silence.data(), left.data(), right.data(), blockSize);
            EXPECT_EQ (m, std::max (0, std::min (blockSize, fadeLength - start)));
            taken += m;
            for (int i = 0; i < blockSize; ++i)
                faded.push_back (left[(size_t) i] + right[(size_t) i]);
        }

        EXPECT_EQ (taken, fadeLength);
        EXPECT_FALSE (rig.halo.isFadingOut());
        EXPECT_LE (largestJump (faded), held);
        EXPECT_EQ (rig.halo.countAssigned(), 0);
        for (int i = 0; i < ChordHalo::kNumStrings; ++i)
        {
            EXPECT_EQ (rig.halo.getString (i).level, 0.0f);
            EXPECT_EQ (rig.halo.getString (i).comb.getEnergy(), 0.0f);
        }
    }

    // With no string assigned there is nothing to fade: the halo resets at once.
    HaloRig idle;
    idle.halo.beginFadeOut();
    EXPECT_FALSE (idle.halo.isFadingOut());
}

TEST (ChordHalo, SwitchedOffAgainWithinItsFadeTheFadeRunsOn)
{
    // Leaving "Halo", coming back and leaving again within the 6 ms (the return waits for the
    // fade): the second switch-off finds the fade under way and lets it finish on time, with
    // no lift back to full level.
    HaloRig rig;
    const auto ringing = rig.run ({45, 52}, noise (0.5, kRate, 0.1f), samples (0.5));
    const auto lastBlock = orvtest::slice (sum (ringing), ringing[0].size() - HaloRig::kBlock, HaloRig::kBlock);
    const double held = largestJump (lastBlock);
    ASSERT_GT (held, 1.0e-4);

    const int fadeLength = (int) (ChordHalo::kFadeOutSeconds * kRate);
    constexpr int blockSize = 64;
    const Signal silence (blockSize, 0.0f);
    Signal faded = lastBlock;
    int taken = 0;
    rig.halo.beginFadeOut();
    for (int block = 0; rig.halo.isFadingOut(); ++block)
    {
        if (block == 2)
            rig.halo.beginFadeOut(); // the second switch-off, 128 samples into the fade
        std::array<float, blockSize> left{}, right{};
        const int m = rig.halo.processFadeOut (silence.data(), silence.data(), left.data(), right.data(), blockSize);
        taken += m;
        for (int i = 0; i < m; ++i)
            faded.push_back (left[(size_t) i] + right[(size_t) i]);
        ASSERT_LT (block, 100);
    }

    EXPECT_EQ (taken, fadeLength);
    EXPECT_LE (largestJump (faded), held);
    EXPECT_EQ (rig.halo.countAssigned(), 0);
}

TEST (ChordHalo, LevelZeroLeavesTheOutputUntouchedWhileTheStringsRun)
{
    HaloRig rig;
    const auto input = noise (0.2, kRate, 0.1f);
    std::vector<float> left (input.size()), right (input.size());
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = i % 2 == 0 ? -0.0f : 0.25f;
        right[i] = -0.5f;
    }
    const auto leftBefore = left, rightBefore = right;

    const std::vector<int> notes = {57, 64};
    rig.halo.setNotes (notes.data(), (int) notes.size(), 1.0f);
    rig.halo.process (input.data(), input.data(), left.data(), right.data(), (int) input.size(), 0.0f);

    EXPECT_EQ (std::memcmp (left.data(), leftBefore.data(), left.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (right.data(), rightBefore.data(), right.size() * sizeof (float)), 0);
    EXPECT_GT (rig.halo.getString (0).comb.getEnergy(), 1.0e-4f);
}

TEST (ChordHalo, StringsLeanAlternatelyLeftAndRightAtConstantPower)
{
    // A note's harmonics sit on neighbouring strings, so they spread across the field.
    HaloRig rig;
    for (int i = 0; i < ChordHalo::kNumStrings; ++i)
    {
        const auto& s = rig.halo.getString (i);
        EXPECT_NEAR (s.gainLeft * s.gainLeft + s.gainRight * s.gainRight, 1.0f, 1.0e-6f) << i;
        const float lean = s.gainRight * s.gainRight - s.gainLeft * s.gainLeft; // -1 left .. 1 right
        const float expected = 0.25f + 0.06f * (float) ((i / 2) % 6);
        EXPECT_NEAR (lean, i % 2 == 0 ? -expected : expected, 1.0e-6f) << i;
    }

    // Measured: A4's fundamental string (0) is louder on the left at 440 Hz.
    const auto out = rig.run ({69}, noise (1.0, kRate, 0.1f), samples (1.0));
    EXPECT_GT (goertzelAmplitude (slice (out[0], samples (0.5), samples (0.5)), 440.0, kRate),
               goertzelAmplitude (slice (out[1], samples (0.5), samples (0.5)), 440.0, kRate));
}

TEST (ChordHalo, ChangingChordsAllocateNothingAndStayFinite)
{
    constexpr double rate = 96000.0;
    HaloRig rig (rate);
    const auto loud = noise (0.1, rate, 8.0f);
    const std::vector<std::vector<int>> chords = {
        kLowChord, {0, 1, 2, 127, 126, 60}, {}, {60, 61, 62, 63, 64, 65, 66, 67}, {69}, kLowChord, {}};
    // Each chord's measured left peak under this overdriven input, as the strings ring up (the
    // released strings of the empty chord ring loudest); 1.4 times it fails a doubled level.
    const double peaks[] = {2.935, 8.308, 71.32, 6.074, 10.30, 2.431, 10.67};
    Signal left (loud.size()), right (loud.size());

    AllocationScope scope;
    for (std::size_t c = 0; c < chords.size(); ++c)
    {
        const auto& chord = chords[c];
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        for (std::size_t start = 0; start < loud.size(); start += HaloRig::kBlock)
        {
            const int n = (int) std::min<std::size_t> (HaloRig::kBlock, loud.size() - start);
            rig.halo.setNotes (chord.data(), (int) chord.size(), 4.0f);
            rig.halo.process (loud.data() + start, loud.data() + start, left.data() + start, right.data() + start, n,
                              2.35f);
        }
        ASSERT_TRUE (allFinite (left) && allFinite (right));
        EXPECT_NEAR (peak (left), peaks[c], 0.4 * peaks[c]) << "chord " << c;
    }
    EXPECT_EQ (scope.count(), 0u);
}

TEST (ChordHalo, OrvanthLengthensTheHeldRingAndRaisesTheLevel)
{
    // A held A3 is struck by a short burst and then rings with nothing coming in. With
    // the halo set from "Orvanth" as the processor sets it, the ring lasts 2.2 s times
    // 1 + 2.5 x orvanth (at most 4), and the halo sounds 2.35 x orvanth^1.2 times as loud
    // as at level 1.
    const std::vector<int> a3 = {57};
    const auto burst = noise (0.05, kRate, 0.2f);
    struct Case
    {
        float orvanth, t60, level;
    };
    const Case cases[] = {{0.2f, 3.3f, 0.3405f}, {0.6f, 5.5f, 1.2731f}, {1.0f, 7.7f, 2.35f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "orvanth " << c.orvanth);
        HaloRig shaped, unit;
        const auto out = sum (
            shaped.run (a3, burst, samples (4.5), orvanth::haloStretch (c.orvanth), orvanth::haloLevel (c.orvanth)));
        const auto reference = sum (unit.run (a3, burst, samples (4.5), orvanth::haloStretch (c.orvanth), 1.0f));

        const auto tail = slice (out, samples (0.2), samples (4.2));
        EXPECT_NEAR (decayTimeT60 (tail, kRate, 10.0), c.t60, 0.03 * c.t60);
        EXPECT_NEAR (rms (tail) / rms (slice (reference, samples (0.2), samples (4.2))), c.level, 1.0e-3 * c.level);
    }
}
