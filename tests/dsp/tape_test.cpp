#include "StereoRig.h"
#include "dsp/TapeAge.h"
#include "dsp/TapeAgeV2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace stereotest;
using orvanth::TapeAge;
using orvanth::TapeAgeV2;

namespace
{
template <typename Tape>
std::unique_ptr<Tape> makeTape (double sampleRate, float amount)
{
    auto tape = std::make_unique<Tape>();
    tape->setAmount (amount);
    tape->prepare (sampleRate);
    return tape;
}

/** Either tape behind one call, for tables that cover both. */
struct AnyTape
{
    bool legacy;
    std::unique_ptr<TapeAge> old;
    std::unique_ptr<TapeAgeV2> modern;

    AnyTape (bool isLegacy, double sampleRate, float amount)
        : legacy (isLegacy)
    {
        if (legacy)
            old = makeTape<TapeAge> (sampleRate, amount);
        else
            modern = makeTape<TapeAgeV2> (sampleRate, amount);
    }

    void process (float& l, float& r)
    {
        if (legacy)
            old->process (l, r);
        else
            modern->process (l, r);
    }
};

const char* nameOf (bool legacy) { return legacy ? "legacy" : "modern"; }
} // namespace

TEST (TapeStages, ModernAtAmountZeroIsTheBaseDelayThroughAGentleLowPass)
{
    // The base delay is 3.8 ms in whole samples; the low-pass leaves the audio band nearly alone
    // and only leans on the top octave.
    struct Case
    {
        double sampleRate;
        std::size_t delay;
    };
    const Case cases[] = {{44100.0, 168}, {48000.0, 182}, {96000.0, 365}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        {
            auto tape = makeTape<TapeAgeV2> (c.sampleRate, 0.0f);
            Signal click (2000, 0.0f);
            click[0] = 1.0f;
            const auto out = run (*tape, click, click);
            for (const auto* side : {&out.left, &out.right})
            {
                const auto first = (std::size_t) (
                    std::find_if (side->begin(), side->end(), [] (float v) { return std::abs (v) > 1.0e-6f; }) -
                    side->begin());
                EXPECT_EQ (first, c.delay);
            }
        }

        auto gainDb = [&] (double frequency)
        {
            // The output against the same stretch of the input, one base delay earlier.
            auto tape = makeTape<TapeAgeV2> (c.sampleRate, 0.0f);
            const auto tone = sine (frequency, c.sampleRate, 8192, 0.5);
            const auto out = run (*tape, tone, tone);
            return orvtest::toDb (orvtest::rms (orvtest::slice (out.left, 4096, 4096)) /
                                  orvtest::rms (orvtest::slice (tone, 4096 - c.delay, 4096)));
        };
        EXPECT_NEAR (gainDb (100.0), 0.0, 0.05);
        EXPECT_NEAR (gainDb (5000.0), 0.0, 0.3);
        const double top = gainDb (std::min (0.45 * c.sampleRate, 20000.0));
        EXPECT_LT (top, -0.5);
        EXPECT_GT (top, -3.5);
    }
}

TEST (TapeStages, LegacyAtAmountZeroIsBitExact)
{
    for (float amount : {0.0f, -0.3f})
    {
        auto tape = makeTape<TapeAge> (44100.0, 0.5f);
        run (*tape, noise (5000, 1), noise (5000, 2)); // something in the buffers
        tape->setAmount (amount);
        EXPECT_EQ (tape->getAmount(), 0.0f);
        const auto x = noise (5000, 3), y = noise (5000, 4);
        const auto out = run (*tape, x, y);
        EXPECT_EQ (out.left, x) << amount;
        EXPECT_EQ (out.right, y) << amount;
    }
}

TEST (TapeStages, WowAndFlutterAtFullAmount)
{
    // A quiet tone's phase follows the delay: d(t) = -phase / (2 pi f). Full amount
    // swings the delay by 3 ms at 0.5 Hz (wow) and 0.5 ms at 3 Hz (flutter).
    for (bool legacy : {true, false})
        for (double sr : {44100.0, 48000.0})
        {
            SCOPED_TRACE (testing::Message() << nameOf (legacy) << " " << sr);
            AnyTape tape (legacy, sr, 1.0f);
            const double probe = sr / 48.0;
            const std::size_t hop = 48;
            const double trackRate = sr / (double) hop;
            const auto settle = (std::size_t) (0.5 * sr);
            const auto length = settle + (std::size_t) (8.0 * sr) + hop;
            const auto tone = sine (probe, sr, length, 0.1);
            const auto out = run (tape, tone, tone);

            for (const auto* side : {&out.left, &out.right})
            {
                const auto phase = orvtest::tonePhase (orvtest::slice (*side, settle, length), probe, sr, hop, hop);
                Signal delayMs (phase.size());
                for (std::size_t i = 0; i < phase.size(); ++i)
                    delayMs[i] = (float) (-phase[i] / (2.0 * 3.14159265358979323846 * probe) * 1000.0);
                const auto track = minusMean (orvtest::slice (delayMs, 0, (std::size_t) (8.0 * trackRate)));

                EXPECT_NEAR (orvtest::goertzelAmplitude (track, 0.5, trackRate), 3.0, 0.05);
                EXPECT_NEAR (orvtest::goertzelAmplitude (track, 3.0, trackRate), 0.5, 0.01);
                EXPECT_NEAR (orvtest::peakFrequency (track, trackRate, 0.2, 1.5, 16), 0.5, 0.005);
                EXPECT_NEAR (orvtest::peakFrequency (track, trackRate, 1.5, 10.0, 16), 3.0, 0.01);
            }
        }
}

