#include "StereoRig.h"
#include "dsp/Phaser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace stereotest;
using orvanth::Phaser;

namespace
{
/** A prepared phaser whose smoothed values already sit at the targets. */
Phaser makePhaser (double sampleRate, float amount, float rateHz, float feedback)
{
    Phaser p;
    auto setTargets = [&]
    {
        p.amountTarget = amount;
        p.rateTarget = rateHz;
        p.feedbackTarget = feedback;
    };
    setTargets();
    p.prepare (sampleRate); // the smoothed values jump to the targets set before
    setTargets();
    return p;
}
} // namespace

TEST (Phaser, NotchesSweepAtTheSetRateWithTheRightAQuarterCycleAhead)
{
    // A steady tone at amount 0.5 (dry plus all-pass, so a notch cancels it fully): its
    // level follows the notches sweeping past, once per LFO cycle on each side.
    struct Case
    {
        double sampleRate;
        float rateHz;
    };
    const Case cases[] = {{44100.0, 0.2f}, {48000.0, 1.0f}, {48000.0, 3.0f}, {96000.0, 0.7f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, rate " << c.rateHz);
        const std::size_t window = 192; // four periods of the tone
        const double probe = c.sampleRate / 48.0;
        const double envelopeRate = c.sampleRate / (double) window;
        const double period = envelopeRate / c.rateHz; // in envelope samples

        auto phaser = makePhaser (c.sampleRate, 0.5f, c.rateHz, 0.0f);
        const auto length = (std::size_t) ((4.0 / c.rateHz + 0.1) * c.sampleRate);
        const auto out = runMono (phaser, sine (probe, c.sampleRate, length, 0.5));
        const auto skip = (std::size_t) (0.1 * envelopeRate);
        const auto left = orvtest::slice (envelope (out.left, window), skip, length);
        const auto right = orvtest::slice (envelope (out.right, window), skip, length);

        // A notch passes right through the tone.
        for (const auto* env : {&left, &right})
        {
            const double lo = *std::min_element (env->begin(), env->end());
            const double hi = *std::max_element (env->begin(), env->end());
            EXPECT_LT (orvtest::toDb (lo / hi), -20.0);
        }

        // The level pattern repeats once per LFO cycle...
        const auto cycle = bestLag (left, left, (std::size_t) (0.6 * period), (std::size_t) (1.4 * period));
        EXPECT_NEAR ((double) cycle, period, 0.02 * period);

        // ... and the right side's pattern is the left's a quarter cycle later in the LFO,
        // so the left catches up with it a quarter of a period after.
        const auto offset = bestLag (left, right, 0, (std::size_t) period);
        EXPECT_NEAR ((double) offset, 0.25 * period, 0.02 * period);
    }
}

TEST (Phaser, LargestFeedbackAtFullAmountStaysBoundedOnFullScaleNoise)
{
    // Low rates included: there the top corner's sweep (to 6.8 kHz) would pass Nyquist.
    struct Case
    {
        double sampleRate;
        float rateHz;
    };
    const Case cases[] = {{8000.0, 5.0f},   {11025.0, 0.05f}, {22050.0, 5.0f},
                          {44100.0, 0.05f}, {48000.0, 5.0f},  {96000.0, 5.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, rate " << c.rateHz);
        auto phaser = makePhaser (c.sampleRate, 1.0f, c.rateHz, 0.9f);
        // Two whole sweeps, and at least four seconds: every notch position is passed twice.
        const double windowSeconds = std::max (2.0, 1.0 / c.rateHz);
        const auto window = (std::size_t) (windowSeconds * c.sampleRate);
        const auto length = 2 * window;
        const auto out = run (phaser, noise (length, 5), noise (length, 6));

        for (const auto* side : {&out.left, &out.right})
        {
            ASSERT_TRUE (orvtest::allFinite (*side));
            EXPECT_LT (orvtest::peak (*side), 15.0);
            // No growth: the second sweep is no louder than the first.
            const double first = orvtest::rms (orvtest::slice (*side, 0, window));
            const double last = orvtest::rms (orvtest::slice (*side, window, window));
            EXPECT_LT (last, 1.5 * first);
        }
    }
}

TEST (Phaser, AmountZeroIsBitExactOnceSettled)
{
    for (double sr : {44100.0, 96000.0})
    {
        SCOPED_TRACE (sr);
        // Fresh at amount 0: untouched from the first sample.
        auto idle = makePhaser (sr, 0.0f, 1.0f, 0.55f);
        const auto x = noise (4096, 3), y = noise (4096, 4);
        const auto same = run (idle, x, y);
        EXPECT_EQ (same.left, x);
        EXPECT_EQ (same.right, y);

        // Running at full amount, then faded out: it glides down, then passes the signal
        // bit for bit and moves no state.
        auto phaser = makePhaser (sr, 1.0f, 1.0f, 0.55f);
        run (phaser, noise (10000, 7), noise (10000, 8));
        phaser.amountTarget = 0.0f;
        const auto fading = run (phaser, x, y);
        EXPECT_NE (fading.left, x);

        const auto settle = noise (20000, 9);
        run (phaser, settle, settle);
        ASSERT_TRUE (phaser.isBypassed());
        const float phase = phaser.getLfoPhase();
        const auto settled = run (phaser, x, y);
        EXPECT_EQ (settled.left, x);
        EXPECT_EQ (settled.right, y);
        EXPECT_EQ (phaser.getLfoPhase(), phase);
    }
}

TEST (Phaser, PreparationLeavesTheLegacySweep)
{
    Phaser p = makePhaser (48000.0, 1.0f, 3.0f, 0.9f);
    run (p, noise (5000, 1), noise (5000, 2));

    p.prepare (44100.0);
    EXPECT_EQ (p.amountTarget, 0.0f);
    EXPECT_NEAR (p.rateTarget, 0.347f, 1.0e-6f);
    EXPECT_EQ (p.feedbackTarget, 0.55f);
    // The smoothed values start where the targets stood and glide from there.
    EXPECT_EQ (p.getSmoothedRate(), 3.0f);
    EXPECT_EQ (p.getSmoothedFeedback(), 0.9f);
}
