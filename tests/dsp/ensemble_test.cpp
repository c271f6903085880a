#include "dsp/EnsembleChorusV3.h"
#include "dsp/LegacyEnsemble.h"
#include "support/AllocationCounter.h"
#include "support/Analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <algorithm>
#include <random>

using namespace orvtest;

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct Stereo
{
    Signal left, right;
};

Stereo noise (int n, unsigned seed, float level = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    Stereo s{Signal ((size_t) n), Signal ((size_t) n)};
    for (int i = 0; i < n; ++i)
    {
        s.left[(size_t) i] = dist (rng);
        s.right[(size_t) i] = dist (rng);
    }
    return s;
}

/** Runs an ensemble over a stereo input in blocks, as the processor does. */
template <typename Ensemble>
Stereo run (Ensemble& ensemble, const Stereo& in, int block = 512)
{
    Stereo out{Signal (in.left.size(), 0.0f), Signal (in.right.size(), 0.0f)};
    const int n = (int) in.left.size();
    for (int start = 0; start < n; start += block)
    {
        const int len = std::min (block, n - start);
        ensemble.process (in.left.data() + start, in.right.data() + start, out.left.data() + start,
                          out.right.data() + start, len);
    }
    return out;
}

/** |H(f)| of an impulse response in dB, by direct summation. */
double magnitudeDb (const Signal& ir, double frequency, double sampleRate)
{
    std::complex<double> sum;
    const double w = 2.0 * kPi * frequency / sampleRate;
    for (size_t i = 0; i < ir.size(); ++i)
        sum += (double) ir[i] * std::polar (1.0, -w * (double) i);
    return 20.0 * std::log10 (std::abs (sum));
}

/** What is left of x, relative to its level in dB, once the best-fitting sinusoid at
    exactly this frequency is taken out: modulation sidebands and anything else. */
double residualDb (const Signal& x, double frequency, double sampleRate)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double s = std::sin (2.0 * kPi * frequency * (double) i / sampleRate);
        const double c = std::cos (2.0 * kPi * frequency * (double) i / sampleRate);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;

    double residual = 0, total = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double fit = a * std::sin (2.0 * kPi * frequency * (double) i / sampleRate) +
                           b * std::cos (2.0 * kPi * frequency * (double) i / sampleRate);
        residual += (x[i] - fit) * (x[i] - fit);
        total += (double) x[i] * x[i];
    }
    return 10.0 * std::log10 (residual / total);
}

void setWidest (orvanth::EnsembleChorusV3& e)
{
    e.mix = 1.0f;
    e.slowRateScale = 2.0f;
    e.slowDepthScale = 1.25f;
    e.fastDepthScale = 2.5f;
}
} // namespace

TEST (ModernEnsemble, MixZeroIsTheBaseDelayThroughAFlatAllPass)
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        orvanth::EnsembleChorusV3 ensemble;
        ensemble.prepare (sr);
        ensemble.mix = 0.0f;

        const int delay = (int) std::lround (0.007 * sr);
        const int n = delay + 16384;
        Stereo impulse{Signal ((size_t) n, 0.0f), Signal ((size_t) n, 0.0f)};
        impulse.left[0] = 1.0f;
        impulse.right[0] = -0.5f;
        const auto out = run (ensemble, impulse);

        for (int i = 0; i < delay; ++i)
        {
            ASSERT_EQ (out.left[(size_t) i], 0.0f) << sr << " Hz, sample " << i;
            ASSERT_EQ (out.right[(size_t) i], 0.0f) << sr << " Hz, sample " << i;
        }
        EXPECT_GT (std::abs (out.left[(size_t) delay]), 0.5f) << sr;

        const auto irLeft = slice (out.left, (size_t) delay, 16384);
        const auto irRight = slice (out.right, (size_t) delay, 16384);
        for (double f = 10.0; f < 0.45 * sr; f *= 1.1)
        {
            EXPECT_NEAR (magnitudeDb (irLeft, f, sr), 0.0, 0.05) << sr << " Hz rate, " << f << " Hz";
            EXPECT_NEAR (magnitudeDb (irRight, f, sr), toDb (0.5), 0.05) << sr << " Hz rate, " << f << " Hz";
        }
    }
}

