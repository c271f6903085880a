/*
 * Checks the glow animation's pure functions: the target level, the step time, the base intensity,
 * and the per-string step that updates envelope, phase and intensity arrays in place. The Strings
 * helper holds those three arrays and feeds every string the same level through one step. Fixed
 * per-string rates make strings with equal input differ.
 */
#include "ui/GlowAnimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace glow = orvanth::ui::glow;

namespace
{
// The rate by which each string's phase advances: rate x 2 pi x dt per step, as the wrap test
// computes.
constexpr glow::Strings kRates{7.0f, 10.65f, 8.46f, 12.11f, 9.92f, 7.73f, 11.38f, 9.19f};

struct Strings
{
    glow::Strings env{}, phase{}, intensity{};

    // base and time default to 0 for checks that only look at the envelope and the phase.
    void step (float level, float dt, float base = 0.0f, float time = 0.0f)
    {
        glow::Strings levels;
        // Every string gets the same level, so differences between strings come only from kRates
        // and the state arrays.
        levels.fill (level);
        glow::step (levels, dt, base, time, kRates, env, phase, intensity);
    }
};
} // namespace

TEST (GlowAnimation, TargetIsTheRootOfTheLevelClampedToFour)
{
    const struct
    {
        float level, target;
    } cases[] = {{9.0f, 2.0f}, {4.0f, 2.0f}, {1.0f, 1.0f}, {0.25f, 0.5f}, {0.0f, 0.0f}, {-1.0f, 0.0f}};

    // The square root of the level clamped to 0..4: 9 gives 2, 0.25 gives 0.5 and -1 gives 0.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (glow::target (c.level), c.target) << c.level;
}

TEST (GlowAnimation, StepTimeIsATickBeforeTheFirstStepAndClampedAfter)
{
    const struct
    {
        double now, last;
        float dt;
    } cases[] = {
        {50.0, 0.0, 1.0f / 30.0f},                                                 // no step yet
        {50.033, 50.0, 0.033f},    {50.066, 50.0, 0.066f}, {50.001, 50.0, 0.005f}, // a burst of ticks
        {49.0, 50.0, 0.005f},                                                      // a clock that went back
        {55.0, 50.0, 0.2f},                                                        // a pause of seconds
    };

    // The first step (last of 0) takes one 30 Hz tick; later gaps are clamped to 0.005..0.2 s, so
    // a clock that went back gives 0.005.
    for (const auto& c : cases)
        EXPECT_NEAR (glow::stepSeconds (c.now, c.last), c.dt, 1e-6f) << c.now << " after " << c.last;

    // The exact float nearest 1/30, compared bit for bit.
    EXPECT_EQ (glow::stepSeconds (1.0, 0.0), 0.033333335f);
}

TEST (GlowAnimation, BaseFollowsTheOrvanthKnob)
{
    // Linear from 0.012 to 0.047: 0.012 + 0.83 x 0.035 = 0.04105.
    EXPECT_FLOAT_EQ (glow::base (0.0f), 0.012f);
    EXPECT_FLOAT_EQ (glow::base (0.83f), 0.04105f);
    EXPECT_FLOAT_EQ (glow::base (1.0f), 0.047f);
}

TEST (GlowAnimation, EnvelopeRisesQuicklyAndFallsSlowly)
{
    const auto dt = 1.0f / 30.0f;
    const struct
    {
        float from, level, after;
    } cases[] = {
        {0.0f, 1.0f, 1.0f - std::exp (-dt / 0.035f)}, // about 0.614
        {1.0f, 0.0f, std::exp (-dt / 0.4f)},          // about 0.920
        {0.0f, 9.0f, 2.0f * (1.0f - std::exp (-dt / 0.035f))},
        {0.5f, 0.25f, 0.5f},
    };

    // The envelope moves toward target(level) with a 0.035 s rise and a 0.4 s fall; level 9 aims
    // at 2, and level 0.25 aims at 0.5, the value it already has, so it stays.
    for (const auto& c : cases)
    {
        Strings s;
        s.env.fill (c.from);
        s.step (c.level, dt);
        for (auto e : s.env)
            EXPECT_NEAR (e, c.after, 1e-6f) << c.from << " towards level " << c.level;
    }

    Strings up;
    up.step (1.0f, dt);
    // The same rise as the first case, checked against its rounded figure.
    EXPECT_NEAR (up.env[0], 0.614f, 0.001f);
}

