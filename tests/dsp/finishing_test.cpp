#include "dsp/FinishingStage.h"
#include "support/AllocationCounter.h"
#include "support/Analysis.h"
#include "support/Render.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

using orvanth::FinishingStage;
using orvtest::Signal;

namespace
{
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
constexpr double kPi = juce::MathConstants<double>::pi;

struct Stereo
{
    Signal left, right;
};

Stereo silence (int numSamples) { return {Signal ((size_t) numSamples, 0.0f), Signal ((size_t) numSamples, 0.0f)}; }

Stereo mono (Signal x) { return {x, x}; }

/** Runs a signal through the stage in blocks, with denormals flushed as the processor does. */
Stereo run (FinishingStage& stage, Stereo signal, int blockSize)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = (int) signal.left.size();
    for (int start = 0; start < n; start += blockSize)
        stage.process (signal.left.data() + start, signal.right.data() + start, std::min (blockSize, n - start));
    return signal;
}

std::unique_ptr<FinishingStage> makeStage (double sampleRate, int blockSize, bool legacy)
{
    auto stage = std::make_unique<FinishingStage>();
    stage->prepare (sampleRate, blockSize);
    stage->setLegacyMode (legacy);
    return stage;
}

Signal tail (const Signal& x, double seconds, double sampleRate)
{
    const auto n = (size_t) orvtest::samplesOf (seconds, sampleRate);
    return orvtest::slice (x, x.size() - std::min (n, x.size()), n);
}

/** Sine amplitude over a whole number of periods (close to), so that the estimate does not leak. */
double amplitudeAt (const Signal& x, double frequency, double sampleRate, double seconds)
{
    const double periods = std::max (1.0, std::floor (seconds * frequency));
    const auto length = (size_t) std::lround (periods * sampleRate / frequency);
    return orvtest::goertzelAmplitude (orvtest::slice (x, x.size() - length, length), frequency, sampleRate);
}
} // namespace

// ---- Latency -------------------------------------------------------------------------------

class FinishingLatency : public ::testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (FinishingLatency, IsSixSamplesAndAnImpulsePeaksThatLate)
{
    const auto [sampleRate, blockSize] = GetParam();

