#include "rooms/DelayLine.h"
#include "RoomsTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Morrowhall;

namespace
{
orvtest::Signal impulse (std::size_t length)
{
    orvtest::Signal x (length, 0.0f);
    x[0] = 1.0f;
    return x;
}
} // namespace

TEST (DelayLine, PrepareSizesTheRing)
{
    DelayLine line;
    line.prepare (44100.0, 2.0f);
    EXPECT_EQ (line.getSize(), 88201u);
    EXPECT_EQ (line.getCurrentDelay(), 0.0f);
    line.prepare (48000.0, 0.1f);
    EXPECT_EQ (line.getSize(), 4801u);
}

TEST (DelayLine, IntegerDelayDeliversTheImpulseOneSampleLater)
{
    struct Case
    {
        float maxSeconds;
        float delay;
    };
    // The last case uses the whole ring: 4411 slots, delay 4410.
    for (const auto& c :
         {Case{1.0f, 0.0f}, Case{1.0f, 2.0f}, Case{1.0f, 7.0f}, Case{1.0f, 1000.0f}, Case{0.1f, 4410.0f}})
    {
        SCOPED_TRACE (c.delay);
        DelayLine line;
        line.prepare (44100.0, c.maxSeconds);
        line.setDelay (c.delay);
        ASSERT_EQ (line.getCurrentDelay(), c.delay);

        const auto d = (std::size_t) c.delay;
        const auto y = roomstest::run (line, impulse (d + 10));
        for (std::size_t n = 0; n < y.size(); ++n)
            ASSERT_NEAR (y[n], n == d + 1 ? 1.0f : 0.0f, 1.0e-6f) << "sample " << n;
    }
}

TEST (DelayLine, FractionalDelayCentresTheImpulseBetweenSamples)
{
    DelayLine line;
    line.prepare (44100.0, 1.0f);
    line.setDelay (10.5f);
    const auto y = roomstest::run (line, impulse (32));

    // Catmull-Rom at half a sample: -1/16, 9/16, 9/16, -1/16 around 11.5.
    EXPECT_NEAR (y[10], -0.0625f, 1.0e-6f);
    EXPECT_NEAR (y[11], 0.5625f, 1.0e-6f);
    EXPECT_NEAR (y[12], 0.5625f, 1.0e-6f);
    EXPECT_NEAR (y[13], -0.0625f, 1.0e-6f);
    double sum = 0.0;
    for (auto v : y)
        sum += v;
    EXPECT_NEAR (sum, 1.0, 1.0e-6);
}

TEST (DelayLine, ReadsAcrossTheRingEndMatchALongRing)
{
    // A ring of 11 slots wraps every 11 samples; a ring of 44101 does not wrap in this run. The
    // same fractional delays must give the same samples, so every neighbour read wraps correctly.
    // (Below one sample the cubic's newest neighbour is the slot about to be written, which holds
    // the oldest sample of the ring, so those delays are left out.)
    const auto x = roomstest::noise (400);
    for (float delay : {1.25f, 1.5f, 3.75f, 7.5f, 8.0f, 8.9f})
    {
        SCOPED_TRACE (delay);
        DelayLine shortRing, longRing;
        shortRing.prepare (1000.0, 0.0105f);
        longRing.prepare (44100.0, 1.0f);
        ASSERT_EQ (shortRing.getSize(), 11u);
        for (auto* line : {&shortRing, &longRing})
        {
            line->setDelay (2.0f); // snap past the glide from zero, then glide to the delay
            line->setDelay (delay);
            for (int n = 0; n < 30000; ++n)
                line->process (0.0f);
            line->clear();
        }
        ASSERT_NEAR (shortRing.getCurrentDelay(), delay, 1.0e-3f); // the glide stalls within float steps
        ASSERT_EQ (shortRing.getCurrentDelay(), longRing.getCurrentDelay());

        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_EQ (shortRing.process (x[n]), longRing.process (x[n])) << "sample " << n;
    }
}

TEST (DelayLine, DelayGlidesByATenthOfAPercentPerSample)
{
    DelayLine line;
    line.prepare (44100.0, 2.0f);
    line.setDelay (100.0f);
    EXPECT_EQ (line.getCurrentDelay(), 100.0f); // a line without a delay jumps
    line.setDelay (200.0f);
    EXPECT_EQ (line.getCurrentDelay(), 100.0f);

    line.process (0.0f);
    EXPECT_NEAR (line.getCurrentDelay(), 100.1f, 1.0e-4f);
    for (int n = 1; n < 1000; ++n)
        line.process (0.0f);
    EXPECT_NEAR (line.getCurrentDelay(), 200.0f - 100.0f * std::pow (0.999f, 1000.0f), 0.01f);
}

TEST (DelayLine, DelayIsClampedToTheRing)
{
    DelayLine line;
    line.prepare (44100.0, 2.0f);
    line.setDelay (-5.0f);
    EXPECT_EQ (line.getTargetDelay(), 0.0f);
    line.setDelay (1.0e9f);
    EXPECT_EQ (line.getTargetDelay(), 88200.0f);
    line.setDelay (std::nanf (""));
    EXPECT_TRUE (std::isfinite (line.getTargetDelay()));
}

TEST (DelayLine, ClearSilencesTheRing)
{
    DelayLine line;
    line.prepare (44100.0, 0.1f);
    line.setDelay (100.0f);
    roomstest::run (line, roomstest::noise (500));
    line.clear();
    EXPECT_EQ (line.getWriteIndex(), 0u);
    EXPECT_EQ (orvtest::peak (roomstest::run (line, orvtest::Signal (5000, 0.0f))), 0.0);
}

TEST (DelayLine, ReadsMatchAPlainModularRing)
{
    // The line keeps copies around its ring so that a read needs no wrapping; every read must
    // still equal the cubic through the four ring slots found by plain modular indexing, for
    // rings down to one slot and for every delay from 0 to the longest.
    const auto x = roomstest::noise (64, 7);
    for (const std::size_t slots : {1u, 2u, 3u, 4u, 11u})
    {
        DelayLine line;
        line.prepare (1000.0, (static_cast<float> (slots) - 0.5f) / 1000.0f);
        ASSERT_EQ (line.getSize(), slots);

        std::vector<float> ring (slots, 0.0f);
        std::size_t write = 0;
        const auto n = static_cast<std::ptrdiff_t> (slots);
        const auto at = [&] (std::ptrdiff_t i) { return ring[static_cast<std::size_t> (((i % n) + n) % n)]; };

        for (std::size_t t = 0; t < x.size(); ++t)
        {
            for (int step = 0; step <= 4 * (static_cast<int> (slots) - 1); ++step)
            {
                const float delay = 0.25f * static_cast<float> (step) + (step % 3 == 1 ? 0.1f : 0.0f);
                if (delay > static_cast<float> (slots - 1))
                    continue;
                const auto whole = static_cast<std::ptrdiff_t> (delay);
                const float frac = delay - static_cast<float> (whole);
                const auto i = static_cast<std::ptrdiff_t> (write) - 1 - whole - (frac > 0.0f ? 1 : 0);
                const float f = frac > 0.0f ? 1.0f - frac : 0.0f;
                const float expected =
                    DelayLine::cubic (f, at (i - 1), at (i), at (i + 1), at (i + 2), 0.5f, 1.5f, 2.0f, 2.5f);
                ASSERT_EQ (line.read (delay), expected) << slots << " slots, delay " << delay << ", sample " << t;
            }
            line.write (x[t]);
            ring[write] = x[t];
            write = (write + 1) % slots;
        }
    }
}