TEST (TapeStages, DistortionRisesWithTheAmount)
{
    // The third harmonic of a moderate 200 Hz tone against the tone going in (the tape's
    // own fundamental comb-filters against the dry part in the legacy mix); the band is
    // wide enough to hold the wow's pitch swing.
    const double sr = 48000.0;
    const auto tone = sine (200.0, sr, (std::size_t) (2.0 * sr), 0.25);
    const double input =
        orvtest::bandEnergy (orvtest::slice (tone, (std::size_t) sr, (std::size_t) sr), 160.0, 240.0, sr);
    for (bool legacy : {true, false})
    {
        SCOPED_TRACE (nameOf (legacy));
        double previous = -200.0;
        for (float amount : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        {
            AnyTape tape (legacy, sr, amount);
            const auto out = orvtest::slice (run (tape, tone, tone).left, (std::size_t) sr, (std::size_t) sr);
            const double db =
                10.0 * std::log10 (std::max (orvtest::bandEnergy (out, 560.0, 640.0, sr) / input, 1.0e-30));
            if (amount == 0.0f)
                EXPECT_LT (db, -90.0) << amount;
            else
                EXPECT_GT (db, previous + 3.0) << amount;
            previous = db;
        }
        EXPECT_GT (previous, -40.0);
    }
}

TEST (TapeStages, ConstantInputSettlesWithoutNaNOnACompressingCurve)
{
    // A constant holds the saturator's input still, where the antiderivative quotient would
    // divide by nothing; it must settle to a finite level of the input's sign that loud
    // inputs reach with less gain than moderate ones, and amount 0 must leave untouched.
    auto settledLevel = [] (bool legacy, float amount, float level)
    {
        AnyTape tape (legacy, 48000.0, amount);
        const Signal x (20000, level);
        const auto out = run (tape, x, x);
        EXPECT_TRUE (orvtest::allFinite (out.left) && orvtest::allFinite (out.right));
        EXPECT_EQ (out.left.back(), out.right.back());
        return (double) out.left.back();
    };

    for (bool legacy : {true, false})
        for (float amount : {0.0f, 0.5f, 1.0f})
        {
            SCOPED_TRACE (testing::Message() << nameOf (legacy) << " amount " << amount);
            EXPECT_EQ (settledLevel (legacy, amount, 0.0f), 0.0);
            EXPECT_NEAR (settledLevel (legacy, amount, 1.0e-30f), 0.0, 1.0e-20);

            const double moderate = settledLevel (legacy, amount, 0.5f);
            const double loud = settledLevel (legacy, amount, 100.0f);
            EXPECT_NEAR (settledLevel (legacy, amount, -0.5f), -moderate, 1.0e-4);
            EXPECT_GT (moderate, 0.0);
            EXPECT_GT (loud, moderate);
            if (amount == 0.0f)
            {
                EXPECT_NEAR (moderate, 0.5, 1.0e-4);
                EXPECT_NEAR (loud, 100.0, 1.0e-2);
            }
            else
            {
                EXPECT_LT (loud / 100.0, 0.9 * moderate / 0.5) << "loud inputs are compressed";
            }
        }
}

TEST (TapeStages, AmountsClamp)
{
    TapeAge old;
    TapeAgeV2 modern;
    for (auto [in, stored] : {std::pair{1.7f, 1.0f}, std::pair{-0.3f, 0.0f}, std::pair{0.4f, 0.4f}})
    {
        old.setAmount (in);
        modern.setAmount (in);
        EXPECT_EQ (old.getAmount(), stored);
        EXPECT_EQ (modern.getAmount(), stored);
    }
}

TEST (TapeStages, ModernAmountMovingBlockByBlockWobblesWithoutAStep)
{
    // While "Effect" travels the processor hands the tape a new amount for every slice of
    // 32 samples. The wow and flutter depths glide along each slice, so the read position
    // never jumps: a tone's largest step stays that of the steady tape. The amount moves
    // from 0 to 1 as the 80 ms scene smoothing moves it, from 1.5 s on, where the 0.5 Hz
    // wow holds the delay at its shortest: a stepped depth would jump the read forward.
    for (double sr : {44100.0, 96000.0})
    {
        SCOPED_TRACE (sr);
        auto tape = makeTape<TapeAgeV2> (sr, 0.0f);
        auto tone = sine (1000.0, sr, (std::size_t) (2.5 * sr), 0.5);
        const auto start = (std::size_t) (1.5 * sr), settled = (std::size_t) (2.0 * sr);
        const int slice = 32;
        for (std::size_t n = 0; n < tone.size(); n += slice)
        {
            const double t = n < start ? 0.0 : (double) (n - start) / sr;
            tape->setAmount (n < start ? 0.0f : n >= settled ? 1.0f : (float) (1.0 - std::exp (-t / 0.08)), slice);
            for (std::size_t i = n; i < std::min (n + slice, tone.size()); ++i)
            {
                float right = tone[i];
                tape->process (tone[i], right);
            }
        }

        const double steady = std::max (orvtest::largestJump (tone, start - (std::size_t) (0.2 * sr), start),
                                        orvtest::largestJump (tone, settled, tone.size()));
        const double moving = orvtest::largestJump (tone, start, settled);
        EXPECT_LE (orvtest::toDb (moving / steady), 0.5);
    }
}