    for (bool legacy : {false, true})
    {
        auto stage = makeStage (sampleRate, blockSize, legacy);
        ASSERT_EQ (stage->getLatencyInSamples(), 6);

        // Small enough that neither the limiter nor the clipper bends it.
        auto in = silence (8192);
        in.left[0] = in.right[0] = 0.01f;
        const auto out = run (*stage, in, blockSize);

        long peakIndex = 0;
        for (size_t i = 0; i < out.left.size(); ++i)
            if (std::abs (out.left[i]) > std::abs (out.left[(size_t) peakIndex]))
                peakIndex = (long) i;

        EXPECT_EQ (peakIndex, 6) << "legacy " << legacy;
        EXPECT_EQ (out.left, out.right);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, FinishingLatency,
                          ::testing::Combine (::testing::ValuesIn (kRates), ::testing::Values (32, 512, 4096)));

TEST (FinishingStage, ReportsNoLatencyBeforePrepare)
{
    FinishingStage stage;
    EXPECT_EQ (stage.getLatencyInSamples(), 0);
}

// ---- Limiter ---------------------------------------------------------------------------------

TEST (FinishingLimiter, HoldsASteadySineNearTheCeilingInModernMode)
{
    for (double sampleRate : kRates)
    {
        for (double amplitude : {0.25, 0.5, 1.0})
        {
            auto stage = makeStage (sampleRate, 512, false);
            const auto out = run (*stage,
                                  mono (orvtest::sine (1000.0, sampleRate,
                                                       (std::size_t) orvtest::samplesOf (1.0, sampleRate), amplitude)),
                                  512);
            const double held = orvtest::peak (tail (out.left, 0.5, sampleRate));
            // The 0.5 ms attack lets each crest slightly past the -1.5 dB ceiling (0.8414)
            // before the gain catches it; the clipper's knees sit just above.
            EXPECT_GT (held, 0.83) << sampleRate << " Hz, amplitude " << amplitude;
            EXPECT_LT (held, 0.88) << sampleRate << " Hz, amplitude " << amplitude;
        }
    }
}

TEST (FinishingLimiter, CompressesInModernModeOnlyNotInLegacy)
{
    // The gain from a quiet to a loud sine: flat without a limiter, falling with one.
    for (double sampleRate : kRates)
    {
        double gainChangeDb[2]{};
        for (bool legacy : {false, true})
        {
            double gains[2]{};
            int k = 0;
            for (double amplitude : {0.02, 0.4})
            {
                auto stage = makeStage (sampleRate, 512, legacy);
                const auto out =
                    run (*stage,
                         mono (orvtest::sine (1000.0, sampleRate, (std::size_t) orvtest::samplesOf (0.6, sampleRate),
                                              amplitude)),
                         512);
                gains[k++] = amplitudeAt (out.left, 1000.0, sampleRate, 0.2) / amplitude;
            }
            gainChangeDb[legacy ? 1 : 0] = orvtest::toDb (gains[1] / gains[0]);
        }
        EXPECT_LT (gainChangeDb[0], -3.0) << sampleRate;
        EXPECT_NEAR (gainChangeDb[1], 0.0, 0.05) << sampleRate;
    }
}

// ---- DC blocker ------------------------------------------------------------------------------

TEST (FinishingDcBlocker, RemovesAConstantInModernModeOnly)
{
    for (double sampleRate : kRates)
    {
        const int n = orvtest::samplesOf (0.5, sampleRate);
        const Signal constant ((size_t) n, 0.1f);

        auto modern = makeStage (sampleRate, 256, false);
        const auto outModern = run (*modern, mono (constant), 256);
        const auto settled = orvtest::slice (outModern.left, (size_t) orvtest::samplesOf (0.2, sampleRate), (size_t) n);
        EXPECT_LT (orvtest::peak (settled), 1.0e-3) << sampleRate;

        // Legacy keeps it, lifted by the drive (1.4) and the low shelf's +3 dB (float
        // coefficients of the 77 Hz section move the DC gain by up to 0.3 % at 96 kHz).
        auto legacy = makeStage (sampleRate, 256, true);
        const auto outLegacy = run (*legacy, mono (constant), 256);
        const double expected = 0.1 * 1.4 * juce::Decibels::decibelsToGain (3.0);
        for (float v : tail (outLegacy.left, 0.1, sampleRate))
            ASSERT_NEAR (v, expected, 5.0e-3 * expected) << sampleRate;
    }
}

// ---- Soft clip -------------------------------------------------------------------------------

TEST (FinishingSoftClip, CurveAtTheKneesAndFullScale)
{
    struct Case
    {
        const char* name;
        const orvanth::FinishingModeSettings& mode;
        float x, expected;
    };

    // The curve: past the knee t (0.88 and 0.84 modern, 0.86 and 0.80 legacy, by sign),
    // t + (1 - t) tanh ((|x| - t) / (1 - t)), with the sign of x; at or inside the knee, x.
    const auto curve = [] (float x, float positiveKnee, float negativeKnee)
    {
        const double t = x < 0.0f ? negativeKnee : positiveKnee, a = std::abs ((double) x);
        const double y = a <= t ? a : t + (1.0 - t) * std::tanh ((a - t) / (1.0 - t));
        return (float) std::copysign (y, (double) x);
    };
    const Case cases[] = {
        {"modern +knee", orvanth::kFinishingModern, 0.88f, curve (0.88f, 0.88f, 0.84f)},
        {"modern -knee", orvanth::kFinishingModern, -0.84f, curve (-0.84f, 0.88f, 0.84f)},
        {"modern +1", orvanth::kFinishingModern, 1.0f, curve (1.0f, 0.88f, 0.84f)},
        {"modern -1", orvanth::kFinishingModern, -1.0f, curve (-1.0f, 0.88f, 0.84f)},
        {"modern +3", orvanth::kFinishingModern, 3.0f, curve (3.0f, 0.88f, 0.84f)},
        {"legacy +knee", orvanth::kFinishingLegacy, 0.86f, curve (0.86f, 0.86f, 0.80f)},
        {"legacy -knee", orvanth::kFinishingLegacy, -0.80f, curve (-0.80f, 0.86f, 0.80f)},
        {"legacy +1", orvanth::kFinishingLegacy, 1.0f, curve (1.0f, 0.86f, 0.80f)},
        {"legacy -1", orvanth::kFinishingLegacy, -1.0f, curve (-1.0f, 0.86f, 0.80f)},
        {"legacy -0.9", orvanth::kFinishingLegacy, -0.9f, curve (-0.9f, 0.86f, 0.80f)},
    };

    for (const auto& c : cases)
    {
        const float y = orvanth::finishingSoftClip (c.x, c.mode.clipPositive, c.mode.clipNegative);
        EXPECT_NEAR (y, c.expected, 1.0e-5f) << c.name;
    }
}

TEST (FinishingSoftClip, IsContinuousWithUnitSlopeAtTheKneeAndStaysBelowOne)
{
    for (const auto* mode : {&orvanth::kFinishingModern, &orvanth::kFinishingLegacy})
    {
        for (float knee : {mode->clipPositive, -mode->clipNegative})
        {
            // A small step outward from the knee, into the bend.
            const float step = std::copysign (1.0e-3f, knee);
            const float slope = (orvanth::finishingSoftClip (knee + step, mode->clipPositive, mode->clipNegative) -
                                 orvanth::finishingSoftClip (knee, mode->clipPositive, mode->clipNegative)) /
                                step;
            EXPECT_NEAR (slope, 1.0f, 0.02f) << "knee " << knee;
        }

        float previous = -1.0f;
        for (float x = -50.0f; x <= 50.0f; x += 0.01f)
        {
            const float y = orvanth::finishingSoftClip (x, mode->clipPositive, mode->clipNegative);
            ASSERT_LE (std::abs (y), 1.0f);
            ASSERT_GE (y, previous);
            previous = y;
        }
    }
}

TEST (FinishingSoftClip, FourLanesGiveTheScalarClipsBits)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float big = std::numeric_limits<float>::max();
    const float justOutside[] = {std::nextafter (0.88f, 1.0f), std::nextafter (-0.84f, -1.0f)};
    const float values[] = {0.0f,           -0.0f,          0.3f,   -0.3f,   0.5f, -0.7f, 0.88f, -0.84f,
                            0.86f,          -0.8f,          0.95f,  -0.9f,   1.0f, -1.0f, 50.0f, -50.0f,
                            justOutside[0], justOutside[1], 1e-40f, -1e-40f, inf,  -inf,  nan,   big};
    constexpr auto count = std::size (values);
    const auto bits = [] (float x)
    {
        std::uint32_t u;
        std::memcpy (&u, &x, sizeof u);
        return u;
    };