TEST (GlowAnimation, PhaseAdvancesAtItsRateAndWrapsOnceAbove1000)
{
    Strings s;
    s.phase.fill (999.9f);
    // 999.9 + 7 x 2 pi x 0.01 is about 1000.34, past 1000, so 1000 is subtracted once.
    s.step (0.0f, 0.01f);

    for (size_t i = 0; i < glow::kNumStrings; ++i)
    {
        const auto advanced = 999.9f + kRates[i] * (6.2831855f * 0.01f);
        EXPECT_NEAR (s.phase[i], advanced - 1000.0f, 1e-3f) << i;
    }
}

TEST (GlowAnimation, IntensityBreathesSlowlyAndWobblesAroundTheEnvelopeClampedToTwo)
{
    constexpr float kTick = 1.0f / 30.0f;
    const auto base = glow::base (1.0f);

    // Silent strings only breathe: between a fifth of the base and the full base, once every
    // eleven seconds or so, each string at its own point of the breath.
    {
        Strings quiet;
        std::array<std::vector<float>, glow::kNumStrings> traces;
        // 24 seconds of 30 Hz ticks, enough for two breaths of about 11.4 s each.
        for (int tick = 0; tick < 30 * 24; ++tick)
        {
            quiet.step (0.0f, kTick, base, (float) tick * kTick);
            for (size_t i = 0; i < glow::kNumStrings; ++i)
                traces[i].push_back (quiet.intensity[i]);
            // Strings 0 and 1 never coincide on any tick.
            EXPECT_NE (quiet.intensity[0], quiet.intensity[1]);
        }
        for (size_t i = 0; i < glow::kNumStrings; ++i)
        {
            SCOPED_TRACE (i);
            const auto [lo, hi] = std::minmax_element (traces[i].begin(), traces[i].end());
            EXPECT_NEAR (*lo, 0.2f * base, 0.01f * base);
            EXPECT_NEAR (*hi, base, 0.01f * base);

            // Crossings of the middle, half a breath apart.
            std::vector<float> crossings;
            for (size_t t = 1; t < traces[i].size(); ++t)
                if ((traces[i][t - 1] < 0.6f * base) != (traces[i][t] < 0.6f * base))
                    crossings.push_back ((float) t * kTick);
            ASSERT_GE (crossings.size(), 3u);
            // Crossings 0 and 2 lie a full breath apart.
            EXPECT_NEAR (crossings[2] - crossings[0], 11.42f, 0.1f);
        }
    }

    // A settled full envelope shimmers a little around 0.72 of its value, never above 2.
    {
        Strings full;
        // The envelope already sits at level 4's target of 2, so only the shimmer and the
        // breathing vary.
        full.env.fill (2.0f);
        float lo = 2.0f, hi = 0.0f;
        double sum = 0.0;
        const int ticks = 30 * 12;
        for (int tick = 0; tick < ticks; ++tick)
        {
            full.step (4.0f, kTick, base, (float) tick * kTick);
            lo = std::min (lo, full.intensity[3]);
            hi = std::max (hi, full.intensity[3]);
            sum += full.intensity[3];
        }
        // The mean is 0.72 x the envelope plus the breathing's mean, 0.6 x base, the midpoint of
        // its 0.2 to 1 range.
        EXPECT_NEAR (sum / ticks, 0.72 * 2.0 + 0.6 * base, 0.05);
        EXPECT_GT (hi - lo, 0.1f) << "it wobbles";
        EXPECT_LT (hi - lo, 0.5f) << "but only a little";
        EXPECT_LE (hi, 2.0f);
    }

    // An envelope driven far above its range by its caller still reads at most 2.
    Strings over;
    over.env.fill (10.0f);
    // Even with the envelope at 10, every string reads exactly 2.
    over.step (4.0f, 0.005f, base, 3.0f);
    for (auto v : over.intensity)
        EXPECT_EQ (v, 2.0f);
}
