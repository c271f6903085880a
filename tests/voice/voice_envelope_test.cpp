#include "VoiceRig.h"

#include <gtest/gtest.h>

using namespace orvtest;

namespace
{
constexpr std::size_t kWindow = 48; // 1 ms at 48 kHz

/** Seconds from note start to the envelope's peak, seen in the rendered level. */
double attackPeakSeconds (float attackSeconds, bool legacy, juce::int64 seed)
{
    VoiceRig rig (48000.0, 256, seed);
    rig.attack = attackSeconds;
    rig.legacy = legacy ? 1.0f : 0.0f;
    rig.start (93, 1.0f); // short period: every 1 ms window holds a whole cycle
    const auto out = rig.render ((int) (rig.sampleRate * (attackSeconds * 1.4 + 0.2)));
    const auto env = windowedPeak (out, kWindow);
    return ((double) argMax (env) + 0.5) * (double) kWindow / rig.sampleRate;
}
} // namespace

TEST (VoiceEnvelope, AttackTimeScalesWithTheParameterAndItsVariation)
{
    for (bool legacy : {false, true})
    {
        for (juce::int64 seed : {1, 2, 3})
        {
            SCOPED_TRACE (legacy ? "legacy" : "modern");
            const double a = attackPeakSeconds (0.2f, legacy, seed);
            const double b = attackPeakSeconds (0.4f, legacy, seed);
            // Same seed, same per-note variation: doubling the attack doubles the time.
            EXPECT_NEAR (b / a, 2.0, 0.03);
            // The variation keeps it within 0.88..1.12 of the set time.
            EXPECT_GE (a, 0.2 * 0.88 - 0.002);
            EXPECT_LE (a, 0.2 * 1.12 + 0.002);
        }
    }
}

TEST (VoiceEnvelope, ModernEnvelopeStagesAndReleaseEnd)
{
    for (float release : {0.05f, 0.5f, 2.0f})
    {
        VoiceRig rig (48000.0, 64);
        rig.attack = 0.01f;
        rig.release = release;
        rig.start (60, 0.8f);
        rig.render (24000); // past attack and decay
        ASSERT_EQ (rig.voice.modernEnvelope().stage, orvanth::ModernEnvelope::sustain);
        EXPECT_FLOAT_EQ (rig.voice.modernEnvelope().value, 0.85f);

        rig.voice.stopNote (0.0f, true);
        int samples = 0;
        while (!rig.voice.modernEnvelope().isIdle() && samples < 48000 * 20)
        {
            rig.render (1);
            ++samples;
        }
        // 0.85 falls to 0.0001 with a time constant of release/5: ln(8500)/5 = 1.81 releases.
        const double expected = release / 5.0 * std::log (0.85 / 0.0001);
        EXPECT_NEAR (samples / rig.sampleRate, expected, expected * 0.01 + 2.0 / rig.sampleRate) << release;
    }
}

TEST (VoiceEnvelope, LegacyNotesUseTheLinearAdsr)
{
    VoiceRig rig (48000.0, 64);
    rig.legacy = 1.0f;
    rig.attack = 0.01f;
    rig.release = 0.3f;
    rig.start (93, 0.8f);
    EXPECT_FALSE (rig.voice.usesModernEnvelope());
    rig.render (24000);
    const double held = peak (rig.render (4800));

    rig.voice.stopNote (0.0f, true);
    const auto tail = rig.render (24000);
    const auto env = windowedPeak (tail, kWindow);
    // Linear release: half way down at half the release time, silent after it.
    EXPECT_NEAR (env[(size_t) (0.15 * 1000)] / held, 0.5, 0.06);
    EXPECT_EQ (peak (slice (tail, (size_t) (0.31 * 48000), 4800)), 0.0);
}

TEST (VoiceEnvelope, VelocitySetsTheLevel)
{
    // Same seed, so the per-note variation is identical: the ratio is the velocity curve's.
    auto levelAt = [] (float velocity)
    {
        VoiceRig rig (48000.0, 256, 7);
        rig.start (60, velocity);
        return rig.voice.noteLevel();
    };
    const float loud = levelAt (1.0f);
    const float soft = levelAt (1.0f / 127.0f);
    EXPECT_NEAR (loud / soft, 0.15 / ((0.4 + 0.6 / 127.0) * 0.15), 1.0e-4);
    EXPECT_GE (loud, 0.15f * 0.94f);
    EXPECT_LE (loud, 0.15f * 1.06f);

    // And the rendered level follows.
    VoiceRig a (48000.0, 256, 7), b (48000.0, 256, 7);
    a.start (60, 1.0f);
    b.start (60, 1.0f / 127.0f);
    const auto outA = a.render (9600);
    const auto outB = b.render (9600);
    EXPECT_NEAR (rms (outA) / rms (outB), loud / soft, 0.01 * loud / soft);
}
