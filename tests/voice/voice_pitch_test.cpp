/*
 * Tests of the voice's pitch bend. Each test builds a fresh VoiceRig, sets the range index and
 * wheel, and reads back either the voice's bend values or the measured pitch. The range index
 * selects 1, 2, 3, 5, 7 or 12 semitones, and a voice built with empty parameters uses 200 cents. A
 * full wheel moves the pitch by the whole range, and wheel values outside 0..16383 read as the
 * nearest end. Legacy notes ignore the wheel, and the bend glides with a 15 ms time constant.
 */
#include "VoiceRig.h"

#include <gtest/gtest.h>

using namespace orvtest;

TEST (VoicePitch, BendRangeTable)
{
    const float semis[] = {1, 2, 3, 5, 7, 12};
    for (int index = 0; index < 6; ++index)
    {
        VoiceRig rig;
        // The index is cast straight to the parameter value. For example, index 3 gives 5
        // semitones, so 500 cents.
        rig.bendrange = (float) index;
        EXPECT_FLOAT_EQ (rig.voice.bendRangeCents(), semis[index] * 100.0f);
    }

    orvanth::SympathyBus bus;
    orvanth::OrvanthVoice bare (0, bus, {});
    EXPECT_FLOAT_EQ (bare.bendRangeCents(), 200.0f);
}

namespace
{
/** Mean frequency of note 57's fundamental region (within 15 % of the nominal bent pitch)
    over two seconds. Seeded: two calls differ only by what the wheel does. */
double bentPitch (int bendIndex, int wheel, float legacy = 0.0f)
{
    const double semis[] = {1, 2, 3, 5, 7, 12};
    // The expected bent pitch of A3. For example, index 1 (2 semitones) with wheel 0 gives 220 *
    // 2^(-1/6), about 196 Hz.
    const double nominal = 220.0 * std::pow (2.0, (wheel - 8192) / 8192.0 * semis[bendIndex] / 12.0);
    VoiceRig rig (48000.0, 256);
    rig.bendrange = (float) bendIndex;
    rig.legacy = legacy;
    rig.attack = 0.005f;
    rig.start (57, 0.8f, wheel);
    // 100800 samples is 2.1 s. Skipping the first 4800 samples (0.1 s) leaves the attack out, and
    // the 96000 kept samples are two seconds.
    const auto out = slice (rig.render (100800), 4800, 96000);
    // The ±15 % window stays well below the second harmonic, so only the fundamental sets the
    // centroid.
    return spectralCentroid (out, 48000.0, nominal * 0.85, nominal * 1.15);
}
} // namespace

TEST (VoicePitch, FullBendMovesThePitchByTheRange)
{
    const float semis[] = {1, 2, 3, 5, 7, 12};
    const double centred = bentPitch (1, 8192);
    EXPECT_NEAR (cents (centred, 220.0), 0.0, 10.0);

    for (int index = 0; index < 6; ++index)
    {
        for (int wheel : {0, 16383})
        {
            SCOPED_TRACE (testing::Message() << "range " << semis[index] << " wheel " << wheel);
            // The top wheel value of 16383 is only 8191/8192 of the range. A 12-semitone range
            // therefore expects about 1199.85 cents, not 1200.
            const double bend = (wheel - 8192) / 8192.0 * semis[index] * 100.0;
            EXPECT_NEAR (cents (bentPitch (index, wheel), centred), bend, 3.0);
        }
    }
}

TEST (VoicePitch, WheelPositionsMapToBend)
{
    struct Case
    {
        int wheel;
        double bendRatio;
    };
    // Index 5 is 12 semitones, so a ratio of 1 is 1200 cents. The values -50 and 20000 must clamp
    // to the ends.
    const Case cases[] = {{0, -1.0}, {8192, 0.0}, {16383, 8191.0 / 8192.0}, {-50, -1.0}, {20000, 8191.0 / 8192.0}};
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.bendrange = 5.0f;
        rig.start (60, 0.8f, c.wheel);
        EXPECT_NEAR (rig.voice.currentBendCents(), c.bendRatio * 1200.0, 1.0e-3) << c.wheel;
    }
}

TEST (VoicePitch, LegacyNotesIgnoreTheBend)
{
    EXPECT_NEAR (cents (bentPitch (1, 16383, 1.0f), bentPitch (1, 8192, 1.0f)), 0.0, 0.5);
    EXPECT_NEAR (cents (bentPitch (1, 0, 1.0f), bentPitch (1, 8192, 1.0f)), 0.0, 0.5);
}

TEST (VoicePitch, BendGlidesWithFifteenMillisecondTimeConstant)
{
    VoiceRig rig (48000.0, 48);
    rig.bendrange = 1.0f;
    rig.start (60);
    rig.voice.pitchWheelMoved (16383);
    // At 48 kHz, 720 samples is 15 ms, which is one time constant of the glide.
    rig.render (720); // 15 ms in blocks of 1 ms
    // Index 1 is a 2-semitone range, so the target is 200 cents scaled by 8191/8192. After one
    // time constant, a one-pole glide reaches 1 - e^-1, about 63.2 %, of it.
    const double target = 8191.0 / 8192.0 * 200.0;
    EXPECT_NEAR (rig.voice.currentBendCents() / target, 1.0 - std::exp (-1.0), 0.01);
}