TEST (ModernEnsemble, WetShareLevelsOffAtAQuarterOfTheMix)
{
    // Above the crossover the chorus voices swing too far to keep a tone's phase, so what
    // stays coherent with the tone is the unmodulated part: all of it at mix 0, falling to
    // 35 % once the blend reaches its ceiling at a quarter of the mix, and no lower after.
    const double sr = 48000.0;
    const int n = (int) (20.0 * sr);
    const double f = 6000.0;
    const Stereo tone{orvtest::sine (f, sr, (std::size_t) n, 0.5), orvtest::sine (f, sr, (std::size_t) n, 0.5)};

    auto coherent = [&] (float mix)
    {
        orvanth::EnsembleChorusV3 ensemble;
        ensemble.prepare (sr);
        ensemble.mix = mix;
        const auto out = run (ensemble, tone);
        return goertzelAmplitude (slice (out.left, (size_t) (4.0 * sr), (size_t) (16.0 * sr)), f, sr);
    };
    const double dry = coherent (0.0f);
    EXPECT_NEAR (coherent (0.1f) / dry, 1.0 - 0.4 * 0.65, 0.08);
    for (float mix : {0.25f, 0.5f, 1.0f})
        EXPECT_NEAR (coherent (mix) / dry, 1.0 - 0.65, 0.08) << mix;
}

TEST (ModernEnsemble, ChorusDelaySweepsAroundSevenMillisecondsAtItsTwoRates)
{
    // Clicks every 50 ms on the left: what the full mix adds to the unmixed output holds
    // each click as the first chorus voice heard it (the strongest pulse, at 0.65 x 0.82).
    // Its delay swings 7 ms +- 4.2 ms (slow 4 ms plus fast 0.2 ms at mix 1), slowly at
    // 0.62 Hz with a 5.9 Hz flutter on top.
    const double sr = 48000.0;
    const int spacing = 2400;
    const int clicks = 400;
    const int n = spacing * clicks;
    Stereo in{Signal ((size_t) n, 0.0f), Signal ((size_t) n, 0.0f)};
    for (int c = 0; c < clicks; ++c)
        in.left[(size_t) (c * spacing)] = 1.0f;

    auto render = [&] (float mix)
    {
        orvanth::EnsembleChorusV3 ensemble;
        ensemble.prepare (sr);
        ensemble.mix = mix;
        return run (ensemble, in).left;
    };
    const auto full = render (1.0f);
    const auto none = render (0.0f);

    std::vector<double> delayMs;
    double last = 7.0;
    for (int c = 0; c < clicks; ++c)
    {
        double best = 0.0;
        int at = -1;
        for (int i = c * spacing + 1; i + 1 < (c + 1) * spacing; ++i)
        {
            const double pair = (full[(size_t) i] - none[(size_t) i]) + (full[(size_t) i + 1] - none[(size_t) i + 1]);
            if (pair > best)
            {
                best = pair;
                at = i - c * spacing;
            }
        }
        // Only the first voice's pulse is this strong; where two pulses meet, keep the last.
        if (best > 0.45 && best < 0.75)
            last = at * 1000.0 / sr;
        delayMs.push_back (last);
    }

    const auto [lo, hi] = std::minmax_element (delayMs.begin(), delayMs.end());
    EXPECT_NEAR (*lo, 7.0 - 4.2, 0.3);
    EXPECT_NEAR (*hi, 7.0 + 4.2, 0.3);

    // The rates, from the spectrum of the delay seen 20 times a second.
    auto strongest = [&] (double from, double to)
    {
        const double clickRate = sr / spacing;
        double bestRate = 0.0, bestLevel = 0.0;
        for (double r = from; r <= to; r += 0.005)
        {
            std::complex<double> sum;
            for (size_t k = 0; k < delayMs.size(); ++k)
                sum += delayMs[k] * std::polar (1.0, -2.0 * kPi * r * (double) k / clickRate);
            if (std::abs (sum) > bestLevel)
            {
                bestLevel = std::abs (sum);
                bestRate = r;
            }
        }
        return bestRate;
    };
    EXPECT_NEAR (strongest (0.2, 2.0), 0.62, 0.03);
    EXPECT_NEAR (strongest (3.0, 9.5), 5.9, 0.05);
}

TEST (ModernEnsemble, DepthsMovingBlockByBlockSweepWithoutAStep)
{
    // While "Effect" travels the processor hands the ensemble a new mix and new scales for
    // every slice of 32 samples. The sweep depths glide along each slice, so no read
    // position jumps: a tone's largest step stays that of the steady chorus. Mix and depth
    // scale move as the 80 ms scene smoothing moves them.
    for (double sr : {44100.0, 96000.0})
    {
        SCOPED_TRACE (sr);
        orvanth::EnsembleChorusV3 e;
        e.prepare (sr);
        const int n = (int) (1.5 * sr), start = (int) (0.5 * sr), settled = (int) (1.0 * sr), slice = 32;
        const Stereo in{sine (1000.0, sr, (std::size_t) n, 0.5), sine (1000.0, sr, (std::size_t) n, 0.5)};
        Stereo out{Signal ((std::size_t) n), Signal ((std::size_t) n)};
        for (int i = 0; i < n; i += slice)
        {
            const float x = i < start      ? 0.0f
                            : i >= settled ? 1.0f
                                           : (float) (1.0 - std::exp (-(i - start) / (0.08 * sr)));
            e.mix = 0.25f + 0.6f * x;
            e.slowDepthScale = 0.5f + 0.75f * x;
            e.fastDepthScale = 2.5f - 2.0f * x;
            const int len = std::min (slice, n - i);
            e.process (in.left.data() + i, in.right.data() + i, out.left.data() + i, out.right.data() + i, len);
        }

        for (const auto* side : {&out.left, &out.right})
        {
            const double steady = std::max (largestJump (*side, (std::size_t) (start - 0.2 * sr), (std::size_t) start),
                                            largestJump (*side, (std::size_t) settled, (std::size_t) n));
            const double moving = largestJump (*side, (std::size_t) start, (std::size_t) settled);
            EXPECT_LE (toDb (moving / steady), 0.5);
        }
    }
}

