#include "VoiceRig.h"

#include <gtest/gtest.h>

using namespace orvtest;

namespace
{
constexpr std::size_t kWindow = 48; // 1 ms at 48 kHz

/** The level envelope alone: windowed peaks of a render divided by those of the same
    seeded note with a 1 ms attack, which has the same oscillators and beating. */
std::vector<double> relativeEnvelope (const VoiceRig& settings, int note, int samples)
{
    auto run = [&] (float attack)
    {
        VoiceRig rig (settings.sampleRate, settings.blockSize, settings.seed);
        rig.legacy = settings.legacy.load();
        rig.attack = attack;
        rig.start (note, 1.0f);
        return windowedPeak (rig.render (samples), kWindow);
    };
    const auto shaped = run (settings.attack.load());
    const auto reference = run (0.001f);
    std::vector<double> ratio (shaped.size());
    for (size_t i = 0; i < ratio.size(); ++i)
        ratio[i] = reference[i] > 0.0 ? shaped[i] / reference[i] : 0.0;
    return ratio;
}

/** Seconds from note start to the envelope's peak, seen in the rendered level. */
double attackPeakSeconds (float attackSeconds, bool legacy, juce::int64 seed)
{
    VoiceRig settings (48000.0, 256, seed);
    settings.attack = attackSeconds;
    settings.legacy = legacy ? 1.0f : 0.0f;
    // Short period: every 1 ms window holds a whole cycle.
    const auto env = relativeEnvelope (settings, 93, (int) (settings.sampleRate * (attackSeconds * 1.4 + 0.2)));
    return ((double) argMax (env) + 0.5) * (double) kWindow / settings.sampleRate;
}
} // namespace

TEST (VoiceEnvelope, AttackTimeScalesWithTheParameterAndItsVariation)
{
    for (bool legacy : {false, true})
    {
        for (juce::int64 seed : {1, 2, 3})
        {
            SCOPED_TRACE (legacy ? "legacy" : "modern");
            // Both past the legacy reference's 0.2 s decay, so the ratio peaks at the attack.
            const double a = attackPeakSeconds (0.3f, legacy, seed);
            const double b = attackPeakSeconds (0.6f, legacy, seed);
            // Same seed, same per-note variation: doubling the attack doubles the time.
            EXPECT_NEAR (b / a, 2.0, 0.03);
            // The variation keeps it within 0.88..1.12 of the set time.
            EXPECT_GE (a, 0.3 * 0.88 - 0.002);
            EXPECT_LE (a, 0.3 * 1.12 + 0.002);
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
    // The same seeded note held and released: their ratio is the release alone.
    VoiceRig held (48000.0, 64), released (48000.0, 64);
    for (auto* rig : {&held, &released})
    {
        rig->legacy = 1.0f;
        rig->attack = 0.01f;
        rig->release = 0.3f;
        rig->start (93, 0.8f);
        rig->render (24000);
    }
    EXPECT_FALSE (released.voice.usesModernEnvelope());

    released.voice.stopNote (0.0f, true);
    const auto tail = released.render (24000);
    const auto reference = held.render (24000);
    const auto env = windowedPeak (tail, kWindow);
    const auto ref = windowedPeak (reference, kWindow);
    // Linear release: half way down at half the release time, silent after it.
    EXPECT_NEAR (env[150] / ref[150], 0.5, 0.06);
    EXPECT_EQ (peak (slice (tail, (size_t) (0.31 * 48000), 4800)), 0.0);
}

TEST (VoiceEnvelope, LegacyNotesDecayToEightyFivePercentInTwoTenthsOfASecond)
{
    // Two legacy notes with the same seed and oscillators: one held, one let go just after
    // its 1 ms attack with the longest release, a straight line from 1 down to 0 over 6 s.
    // Their ratio, times that line, is the held note's envelope: down from 1 in a straight
    // line for 0.2 s, then held at 0.85.
    const double sr = 48000.0;
    const int attackEnd = 60; // samples, past the attack (1 ms, varied by up to 12 %)
    VoiceRig held (sr, attackEnd, 17), released (sr, attackEnd, 17);
    for (auto* rig : {&held, &released})
    {
        rig->legacy = 1.0f;
        rig->attack = 0.001f;
        rig->release = 6.0f;
        rig->start (69, 0.8f);
        rig->render (attackEnd);
    }
    released.voice.stopNote (0.0f, true);

    const auto a = held.render ((int) (0.8 * sr));
    const auto b = released.render ((int) (0.8 * sr));
    auto envelopeAt = [&] (double seconds)
    {
        const auto at = (size_t) (seconds * sr) - (size_t) attackEnd;
        const auto window = (size_t) (0.002 * sr);
        const double line = 1.0 - (seconds - attackEnd / sr) / 6.0;
        return rms (slice (a, at, window)) / rms (slice (b, at, window)) * line;
    };

    EXPECT_NEAR (envelopeAt (0.051), 1.0 - 0.15 * 0.25, 0.006);
    EXPECT_NEAR (envelopeAt (0.101), 1.0 - 0.15 * 0.5, 0.006);
    EXPECT_NEAR (envelopeAt (0.151), 1.0 - 0.15 * 0.75, 0.006);
    for (double t : {0.21, 0.3, 0.5, 0.75})
        EXPECT_NEAR (envelopeAt (t), 0.85, 0.004) << t;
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
