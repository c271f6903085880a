#include "VoiceRig.h"

#include <gtest/gtest.h>

using namespace orvtest;

TEST (VoicePitch, BendRangeTable)
{
    const float semis[] = {1, 2, 3, 5, 7, 12};
    for (int index = 0; index < 6; ++index)
    {
        VoiceRig rig;
        rig.bendrange = (float) index;
        EXPECT_FLOAT_EQ (rig.voice.bendRangeCents(), semis[index] * 100.0f);
    }

    orvanth::SympathyBus bus;
    orvanth::OrvanthVoice bare (0, bus, {});
    EXPECT_FLOAT_EQ (bare.bendRangeCents(), 200.0f);
}

TEST (VoicePitch, FullBendMovesThePitchByTheRange)
{
    const float semis[] = {1, 2, 3, 5, 7, 12};
    for (int index = 0; index < 6; ++index)
    {
        for (int wheel : {0, 16383})
        {
            SCOPED_TRACE (testing::Message() << "range " << semis[index] << " wheel " << wheel);
            VoiceRig rig (48000.0, 256);
            rig.bendrange = (float) index;
            rig.attack = 0.005f;
            rig.start (57, 0.8f, wheel);
            // Before the vibrato can start.
            const auto out = slice (rig.render (14400), 2400, 12000);
            const double bend = (wheel - 8192) / 8192.0 * semis[index] * 100.0;
            const double expected = 220.0 * std::pow (2.0, bend / 1200.0);
            EXPECT_NEAR (cents (peakFrequency (out, 48000.0, 50.0, 2000.0), expected), 0.0, 3.0);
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
    VoiceRig rig;
    rig.legacy = 1.0f;
    rig.start (57, 0.8f, 16383);
    const auto out = slice (rig.render (14400), 2400, 12000);
    EXPECT_NEAR (cents (peakFrequency (out, 48000.0, 50.0, 2000.0), 220.0), 0.0, 3.0);
}

TEST (VoicePitch, BendGlidesWithFifteenMillisecondTimeConstant)
{
    VoiceRig rig (48000.0, 48);
    rig.bendrange = 1.0f;
    rig.start (60);
    rig.voice.pitchWheelMoved (16383);
    rig.render (720); // 15 ms in blocks of 1 ms
    const double target = 8191.0 / 8192.0 * 200.0;
    EXPECT_NEAR (rig.voice.currentBendCents() / target, 1.0 - std::exp (-1.0), 0.01);
}
