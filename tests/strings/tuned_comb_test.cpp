#include "StringRig.h"

#include <gtest/gtest.h>

using namespace orvtest;

namespace
{
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

/** T60 of a string rung by a sine at its pitch, measured on the free ring-out. */
double ringOutT60 (double sr, float frequency, bool held, float stretch)
{
    auto comb = makeString (sr, frequency, held, stretch);
    runString (comb, sine (frequency, 0.1, 1.0, sr));
    return decayTimeT60 (runString (comb, silence (8.0, sr)), sr, 20.0);
}
} // namespace

TEST (TunedComb, StruckHeldStringSoundsAtItsPitch)
{
    struct Case
    {
        float frequency;
        double toleranceCents;
    };
    const Case cases[] = {{55.0f, 1.0}, {110.0f, 1.0}, {440.0f, 1.0}, {880.0f, 1.0}, {1760.0f, 3.0}};

    for (double sr : kRates)
        for (const auto& c : cases)
        {
            auto comb = makeString (sr, c.frequency);
            const auto out = runString (comb, impulse (2.0, sr));
            const double f = peakFrequency (out, sr, 0.9 * c.frequency, 1.1 * c.frequency);
            EXPECT_NEAR (cents (f, c.frequency), 0.0, c.toleranceCents) << c.frequency << " Hz at " << sr;
        }
}

TEST (TunedComb, HeldAndReleasedDecayAndStretch)
{
    // Low strings, where the damping adds little loss: a held string rings for 2.2 s times
    // the stretch, a released one for 0.25 s.
    for (double sr : kRates)
        for (float f : {55.0f, 110.0f})
        {
            const double held = ringOutT60 (sr, f, true, 1.0f);
            const double released = ringOutT60 (sr, f, false, 1.0f);
            const double stretched = ringOutT60 (sr, f, true, 2.0f);
            EXPECT_NEAR (held, 2.2, 0.05 * 2.2) << f << " Hz at " << sr;
            EXPECT_NEAR (released, 0.25, 0.05 * 0.25) << f << " Hz at " << sr;
            EXPECT_NEAR (stretched / held, 2.0, 0.1) << f << " Hz at " << sr;
        }
}

TEST (TunedComb, DampingShortensAnA4)
{
    // The loop gain is set for the nominal decay alone; at A4 the damping takes a little more
    // on every pass, so a held A4 rings for about 1 s instead of 2.2 s, and a released one
    // somewhat short of 0.25 s.
    for (double sr : kRates)
    {
        SCOPED_TRACE (sr);
        const double held = ringOutT60 (sr, 440.0f, true, 1.0f);
        const double released = ringOutT60 (sr, 440.0f, false, 1.0f);
        EXPECT_GT (held, 0.75);
        EXPECT_LT (held, 1.5);
        EXPECT_GT (released, 0.15);
        EXPECT_LT (released, 0.25);
    }
}

TEST (TunedComb, ResonanceGainNearUnity)
{
    // The input is scaled down as the loop gain rises, so a held string driven at its pitch
    // comes out at about the level it went in, low or high.
    constexpr double amplitude = 0.001;
    for (double sr : kRates)
        for (float f : {55.0f, 110.0f, 1760.0f, 3520.0f})
        {
            auto comb = makeString (sr, f);
            const auto out = runString (comb, sine (f, amplitude, 6.0, sr));
            const auto tail = slice (out, out.size() - (std::size_t) sr, (std::size_t) sr);
            EXPECT_NEAR (toDb (peak (tail) / amplitude), 0.0, 1.0) << f << " Hz at " << sr;
        }
}

TEST (TunedComb, RetuneFadesFarStepsAndGlidesNearOnes)
{
    struct Case
    {
        const char* name;
        double ratio;
        bool ringing;
        bool fades;
    };
    const Case cases[] = {
        {"fifth up, ringing", 1.5, true, true},
        {"2.5 % down, ringing", 1.0 / 1.025, true, true},
        {"1.5 % up, ringing", 1.015, true, false},
        {"fifth up, silent", 1.5, false, false},
    };

    for (double sr : kRates)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << sr);
            constexpr float from = 220.0f;
            const auto to = (float) (from * c.ratio);

            auto comb = makeString (sr, from);
            if (c.ringing)
                runString (comb, sine (from, 0.1, 0.5, sr));
            const double before = peak (runString (comb, silence (0.01, sr)));

            comb.setFrequency (to);
            const int fade = (int) std::floor (0.006 * sr);
            const auto after = runString (comb, silence (1.0, sr));

            if (c.fades)
            {
                // A linear fade to nothing over 6 ms, then an empty line.
                EXPECT_GT (peak (slice (after, 0, (std::size_t) fade / 2)), 0.3 * before);
                for (int i = 0; i < fade; ++i)
                    ASSERT_LE (std::abs (after[(size_t) i]), before * (fade - i) / fade + 1.0e-6) << i;
                EXPECT_EQ (peak (slice (after, (std::size_t) fade - 1, after.size())), 0.0);
                EXPECT_FALSE (comb.isRetuning());

                // Struck again, it sounds at the new pitch.
                const auto struck = runString (comb, impulse (2.0, sr));
                EXPECT_NEAR (cents (peakFrequency (struck, sr, 0.9 * to, 1.1 * to), to), 0.0, 1.0);
            }
            else if (c.ringing)
            {
                // No gap: the string rings on and glides to the new pitch within 100 ms.
                EXPECT_GT (peak (slice (after, 0, (std::size_t) fade)), 0.8 * before);
                const auto settled = slice (after, (std::size_t) (0.1 * sr), (std::size_t) sr);
                EXPECT_NEAR (cents (peakFrequency (settled, sr, 0.9 * to, 1.1 * to), to), 0.0, 1.0);
            }
            else
            {
                EXPECT_EQ (peak (after), 0.0);
                const auto struck = runString (comb, impulse (2.0, sr));
                EXPECT_NEAR (cents (peakFrequency (struck, sr, 0.9 * to, 1.1 * to), to), 0.0, 1.0);
            }
        }
}

TEST (TunedComb, ClearSilencesAndKeepsTheTuning)
{
    auto comb = makeString (48000.0, 330.0f);
    runString (comb, sine (330.0, 0.1, 0.3, 48000.0));
    ASSERT_TRUE (comb.isRinging());

    comb.clear();
    EXPECT_FALSE (comb.isRinging());
    EXPECT_EQ (peak (runString (comb, silence (0.2, 48000.0))), 0.0);

    const auto struck = runString (comb, impulse (1.0, 48000.0));
    EXPECT_NEAR (cents (peakFrequency (struck, 48000.0, 300.0, 360.0), 330.0), 0.0, 1.0);
}