TEST (ModernEnsemble, ConstantInGivesTheSameConstantOutAtAnyMix)
{
    for (float mix : {0.0f, 0.25f, 1.0f})
    {
        orvanth::EnsembleChorusV3 ensemble;
        ensemble.prepare (48000.0);
        ensemble.mix = mix;
        const int n = 48000;
        const Stereo in{Signal ((size_t) n, 0.3f), Signal ((size_t) n, -0.2f)};
        const auto out = run (ensemble, in);
        EXPECT_NEAR (out.left.back(), 0.3f, 1.0e-4f) << mix;
        EXPECT_NEAR (out.right.back(), -0.2f, 1.0e-4f) << mix;
    }
}

TEST (ModernEnsemble, ChannelsDoNotLeak)
{
    orvanth::EnsembleChorusV3 ensemble;
    ensemble.prepare (48000.0);
    setWidest (ensemble);

    const int n = 48000;
    auto rightOnly = noise (n, 7);
    std::fill (rightOnly.left.begin(), rightOnly.left.end(), 0.0f);
    const auto a = run (ensemble, rightOnly);
    EXPECT_GT (rms (a.right), 0.1);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (a.left[(size_t) i], 0.0f) << i;

    ensemble.reset();
    auto leftOnly = noise (n, 8);
    std::fill (leftOnly.right.begin(), leftOnly.right.end(), 0.0f);
    const auto b = run (ensemble, leftOnly);
    EXPECT_GT (rms (b.left), 0.1);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (b.right[(size_t) i], 0.0f) << i;
}

TEST (ModernEnsemble, LowsStayUnmodulatedWhileHighsAreChorused)
{
    const double sr = 48000.0;
    const int n = 4 * 48000;

    auto residualOf = [&] (double frequency)
    {
        orvanth::EnsembleChorusV3 ensemble;
        ensemble.prepare (sr);
        setWidest (ensemble);
        const auto tone = orvtest::sine (frequency, sr, (std::size_t) n, 0.5);
        const auto out = run (ensemble, {tone, tone});
        // Skip the start-up; keep a whole number of slow sweeps' worth of signal.
        return std::max (residualDb (slice (out.left, 9600, 3 * 48000), frequency, sr),
                         residualDb (slice (out.right, 9600, 3 * 48000), frequency, sr));
    };

    EXPECT_LT (residualOf (40.0), -40.0);
    EXPECT_GT (residualOf (2000.0), -15.0);
}

TEST (LegacyEnsemble, MixZeroIsBitExactDry)
{
    for (double sr : {44100.0, 96000.0})
    {
        orvanth::LegacyEnsemble ensemble;
        ensemble.prepare (sr);
        ensemble.mix = 0.0f;
        const auto in = noise (20000, 11);
        const auto out = run (ensemble, in);
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            ASSERT_EQ (out.left[i], in.left[i]) << i;
            ASSERT_EQ (out.right[i], in.right[i]) << i;
        }
    }
}

TEST (LegacyEnsemble, ConstantGainFollowsTheMix)
{
    // With a constant input every tap returns it: dry (1 - 0.34 mix) plus 1.5 taps at 0.5525 mix.
    const struct
    {
        float mix, gain;
    } cases[] = {{0.0f, 1.0f}, {0.5f, 1.244375f}, {1.0f, 1.48875f}};

    for (const auto& c : cases)
    {
        orvanth::LegacyEnsemble ensemble;
        ensemble.prepare (48000.0);
        ensemble.mix = c.mix;
        const Stereo in{Signal (9600, 0.4f), Signal (9600, 0.4f)};
        const auto out = run (ensemble, in);
        EXPECT_NEAR (out.left.back(), 0.4f * c.gain, 1.0e-5f) << c.mix;
        EXPECT_NEAR (out.right.back(), 0.4f * c.gain, 1.0e-5f) << c.mix;
    }
}