    for (const auto* mode : {&orvanth::kFinishingModern, &orvanth::kFinishingLegacy})
    {
        // Every value in every lane, next to neighbours within the knees and next to the
        // values that follow it in the list.
        for (size_t i = 0; i < count; ++i)
            for (int lane = 0; lane < 4; ++lane)
                for (bool quietNeighbours : {true, false})
                {
                    float in[4];
                    for (int k = 0; k < 4; ++k)
                        in[k] = quietNeighbours ? 0.1f : values[(i + (size_t) k) % count];
                    in[lane] = values[i];

                    float out[4];
                    orvanth::finishingSoftClip (orvanth::Float4::load (in), mode->clipPositive, mode->clipNegative)
                        .store (out);

                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ (bits (out[k]),
                                   bits (orvanth::finishingSoftClip (in[k], mode->clipPositive, mode->clipNegative)))
                            << "input " << in[k] << " in lane " << k;
                }
    }
}

// ---- Equaliser -------------------------------------------------------------------------------

namespace
{
/** Magnitude of the analogue prototypes of the cookbook sections, evaluated at the
    bilinear-warped frequency: what the digital sections must reproduce exactly. */
double analyticEqMagnitude (double frequency, double sampleRate)
{
    struct Band
    {
        int shape; // 0 peak, 1 low shelf, 2 high shelf
        double f0, q, gainDb;
    };
    const Band bands[] = {{0, 77.0, 1.0, -2.1}, {1, 240.0, 0.5, 3.0}, {0, 530.0, 0.5, -2.0}, {2, 5000.0, 0.5, 6.0}};

    double magnitude = 1.0;
    for (const auto& b : bands)
    {
        const double A = std::pow (10.0, b.gainDb / 40.0);
        const std::complex<double> s (0.0,
                                      std::tan (kPi * frequency / sampleRate) / std::tan (kPi * b.f0 / sampleRate));
        std::complex<double> h;
        if (b.shape == 0)
            h = (s * s + s * (A / b.q) + 1.0) / (s * s + s / (A * b.q) + 1.0);
        else if (b.shape == 1)
            h = A * (s * s + s * (std::sqrt (A) / b.q) + A) / (A * s * s + s * (std::sqrt (A) / b.q) + 1.0);
        else
            h = A * (A * s * s + s * (std::sqrt (A) / b.q) + 1.0) / (s * s + s * (std::sqrt (A) / b.q) + A);
        magnitude *= std::abs (h);
    }
    return magnitude;
}
} // namespace

