/*
 * Tests for the shifter: its ring and window sizes at each rate, where sine energy lands after a
 * shift, the exact pass-through near a ratio of 1, the glide of the ratio, silence after clearing,
 * no allocation while processing, and a steady level at any ratio. Every test builds its shifter
 * through makeShifter, so it starts at the requested ratio.
 */
#include "rooms/ShimmerPitchShifter.h"
#include "RoomsTestHelpers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Morrowhall;

namespace
{
ShimmerPitchShifter makeShifter (double rate, float ratio)
{
    ShimmerPitchShifter s;
    s.setTargetRatio (ratio);
    s.prepare (rate); // clears, so the ratio starts at its target
    return s;
}
} // namespace

TEST (ShimmerPitchShifter, SizesFollowTheRate)
{
    struct Case
    {
        double rate;
        int ring, window;
    };
    // The expected sizes are 0.2 s of samples plus one for the ring and 0.06 s for the window: 0.2
    // * 44100 + 1 = 8821 and 0.06 * 44100 = 2646.
    for (const auto& c : {Case{44100.0, 8821, 2646}, Case{48000.0, 9601, 2880}})
    {
        auto s = makeShifter (c.rate, 2.0f);
        EXPECT_EQ (s.getBufferSize(), c.ring);
        EXPECT_EQ (s.getWindowSize(), c.window);
    }
}

TEST (ShimmerPitchShifter, SinesMoveToTheShiftedFrequency)
{
    constexpr double rate = 44100.0;
    constexpr double halfBand = 50.0;
    // The first 0.3 s is skipped so that start-up does not count against the band energies; one
    // second is then measured.
    const auto settle = (std::size_t) (0.3 * rate);
    const auto window = (std::size_t) rate;

    for (double input : {220.0, 1000.0, 3000.0})
        for (float ratio : {2.0f, 0.5f})
        {
            SCOPED_TRACE (testing::Message() << input << " Hz x " << ratio);
            auto shifter = makeShifter (rate, ratio);
            const auto y = orvtest::slice (
                roomstest::run (shifter, roomstest::sine (input, rate, settle + window, 0.5)), settle, window);
            ASSERT_TRUE (orvtest::allFinite (y));

            const double target = input * ratio;
            const double total = orvtest::bandEnergy (y, 0.0, rate / 2.0, rate);
            const double atTarget = orvtest::bandEnergy (y, target - halfBand, target + halfBand, rate);
            const double atInput = orvtest::bandEnergy (y, input - halfBand, input + halfBand, rate);
            // At least 95% of the energy must lie within 50 Hz of the target, e.g. 450 to 550 Hz
            // for 1000 Hz at 0.5, and what is left at the input frequency must be at least 40 dB
            // below it.
            EXPECT_GE (atTarget / total, 0.95);
            EXPECT_LE (10.0 * std::log10 (atInput / atTarget), -40.0);
        }
}

// Ratios within 0.004 of 1 must give the input unchanged, while 1.006 must change it.
TEST (ShimmerPitchShifter, RatioNearOnePassesTheInputBitExact)
{
    const auto x = roomstest::noise (10000);
    for (float ratio : {1.0f, 1.004f, 0.996f})
    {
        SCOPED_TRACE (ratio);
        auto s = makeShifter (48000.0, ratio);
        EXPECT_EQ (roomstest::run (s, x), x);
    }
    auto shifting = makeShifter (48000.0, 1.006f);
    EXPECT_NE (roomstest::run (shifting, x), x);
}

TEST (ShimmerPitchShifter, RatioGlidesWithAFiveMillisecondTimeConstant)
{
    constexpr double rate = 48000.0;
    auto s = makeShifter (rate, 2.0f);
    s.setTargetRatio (0.5f);
    roomstest::run (s, orvtest::Signal ((std::size_t) (0.005 * rate), 0.0f));
    // 0.005 s is 240 samples at 48 kHz, one time constant, so the ratio has covered 1 - 1/e of the
    // 1.5 drop: about 1.052.
    EXPECT_NEAR (s.getRatio(), 0.5f + 1.5f * std::exp (-1.0f), 0.01f);

    // Clearing snaps the ratio to its target instead of letting it glide on.
    s.clear();
    EXPECT_EQ (s.getRatio(), 0.5f);
}

TEST (ShimmerPitchShifter, ClearSilencesAndProcessDoesNotAllocate)
{
    auto s = makeShifter (44100.0, 2.0f);
    const auto x = roomstest::noise (20000);
    orvtest::Signal y;
    // Reserved beforehand so that push_back inside the scope allocates nothing and only the
    // shifter is counted.
    y.reserve (x.size());
    {
        orvtest::AllocationScope scope;
        for (auto v : x)
            y.push_back (s.process (v));
        EXPECT_EQ (scope.count(), 0u);
    }
    EXPECT_TRUE (orvtest::allFinite (y));

    s.clear();
    EXPECT_EQ (orvtest::peak (roomstest::run (s, orvtest::Signal (10000, 0.0f))), 0.0);
}

TEST (ShimmerPitchShifter, ExtremeRatiosStillPassASteadyLevelAtUnityGain)
{
    // The two heads' weights always sum to 1, so once the ring is full of a steady level, both
    // heads read it and it comes out unchanged whatever the ratio; a non-finite request is
    // ignored and the shifter keeps its previous ratio (2).
    for (float ratio : {0.0f, -3.0f, 50.0f, 1.0e30f, std::nanf (""), 2.0f})
    {
        SCOPED_TRACE (ratio);
        auto s = makeShifter (44100.0, ratio);
        const auto y = roomstest::run (s, orvtest::Signal (20000, 0.25f));
        ASSERT_TRUE (orvtest::allFinite (y));
        for (std::size_t n = (std::size_t) s.getBufferSize(); n < y.size(); ++n)
            ASSERT_NEAR (y[n], 0.25f, 1.0e-6f) << "sample " << n;
    }
}
