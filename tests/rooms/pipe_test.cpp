#include "rooms/Pipe.h"
#include "RoomsTestHelpers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Morrowhall;

namespace
{
Pipe makePipe (double rate, float length, float diameter)
{
    Pipe p;
    p.length = length;
    p.diameter = diameter;
    p.prepare (rate);
    return p;
}

std::size_t peakIndex (const orvtest::Signal& y)
{
    const auto it =
        std::max_element (y.begin(), y.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return (std::size_t) (it - y.begin());
}
} // namespace

TEST (Pipe, DelayIsTheTravelTimeOfSound)
{
    // Lengths of a whole number of samples, and 5 m at 44.1 kHz (642.86 samples).
    struct Case
    {
        double rate;
        float length;
    };
    for (const auto& c : {Case{44100.0, 343.0f * 441.0f / 44100.0f}, Case{48000.0, 343.0f * 1000.0f / 48000.0f},
                          Case{96000.0, 343.0f * 10000.0f / 96000.0f}, Case{44100.0, 5.0f}})
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.length << " m");
        auto pipe = makePipe (c.rate, c.length, 0.1f);
        const double delay = c.rate * c.length / 343.0;
        EXPECT_NEAR (pipe.getDelayLine().getCurrentDelay(), delay, 1.0e-3);

        orvtest::Signal x ((std::size_t) delay + 200, 0.0f);
        x[0] = 1.0f;
        // The read comes before the write: the impulse peaks one sample after the rounded delay.
        EXPECT_EQ (peakIndex (roomstest::run (pipe, x)), (std::size_t) std::lround (delay) + 1);
    }
}

TEST (Pipe, ResonatesAtTheHalfWaveFrequency)
{
    constexpr double rate = 44100.0;
    for (float length : {5.0f, 1.0f, 0.5f})
    {
        SCOPED_TRACE (length);
        auto pipe = makePipe (rate, length, 1.0f); // a wide pipe keeps the low-pass out of the way
        const double f0 = 343.0 / (2.0 * length);
        // 0.3 * 2.25 + 0.7 at the peak; the peak is 2.25 with zero phase.
        EXPECT_NEAR (roomstest::steadyGain (pipe, f0, rate, 1.0), 1.375, 0.02);
        pipe.clear();
        EXPECT_NEAR (roomstest::steadyGain (pipe, 8.0 * f0, rate, 1.0), 1.0, 0.05);
    }
}

TEST (Pipe, VeryLongPipeResonatesAtTwentyHertz)
{
    constexpr double rate = 44100.0;
    auto pipe = makePipe (rate, 600.0f, 1.0f); // half-wave frequency 0.29 Hz
    EXPECT_NEAR (roomstest::steadyGain (pipe, 20.0, rate, 2.5), 1.375, 0.03);
}

TEST (Pipe, LowpassCornerIsHeldBelowNyquist)
{
    const auto x = roomstest::noise (4000);
    auto respond = [&x] (double rate, float diameter)
    {
        auto pipe = makePipe (rate, 2.0f, diameter);
        return roomstest::run (pipe, x);
    };
    // At 22.05 kHz both corners (12.8 kHz and 38 kHz) are held at 0.45 * rate: the same pipe.
    EXPECT_EQ (respond (22050.0, 0.6f), respond (22050.0, 2.0f));
    EXPECT_NE (respond (44100.0, 0.6f), respond (44100.0, 0.2f));
}

TEST (Pipe, LengthBeyondTheRingIsHeldAtItsEnd)
{
    auto pipe = makePipe (44100.0, 1000.0f, 0.1f);
    EXPECT_EQ (pipe.getDelayLine().getTargetDelay(), 88200.0f);
}

TEST (Pipe, ClearSilencesAndProcessDoesNotAllocate)
{
    auto pipe = makePipe (48000.0, 3.0f, 0.3f);
    const auto x = roomstest::noise (20000);
    orvtest::Signal y;
    y.reserve (x.size());
    {
        orvtest::AllocationScope scope;
        for (auto v : x)
            y.push_back (pipe.process (v));
        EXPECT_EQ (scope.count(), 0u);
    }
    EXPECT_TRUE (orvtest::allFinite (y));
    EXPECT_GT (orvtest::rms (y), 0.1);

    pipe.clear();
    EXPECT_EQ (orvtest::peak (roomstest::run (pipe, orvtest::Signal (2000, 0.0f))), 0.0);
}

TEST (Pipe, NonsenseDimensionsKeepTheirKnownGains)
{
    // Lengths of 0, below 0, tiny and far beyond the ring put the half-wave resonance at one of
    // its limits (20 Hz or 0.45 of the rate) and the delay at an end of the ring; far from
    // either, a 1 kHz tone passes a wide pipe at unity gain.
    constexpr double rate = 44100.0;
    for (float length : {0.0f, -3.0f, 1.0e-4f, 1.0e9f})
    {
        SCOPED_TRACE (testing::Message() << length << " m");
        auto pipe = makePipe (rate, length, 100.0f);
        EXPECT_NEAR (roomstest::steadyGain (pipe, 1000.0, rate, 2.5), 1.0, 0.03);
    }

    // A diameter below 0 closes the low-pass (its corner held at 0 Hz): nothing passes. A
    // diameter of 0 leaves the 2 kHz corner, the same filter as in a pipe of sane length.
    for (float length : {0.0f, -3.0f, 5.0f, 1.0e9f})
    {
        SCOPED_TRACE (testing::Message() << length << " m");
        auto closed = makePipe (rate, length, -5.0f);
        EXPECT_EQ (orvtest::peak (roomstest::run (closed, roomstest::noise (5000))), 0.0);
    }
    auto sane = makePipe (rate, 5.0f, 0.0f);
    const double saneGain = roomstest::steadyGain (sane, 5000.0, rate, 2.5);
    EXPECT_LT (saneGain, 0.6);
    for (float length : {0.5f, 1.0e9f})
    {
        SCOPED_TRACE (testing::Message() << length << " m");
        auto narrow = makePipe (rate, length, 0.0f);
        EXPECT_NEAR (roomstest::steadyGain (narrow, 5000.0, rate, 2.5), saneGain, 0.02 * saneGain);
    }
}
