#include "rooms/AbsorptionFilterBank.h"
#include "RoomsTestHelpers.h"

#include <gtest/gtest.h>

using namespace Morrowhall;

namespace
{
/** Line 0 of a bank as a mono processor. */
struct FirstLine
{
    AbsorptionFilterBank& bank;

    float process (float x)
    {
        std::array<float, AbsorptionFilterBank::kLines> v{};
        v[0] = x;
        bank.process (v, 1);
        return v[0];
    }
};
} // namespace

TEST (AbsorptionFilterBank, ShelvesAndPeakGiveTheirGainsWithoutOvershoot)
{
    struct Case
    {
        double rate;
        float low, mid, high;
    };
    for (const auto& c :
         {Case{44100.0, 0.5f, 0.7f, 0.3f}, Case{48000.0, 0.9f, 0.4f, 0.8f}, Case{96000.0, 0.999f, 0.998f, 0.995f},
          Case{44100.0, 1.0f, 1.0f, 1.0f}, Case{44100.0, 1.0f, 0.5f, 1.0f}, Case{96000.0, 1.0f, 0.8f, 1.0f}})
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz: " << c.low << ", " << c.mid << ", " << c.high);
        AbsorptionFilterBank bank;
        bank.prepare (c.rate);
        bank.setGains (0, c.low, c.mid, c.high);
        FirstLine line{bank};

        auto gainAt = [&] (double hz)
        {
            bank.reset();
            return roomstest::steadyGain (line, hz, c.rate, 0.2);
        };
        EXPECT_NEAR (gainAt (20.0), c.low, 0.01);
        EXPECT_NEAR (gainAt (c.rate * 0.45), c.high, 0.01);
        // With both shelves flat, 1 kHz hears the peak's own gain.
        if (c.low == 1.0f && c.high == 1.0f)
        {
            EXPECT_NEAR (gainAt (1000.0), c.mid, 0.005);
        }

        // Every gain at or below 1: the filter must never amplify, or a feedback loop would grow.
        for (double hz = 20.0; hz < c.rate * 0.45; hz *= 1.25)
            EXPECT_LE (gainAt (std::round (hz)), 1.0 + 1.0e-4) << hz << " Hz";
    }
}

TEST (AbsorptionFilterBank, LinesRunIndependently)
{
    AbsorptionFilterBank together, alone;
    together.prepare (48000.0);
    alone.prepare (48000.0);
    for (std::size_t k = 0; k < AbsorptionFilterBank::kLines; ++k)
    {
        const float g = 0.2f + 0.1f * (float) k;
        together.setGains (k, g, 1.0f - 0.5f * g, 0.5f * g);
        alone.setGains (k, g, 1.0f - 0.5f * g, 0.5f * g);
    }

    // All eight lines at once must match each line run on its own (only line 0 of a
    // one-line call, with the others' states left alone).
    const auto x = roomstest::noise (8 * 500);
    for (std::size_t n = 0; n < 500; ++n)
    {
        std::array<float, 8> all{}, one{};
        for (std::size_t k = 0; k < 8; ++k)
            all[k] = x[8 * n + k];
        together.process (all, 8);

        one = {};
        for (std::size_t k = 0; k < 6; ++k)
            one[k] = x[8 * n + k];
        alone.process (one, 6);
        for (std::size_t k = 0; k < 6; ++k)
            ASSERT_EQ (one[k], all[k]) << "line " << k << ", sample " << n;
        EXPECT_EQ (one[6], 0.0f);
        EXPECT_EQ (one[7], 0.0f);
    }
}

TEST (AbsorptionFilterBank, ConstructedBankPassesTheSignal)
{
    AbsorptionFilterBank bank;
    FirstLine line{bank};
    const auto x = roomstest::noise (1000);
    EXPECT_EQ (roomstest::run (line, x), x);
}
