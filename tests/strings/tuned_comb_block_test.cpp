#include "StringRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvtest;

TEST (TunedComb, BlockRunMatchesSampleBySampleThroughARetune)
{
    // Two strings alike: one run sample by sample, the other in blocks of uneven length.
    // A retune far away starts while they ring, so one block runs into the fade.
    constexpr double sr = 48000.0;
    auto single = makeString (sr, 220.0f);
    auto blocked = makeString (sr, 220.0f);

    const auto input = sine (220.0, 0.1, 0.5, sr);
    Signal a (input.size()), b (input.size());
    const int lengths[] = {1, 37, 64, 500, 3};

    std::size_t pos = 0;
    for (int round = 0; pos < input.size(); ++round)
    {
        if (round == 30)
        {
            single.setFrequency (330.0f);
            blocked.setFrequency (330.0f);
            ASSERT_TRUE (blocked.isRetuning());
        }

        const int n = (int) std::min<std::size_t> ((std::size_t) lengths[round % 5], input.size() - pos);
        for (int i = 0; i < n; ++i)
        {
            const auto s = single.processSample (input[pos + (std::size_t) i]);
            a[pos + (std::size_t) i] = s.fade * s.value;
        }
        blocked.processBlock (
            n, [&] (int i) { return input[pos + (std::size_t) i]; },
            [&] (int i, float y) { b[pos + (std::size_t) i] = y; });
        pos += (std::size_t) n;
    }

    ASSERT_GT (rms (a), 1.0e-3);
    EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
    EXPECT_EQ (single.getEnergy(), blocked.getEnergy());
    EXPECT_NEAR (sr / blocked.getPeriod(), 330.0, 1.0e-3);
}