TEST (FinishingEqualiser, MagnitudeAtTheBandCentresMatchesTheAnalyticResponse)
{
    // Legacy mode: no DC blocker or limiter in the way; the level stays far below the knees.
    for (double sampleRate : kRates)
    {
        for (double frequency : {77.0, 240.0, 530.0, 5000.0})
        {
            auto stage = makeStage (sampleRate, 512, true);
            const double amplitude = 0.02;
            const auto out = run (*stage,
                                  mono (orvtest::sine (frequency, sampleRate,
                                                       (std::size_t) orvtest::samplesOf (1.5, sampleRate), amplitude)),
                                  512);
            const double measuredDb =
                orvtest::toDb (amplitudeAt (out.left, frequency, sampleRate, 1.0) / (amplitude * 1.4));
            const double expectedDb = orvtest::toDb (analyticEqMagnitude (frequency, sampleRate));
            EXPECT_NEAR (measuredDb, expectedDb, 0.1) << frequency << " Hz at " << sampleRate;
        }
    }
}

// ---- Widening --------------------------------------------------------------------------------

TEST (FinishingWidening, KeepsMidAndLiftsSideBy1Point4)
{
    const double sampleRate = 48000.0;
    const auto x = orvtest::sine (1000.0, sampleRate, (std::size_t) orvtest::samplesOf (0.5, sampleRate), 0.02);

    auto midStage = makeStage (sampleRate, 512, true);
    const auto mid = run (*midStage, mono (x), 512);
    EXPECT_EQ (mid.left, mid.right);

    Signal negated (x);
    for (auto& v : negated)
        v = -v;
    auto sideStage = makeStage (sampleRate, 512, true);
    const auto side = run (*sideStage, Stereo{x, negated}, 512);

    const double ratio =
        amplitudeAt (side.left, 1000.0, sampleRate, 0.2) / amplitudeAt (mid.left, 1000.0, sampleRate, 0.2);
    EXPECT_NEAR (ratio, 1.4, 1.0e-3);
    EXPECT_NEAR (amplitudeAt (side.right, 1000.0, sampleRate, 0.2), amplitudeAt (side.left, 1000.0, sampleRate, 0.2),
                 1.0e-6);
}

// ---- Legacy switching ------------------------------------------------------------------------

namespace
{
/** Two stages fed the same history; the second is switched away from its mode and back. */
struct SwitchedPair
{
    SwitchedPair (double sampleRate, bool legacy, const Stereo& history)
        : steady (makeStage (sampleRate, 512, legacy))
        , switched (makeStage (sampleRate, 512, legacy))
    {
        run (*steady, history, 512);
        run (*switched, history, 512);
        switched->setLegacyMode (!legacy);
        switched->setLegacyMode (legacy);
        steady->setLegacyMode (legacy);
    }

    std::unique_ptr<FinishingStage> steady, switched;
};
} // namespace

