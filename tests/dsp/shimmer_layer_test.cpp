#include "StereoRig.h"
#include "dsp/ShimmerLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace stereotest;
using orvanth::ShimmerLayer;

namespace
{
std::unique_ptr<ShimmerLayer> makeShimmer (double sampleRate, float amount, bool legacy)
{
    auto s = std::make_unique<ShimmerLayer>();
    s->prepare (sampleRate);
    s->setAmount (amount);
    s->setLegacyMode (legacy);
    return s;
}

/** Steady output of a tone through the layer: 0.3 s to settle, then one second. */
Signal steadyTone (ShimmerLayer& layer, double frequency, double sampleRate, double amplitude)
{
    const auto settle = (std::size_t) (0.3 * sampleRate);
    const auto tone = sine (frequency, sampleRate, settle + (std::size_t) sampleRate, amplitude);
    return orvtest::slice (runMono (layer, tone).left, settle, (std::size_t) sampleRate);
}
} // namespace

TEST (ShimmerLayer, AddsTheOctaveAboveAtSevenTenthsOfTheAmount)
{
    const double amplitude = 0.5;
    for (bool legacy : {false, true})
        for (double sr : {44100.0, 48000.0})
            for (float amount : {0.25f, 0.5f, 1.0f})
            {
                SCOPED_TRACE (testing::Message() << (legacy ? "legacy " : "modern ") << sr << " amount " << amount);
                auto layer = makeShimmer (sr, amount, legacy);
                const auto out = steadyTone (*layer, 1000.0, sr, amplitude);

                EXPECT_NEAR (orvtest::goertzelAmplitude (out, 1000.0, sr), amplitude, 0.01 * amplitude);
                const double octave = orvtest::goertzelAmplitude (out, 2000.0, sr);
                EXPECT_NEAR (octave / amplitude, 0.7 * amount, 0.03 * 0.7 * amount);
            }
}

TEST (ShimmerLayer, ModernLowPassKeepsTheImageOfAHighToneFarWeakerThanLegacy)
{
    // Shifted up an octave, 15 kHz folds back below Nyquist (to 14.1 kHz at 44.1 kHz, to
    // 18 kHz at 48 kHz); the modern low-pass in front of the shifter removes most of it.
    for (double sr : {44100.0, 48000.0})
    {
        SCOPED_TRACE (sr);
        const double image = sr - 30000.0;
        auto modern = makeShimmer (sr, 1.0f, false);
        auto legacy = makeShimmer (sr, 1.0f, true);
        const double modernImage = orvtest::goertzelAmplitude (steadyTone (*modern, 15000.0, sr, 0.5), image, sr);
        const double legacyImage = orvtest::goertzelAmplitude (steadyTone (*legacy, 15000.0, sr, 0.5), image, sr);
        EXPECT_GT (legacyImage, 0.1);
        EXPECT_LT (orvtest::toDb (modernImage / legacyImage), -35.0);
    }
}

TEST (ShimmerLayer, AmountZeroIsBitExactAndAmountsClamp)
{
    for (bool legacy : {false, true})
    {
        SCOPED_TRACE (legacy);
        for (float amount : {0.0f, -0.3f})
        {
            auto layer = makeShimmer (48000.0, amount, legacy);
            EXPECT_EQ (layer->getAmount(), 0.0f);
            const auto x = noise (6000, 1), y = noise (6000, 2);
            const auto out = run (*layer, x, y);
            EXPECT_EQ (out.left, x);
            EXPECT_EQ (out.right, y);
        }

        auto over = makeShimmer (48000.0, 1.7f, legacy);
        auto full = makeShimmer (48000.0, 1.0f, legacy);
        const auto x = noise (6000, 3);
        EXPECT_EQ (runMono (*over, x).left, runMono (*full, x).left);
    }
}

TEST (ShimmerLayer, MonoInGivesAMonoShimmer)
{
    for (bool legacy : {false, true})
    {
        SCOPED_TRACE (legacy);
        auto layer = makeShimmer (44100.0, 1.0f, legacy);
        const auto out = runMono (*layer, noise (20000, 4));
        EXPECT_EQ (out.left, out.right);
    }
}

TEST (ShimmerLayer, ARestartAfterAPauseJoinsTheRunningSignalWithoutAStep)
{
    // The processor leaves the layer out while its amount is at or below its threshold,
    // and the tone runs on past it. Resumed as it was, the shifters' rings still hold the
    // tone of before the pause, and a read head crossing from that into the new audio
    // jumps; restarted, the heads read from silence into a faded-in tone.
    for (double sr : {44100.0, 96000.0})
        for (bool restart : {true, false})
        {
            SCOPED_TRACE (testing::Message() << sr << (restart ? " restarted" : " resumed as it was"));
            auto layer = makeShimmer (sr, 0.5f, false);
            auto out = sine (310.0, sr, (std::size_t) sr, 0.5); // the pause is not a whole number of cycles
            const auto pause = (std::size_t) (0.3 * sr), resume = (std::size_t) (0.55 * sr);
            for (std::size_t n = 0; n < out.size(); ++n)
            {
                if (n == resume && restart)
                    layer->restart();
                if (n < pause || n >= resume)
                {
                    float right = out[n];
                    layer->process (out[n], right);
                }
            }

            const double steady = orvtest::largestJump (out, (std::size_t) (0.1 * sr), pause);
            const double joined = orvtest::largestJump (out, resume, resume + (std::size_t) (0.2 * sr));
            if (restart)
                EXPECT_LE (orvtest::toDb (joined / steady), 0.5);
            else
                EXPECT_GT (orvtest::toDb (joined / steady), 6.0) << "the fault a restart removes";
        }
}
