#include "VoiceRig.h"
#include "support/VoiceAnalysis.h"

#include <gtest/gtest.h>

using namespace orvtest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kLowNote = 45;                   // 110 Hz: the detuned partials beat far slower than any vibrato
constexpr double kSmallDetuneForm = 5.0 / 7.0; // the row with the narrowest detune

// Vibrato delays run 0.35 .. 0.95 s and fade in over 0.8 s after them.
constexpr double kBeforeFrom = 0.03, kBeforeTo = 0.34;
constexpr double kAfterFrom = 1.8, kAfterTo = 3.0;
constexpr double kHalfWindow = 0.1; // s, moving average that separates vibrato from drift

CycleTrack lowNoteTrack (juce::int64 seed, float wheel, bool legacy = false)
{
    VoiceRig rig (kRate, 240, seed);
    rig.form = (float) kSmallDetuneForm;
    rig.legacy = legacy ? 1.0f : 0.0f;
    rig.voice.modWheel = wheel;
    rig.start (kLowNote);
    return cyclePitch (rig.render ((int) (kAfterTo * kRate)), kRate, noteHz (kLowNote));
}
} // namespace

TEST (VoiceModulation, VibratoWaitsForItsDelay)
{
    for (bool legacy : {false, true})
        for (juce::int64 seed : {1, 2, 3})
        {
            SCOPED_TRACE (testing::Message() << (legacy ? "legacy" : "modern") << ", seed " << seed);
            const auto track = lowNoteTrack (seed, 0.0f, legacy);
            const double before = fastPitchRms (track, kBeforeFrom, kBeforeTo, kHalfWindow);
            const double after = fastPitchRms (track, kAfterFrom, kAfterTo, kHalfWindow);
            // Depths run 3.5 .. 10 cents: at least 2.5 cents rms once faded in.
            EXPECT_LT (before, 1.5);
            EXPECT_GT (after, 2.5);
            EXPECT_GT (after, 3.0 * before);
            const double rate = pitchModulationRate (track, kAfterFrom, kAfterTo, 2.0, 12.0);
            EXPECT_GE (rate, 4.6 - 0.15);
            EXPECT_LE (rate, 6.4 + 0.15);
        }
}

TEST (VoiceModulation, ModWheelDeepensAndSpeedsTheVibrato)
{
    for (juce::int64 seed : {1, 2, 3})
    {
        SCOPED_TRACE (seed);
        const auto plain = lowNoteTrack (seed, 0.0f);
        const auto wheel = lowNoteTrack (seed, 1.0f);

        // Deeper (2.8 times at full wheel) and present from the start, before the delay.
        EXPECT_GT (fastPitchRms (wheel, kAfterFrom, kAfterTo, kHalfWindow),
                   2.0 * fastPitchRms (plain, kAfterFrom, kAfterTo, kHalfWindow));
        EXPECT_GT (fastPitchRms (wheel, kBeforeFrom, kBeforeTo, kHalfWindow), 2.5);

        // A quarter faster.
        const double plainRate = pitchModulationRate (plain, kAfterFrom, kAfterTo, 2.0, 12.0);
        const double wheelRate = pitchModulationRate (wheel, kAfterFrom, kAfterTo, 2.0, 12.0);
        EXPECT_NEAR (wheelRate / plainRate, 1.25, 0.03);
    }
}

TEST (VoiceModulation, ModWheelLiftsToneAndLevel)
{
    // The pure pulse row: its tone low-pass (about 6 kHz) opens by 1.9 with the wheel,
    // and the level rises by 12 %.
    for (juce::int64 seed : {1, 2, 3})
    {
        SCOPED_TRACE (seed);
        double fundamental[2], treble[2];
        for (int w = 0; w < 2; ++w)
        {
            VoiceRig rig (kRate, 240, seed);
            rig.form = 3.0f / 7.0f;
            rig.voice.modWheel = (float) w;
            rig.start (57);
            const auto out = slice (rig.render ((int) (1.5 * kRate)), (size_t) (0.3 * kRate), (size_t) kRate);
            fundamental[w] = energyAround (out, kRate, 220.0);
            treble[w] = bandEnergy (out, 8000.0, 14000.0, kRate);
        }
        EXPECT_NEAR (powerDb (fundamental[1] / fundamental[0]), 20.0 * std::log10 (1.12), 0.2);
        EXPECT_GT (powerDb (treble[1] / treble[0]), 5.0);
    }
}

TEST (VoiceModulation, LegacyNotesIgnoreTheModWheel)
{
    for (float form : {0.0f, 3.0f / 7.0f, 5.0f / 7.0f, 1.0f})
    {
        Signal out[2];
        for (int w = 0; w < 2; ++w)
        {
            VoiceRig rig (kRate, 240, 5);
            rig.legacy = 1.0f;
            rig.form = form;
            rig.voice.modWheel = (float) w;
            rig.start (57);
            out[w] = rig.render ((int) (1.5 * kRate));
        }
        ASSERT_GT (rms (out[0]), 1.0e-3);
        for (size_t i = 0; i < out[0].size(); ++i)
            ASSERT_EQ (out[0][i], out[1][i]) << "Form " << form << ", sample " << i;
    }
}

TEST (VoiceModulation, FormSettlesEvenWithVeryLongBlocks)
{
    // Offline renders hand the voice 8192 samples at once, longer than the Form smoothing's
    // time constant: after a change the timbre must settle, not swing between the ends.
    const double sr = 44100.0;
    for (int block : {256, 8192})
    {
        SCOPED_TRACE (block);
        auto brightnessPerBlock = [&] (float startForm)
        {
            VoiceRig rig (sr, block, 11);
            rig.form = startForm;
            rig.start (48);
            rig.render (8192);
            rig.form = 0.5f;
            std::vector<double> db;
            for (int k = 0; k < 8; ++k)
            {
                const auto out = rig.render (8192);
                db.push_back (powerDb (bandEnergy (out, 3000.0, 20000.0, sr) / bandEnergy (out, 50.0, 3000.0, sr)));
            }
            return db;
        };
        const auto moved = brightnessPerBlock (0.0f);
        const auto steady = brightnessPerBlock (0.5f);
        // A swing between the ends of "Form" moves this by 10 dB or more.
        for (size_t k = 2; k < moved.size(); ++k)
            EXPECT_NEAR (moved[k], steady[k], 3.0) << "block " << k;
    }
}

TEST (VoiceModulation, FormMovesByTheBlocksShareOfItsTimeConstant)
{
    // After a change of "Form" one block takes the timbre the block's share of the 50 ms
    // time constant of the way, so ordinary blocks glide as the scene controls do (a block
    // twice as long moves twice as far), and a block longer than that lands on the value.
    const double sr = 44100.0;
    for (int block : {64, 512, 1024, 2048, 8192})
    {
        SCOPED_TRACE (block);
        VoiceRig rig (sr, block, 5);
        rig.form = 0.0f;
        rig.start (48);
        rig.render (block);
        rig.form = 1.0f;
        rig.render (block);

        const double share = std::min (1.0, block / (0.05 * sr));
        EXPECT_NEAR (rig.voice.smoothedForm(), share, 0.002 * share);
    }
}