TEST (FinishingLegacySwitch, ResetsTheLimiterGain)
{
    const double sampleRate = 48000.0;
    const auto loud =
        mono (orvtest::sine (1000.0, sampleRate, (std::size_t) orvtest::samplesOf (0.3, sampleRate), 0.5));
    SwitchedPair pair (sampleRate, false, loud);

    // The next cycles of the same sine: the reset limiter starts from unity gain and lets
    // the first peak through to the clipper, the running one stays at its ceiling.
    const auto next =
        mono (orvtest::sine (1000.0, sampleRate, (std::size_t) orvtest::samplesOf (0.3, sampleRate), 0.5));
    const auto steady = run (*pair.steady, next, 512);
    const auto switched = run (*pair.switched, next, 512);

    const auto firstMs = (size_t) orvtest::samplesOf (0.001, sampleRate);
    EXPECT_LT (orvtest::peak (orvtest::slice (steady.left, 0, firstMs)), 0.88);
    EXPECT_GT (orvtest::peak (orvtest::slice (switched.left, 0, firstMs)), 0.95);
}

TEST (FinishingLegacySwitch, ResetsTheDcBlocker)
{
    const double sampleRate = 48000.0;
    const Stereo constant = mono (Signal ((size_t) orvtest::samplesOf (0.5, sampleRate), 0.1f));
    SwitchedPair pair (sampleRate, false, constant);

    // A blocker that forgot the constant passes it again as a fresh step.
    const Stereo more = mono (Signal (512, 0.1f));
    const auto steady = run (*pair.steady, more, 512);
    const auto switched = run (*pair.switched, more, 512);

    EXPECT_LT (orvtest::peak (steady.left), 1.0e-3);
    EXPECT_GT (orvtest::peak (switched.left), 0.1);
}

TEST (FinishingLegacySwitch, LeavesTheEqualiserAndOversamplerRunning)
{
    // In legacy mode only the equaliser and the oversampler hold state: after a loud burst
    // their tails must ring on identically through a switch there and back.
    for (double sampleRate : kRates)
    {
        const auto burst =
            mono (orvtest::sine (100.0, sampleRate, (std::size_t) orvtest::samplesOf (0.05, sampleRate), 0.5));
        SwitchedPair pair (sampleRate, true, burst);

        const auto steady = run (*pair.steady, silence (2048), 512);
        const auto switched = run (*pair.switched, silence (2048), 512);

        EXPECT_GT (orvtest::peak (steady.left), 1.0e-3);
        EXPECT_EQ (steady.left, switched.left);
        EXPECT_EQ (steady.right, switched.right);
    }
}

// ---- Silence, finiteness, real-time safety ---------------------------------------------------

TEST (FinishingStage, SilenceInGivesExactSilenceOutAfterSettling)
{
    for (double sampleRate : kRates)
    {
        for (bool legacy : {false, true})
        {
            auto stage = makeStage (sampleRate, 512, legacy);
            EXPECT_EQ (orvtest::peak (run (*stage, silence (2048), 512).left), 0.0);

            run (*stage,
                 mono (orvtest::sine (220.0, sampleRate, (std::size_t) orvtest::samplesOf (0.2, sampleRate), 0.8)),
                 512);
            const auto out = run (*stage, silence (orvtest::samplesOf (2.0, sampleRate)), 512);
            const auto last = tail (out.left, 0.1, sampleRate);
            EXPECT_EQ (orvtest::peak (last), 0.0) << sampleRate << " legacy " << legacy;
            EXPECT_EQ (orvtest::peak (tail (out.right, 0.1, sampleRate)), 0.0);
        }
    }
}

TEST (FinishingStage, OutputStaysFiniteAndBoundedForHugeInputs)
{
    for (bool legacy : {false, true})
    {
        const double sampleRate = 44100.0;

        // Clipped this hard the sine becomes a square wave: only the down-sampler's ringing
        // at its edges (Gibbs, about 26 %) passes magnitude 1.
        auto smooth = makeStage (sampleRate, 512, legacy);
        const auto held = run (*smooth, mono (orvtest::sine (60.0, sampleRate, (std::size_t) 8192, 1.0e4)), 512);
        EXPECT_LT (std::max (orvtest::peak (held.left), orvtest::peak (held.right)), 1.3);

        // Spikes on one side only: whatever rings, nothing blows up.
        auto spiky = makeStage (sampleRate, 512, legacy);
        auto in = mono (orvtest::sine (60.0, sampleRate, (std::size_t) 8192, 1.0e4));
        for (size_t i = 0; i < in.left.size(); i += 97)
            in.right[i] = -3.0e4f;
        const auto out = run (*spiky, in, 512);
        EXPECT_TRUE (orvtest::allFinite (out.left) && orvtest::allFinite (out.right));
        EXPECT_LT (std::max (orvtest::peak (out.left), orvtest::peak (out.right)), 4.0);
    }
}