TEST (LegacyEnsemble, TapsSweepAroundTwelveMilliseconds)
{
    // An impulse into the mono line comes back only from 6 to 18 ms later.
    const double sr = 48000.0;
    orvanth::LegacyEnsemble ensemble;
    ensemble.prepare (sr);
    ensemble.mix = 1.0f;

    const int n = 4800;
    Stereo in{Signal ((size_t) n, 0.0f), Signal ((size_t) n, 0.0f)};
    in.left[0] = 1.0f;
    in.right[0] = 1.0f;
    const auto out = run (ensemble, in);

    EXPECT_FLOAT_EQ (out.left[0], 0.66f);
    const auto early = slice (out.left, 1, (size_t) (0.006 * sr) - 2);
    const auto late = slice (out.left, (size_t) (0.018 * sr) + 2, (size_t) n);
    EXPECT_EQ (peak (early), 0.0);
    EXPECT_EQ (peak (late), 0.0);
    EXPECT_GT (peak (slice (out.left, 1, (size_t) n)), 0.1);
}

TEST (Ensembles, ResetReturnsToSilence)
{
    // After loud noise a reset leaves nothing to ring: silence in gives silence out.
    const auto expectSilentAfterReset = [] (auto& ensemble, const char* name)
    {
        run (ensemble, noise (8192, 5));
        ensemble.reset();
        const Stereo silence{Signal (8192, 0.0f), Signal (8192, 0.0f)};
        const auto out = run (ensemble, silence);
        EXPECT_EQ (peak (out.left), 0.0) << name;
        EXPECT_EQ (peak (out.right), 0.0) << name;
    };

    orvanth::EnsembleChorusV3 modern;
    modern.prepare (44100.0);
    setWidest (modern);
    expectSilentAfterReset (modern, "modern");

    orvanth::LegacyEnsemble legacy;
    legacy.prepare (44100.0);
    legacy.mix = 1.0f;
    expectSilentAfterReset (legacy, "legacy");
}

TEST (Ensembles, UnpreparedWritesNothing)
{
    const Stereo in = noise (64, 1);
    Stereo out{Signal (64, 9.0f), Signal (64, 9.0f)};

    orvanth::LegacyEnsemble legacy;
    legacy.process (in.left.data(), in.right.data(), out.left.data(), out.right.data(), 64);
    orvanth::EnsembleChorusV3 modern;
    modern.process (in.left.data(), in.right.data(), out.left.data(), out.right.data(), 64);

    EXPECT_EQ (out.left, Signal (64, 9.0f));
    EXPECT_EQ (out.right, Signal (64, 9.0f));
}

TEST (Ensembles, FiniteAndAllocationFreeAtExtremesAt96k)
{
    // Noise with spikes of 1e4, then a settled constant, which each ensemble must return at
    // its known gain: the legacy one at full mix 1.48875 (its taps all add), the modern one 1.
    const double sr = 96000.0;
    const int loudLength = 96000, n = loudLength + 48000;
    constexpr float kConstant = 0.25f, kLegacyGain = 1.48875f;
    auto input = noise (n, 21, 4.0f);
    for (int i = 0; i < loudLength; i += 997)
        input.left[(size_t) i] = (i / 997) % 2 == 0 ? 1.0e4f : -1.0e4f;
    std::fill (input.left.begin() + loudLength, input.left.end(), kConstant);
    std::fill (input.right.begin() + loudLength, input.right.end(), kConstant);

    orvanth::LegacyEnsemble legacy;
    legacy.prepare (sr);
    legacy.mix = 1.0f;
    orvanth::EnsembleChorusV3 modern;
    modern.prepare (sr);
    setWidest (modern);

    Stereo a{Signal ((size_t) n), Signal ((size_t) n)}, b = a;
    AllocationScope scope;
    for (int start = 0; start < n; start += 4096)
    {
        const int len = std::min (4096, n - start);
        legacy.process (input.left.data() + start, input.right.data() + start, a.left.data() + start,
                        a.right.data() + start, len);
        modern.process (input.left.data() + start, input.right.data() + start, b.left.data() + start,
                        b.right.data() + start, len);
    }
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_TRUE (allFinite (a.left) && allFinite (a.right));
    EXPECT_TRUE (allFinite (b.left) && allFinite (b.right));

    // The legacy taps interpolate between stored samples, so no output exceeds the sum of the gains.
    EXPECT_LE (peak (slice (a.left, 0, (std::size_t) loudLength)), kLegacyGain * 1.0e4 * 1.0001);
    for (const auto* out : {&a.left, &a.right})
        EXPECT_NEAR (out->back(), kLegacyGain * kConstant, 1.0e-4f);
    for (const auto* out : {&b.left, &b.right})
        EXPECT_NEAR (out->back(), kConstant, 1.0e-3f);
}
