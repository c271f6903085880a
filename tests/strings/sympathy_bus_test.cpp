/*
 * Tests the sympathy bus, through which each voice hears every other voice after a delay of its
 * own. The preparedBus helper seeds the thread random source before prepare, so a given seed gives
 * repeatable delays. Each test calls advance once per sample, then write and crossFeed. The tests
 * check the delay range, that a voice never hears itself, that simultaneous writes add up, and
 * that clear empties the lines but keeps the delays.
 */
#include "dsp/SympathyBus.h"
#include "dsp/ThreadRandom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int kVoices = orvanth::SympathyBus::kVoices;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

orvanth::SympathyBus preparedBus (double sr, juce::int64 seed = 7)
{
    // Seeding comes before prepare, so the delays set in prepare depend only on the seed.
    orvanth::seedThreadRandom (seed);
    orvanth::SympathyBus bus;
    bus.prepare (sr, 512);
    return bus;
}
} // namespace

TEST (SympathyBus, VoicesHearTheBusEightToFiftyMsLate)
{
    for (double sr : kRates)
        for (juce::int64 seed : {1, 2, 3})
        {
            const auto bus = preparedBus (sr, seed);
            // At 96 kHz, 50 ms is 4800 samples, more than a 4096 line can hold, so the line
            // doubles above 50 kHz.
            EXPECT_EQ (bus.getLineLength(), sr < 50000.0 ? 4096 : 8192);

            for (int k = 0; k < kVoices; ++k)
            {
                const double ms = 1000.0 * bus.getDelaySamples (k) / sr;
                // The slack 0.5e3 / sr is half a sample in milliseconds (about 0.0104 ms at 48
                // kHz), which covers rounding the delay to whole samples.
                EXPECT_GE (ms, 8.0 - 0.5e3 / sr) << k;
                EXPECT_LE (ms, 50.0 + 0.5e3 / sr) << k;
                // Voice k sits near 8 + 6k ms, clamped to the range: voice 3 is near 26 ms, and
                // voice 7 lands exactly on 50 ms.
                EXPECT_NEAR (ms, juce::jlimit (8.0, 50.0, 8.0 + 6.0 * k), 2.0 + 0.5e3 / sr) << k;
            }
        }
}

TEST (SympathyBus, AVoiceReachesTheOthersAfterTheirDelaysNeverItself)
{
    for (double sr : kRates)
        for (int speaker : {0, 3, 7})
        {
            auto bus = preparedBus (sr);
            const int length = (int) std::lround (0.06 * sr);

            // One impulse from the speaker at sample 0; every voice listens for 60 ms.
            std::array<int, kVoices> heardAt;
            heardAt.fill (-1);
            for (int i = 0; i < length; ++i)
            {
                // The impulse is written after advance on sample 0, so a listener hears it at an
                // index equal to its delay in samples.
                bus.advance();
                if (i == 0)
                    bus.write (speaker, 1.0f);

                for (int k = 0; k < kVoices; ++k)
                {
                    const float u = bus.crossFeed (k);
                    if (u != 0.0f)
                    {
                        EXPECT_EQ (u, 1.0f);
                        EXPECT_EQ (heardAt[(size_t) k], -1) << "heard twice";
                        heardAt[(size_t) k] = i;
                    }
                }
            }

            for (int k = 0; k < kVoices; ++k)
                EXPECT_EQ (heardAt[(size_t) k], k == speaker ? -1 : bus.getDelaySamples (k)) << k << " at " << sr;
        }
}

TEST (SympathyBus, ChordReachesEachVoiceWithoutItself)
{
    auto bus = preparedBus (48000.0);
    // Voices 1, 2 and 5 speak with distinct levels at the same instant.
    const float level[kVoices] = {0.0f, 0.5f, 0.25f, 0.0f, 0.0f, 0.125f, 0.0f, 0.0f};
    std::array<float, kVoices> heard{};
    // 3000 samples at 48 kHz is 62.5 ms, which is past the longest 50 ms delay.
    for (int i = 0; i < 3000; ++i)
    {
        bus.advance();
        if (i == 0)
            for (int k = 0; k < kVoices; ++k)
                if (level[k] != 0.0f)
                    bus.write (k, level[k]);
        for (int k = 0; k < kVoices; ++k)
            heard[(size_t) k] += bus.crossFeed (k);
    }

    for (int k = 0; k < kVoices; ++k)
        EXPECT_FLOAT_EQ (heard[(size_t) k], 0.875f - level[k]) << k;
}

TEST (SympathyBus, ClearEmptiesTheLinesAndKeepsTheDelays)
{
    auto bus = preparedBus (44100.0);
    std::array<int, kVoices> delays{};
    for (int k = 0; k < kVoices; ++k)
        delays[(size_t) k] = bus.getDelaySamples (k);

    for (int i = 0; i < 100; ++i)
    {
        bus.advance();
        bus.write (i % kVoices, 1.0f);
    }
    bus.clear();

    // Reading for a full line length passes every slot written before the clear.
    for (int i = 0; i < bus.getLineLength(); ++i)
    {
        bus.advance();
        for (int k = 0; k < kVoices; ++k)
            ASSERT_EQ (bus.crossFeed (k), 0.0f);
    }
    for (int k = 0; k < kVoices; ++k)
        EXPECT_EQ (bus.getDelaySamples (k), delays[(size_t) k]);
}