TEST (FinishingStage, StaysStableAndShelvesTheTopAtEveryHostRate)
{
    // From 8 kHz (where the 5 kHz shelf's corner lies beyond Nyquist) to 384 kHz: the
    // output stays finite, a tone in the middle passes as it does at 44.1 kHz, and one
    // near the top of the band is lifted above it by the shelf.
    auto gainDb = [] (double frequency, double sampleRate)
    {
        auto stage = makeStage (sampleRate, 512, false);
        const auto out =
            run (*stage,
                 mono (orvtest::sine (frequency, sampleRate, (std::size_t) orvtest::samplesOf (0.5, sampleRate), 0.02)),
                 512);
        if (!orvtest::allFinite (out.left) || !orvtest::allFinite (out.right))
            return std::numeric_limits<double>::quiet_NaN();
        return 20.0 * std::log10 (amplitudeAt (out.left, frequency, sampleRate, 0.1) / 0.02);
    };
    const double middleAt44k = gainDb (1000.0, 44100.0);

    for (double sampleRate : {8000.0, 11025.0, 22050.0, 44100.0, 192000.0, 384000.0})
    {
        SCOPED_TRACE (sampleRate);
        const double middle = gainDb (1000.0, sampleRate);
        const double top = gainDb (std::min (0.4 * sampleRate, 12000.0), sampleRate);
        ASSERT_TRUE (std::isfinite (middle) && std::isfinite (top));
        EXPECT_NEAR (middle, middleAt44k, 1.5);
        EXPECT_GT (top, middle + 1.0);
    }
}

TEST (FinishingStage, BeforePrepareOnlyDriveAndWideningAct)
{
    // Pass-through equaliser, no clip: a hot input comes out driven but unbent.
    FinishingStage stage;
    stage.setLegacyMode (true);
    const auto in = mono (orvtest::sine (500.0, 44100.0, (std::size_t) 1024, 0.9));
    const auto out = run (stage, in, 1024);

    for (size_t i = 0; i < in.left.size(); ++i)
        ASSERT_EQ (out.left[i], in.left[i] * 1.4f);
    EXPECT_EQ (out.left, out.right);
}

TEST (FinishingStage, ProcessingAndSwitchingDoNotAllocate)
{
    FinishingStage stage;
    stage.prepare (48000.0, 512);

    // From the very first sample after prepare, through mode switches and an oversized block.
    auto buffer = mono (orvtest::sine (440.0, 48000.0, (std::size_t) 4 * 512, 0.9));
    juce::ScopedNoDenormals noDenormals;
    orvtest::AllocationScope scope;

    for (int block = 0; block < 16; ++block)
    {
        stage.setLegacyMode ((block / 4) % 2 == 1);
        stage.process (buffer.left.data(), buffer.right.data(), 512);
    }
    stage.process (buffer.left.data(), buffer.right.data(), 4 * 512);

    EXPECT_EQ (scope.count(), 0u);
}

TEST (FinishingStage, ABlockLongerThanPreparedMatchesPreparedSizedBlocks)
{
    const double sampleRate = 48000.0;
    const int prepared = 256;
    const auto in = mono (orvtest::sine (3000.0, sampleRate, (std::size_t) prepared * 4 * 3, 0.7));

    auto reference = makeStage (sampleRate, prepared, false);
    const auto expected = run (*reference, in, prepared);

    auto oversized = makeStage (sampleRate, prepared, false);
    const auto out = run (*oversized, in, prepared * 4);

    EXPECT_EQ (out.left, expected.left);
    EXPECT_EQ (out.right, expected.right);
}
