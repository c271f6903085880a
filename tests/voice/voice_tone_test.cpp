#include "VoiceRig.h"
#include "dsp/DecimatorChain.h"
#include "dsp/FormantBank.h"
#include "dsp/TimbreProfile.h"
#include "dsp/VoiceDrive.h"
#include "support/VoiceAnalysis.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

using namespace orvtest;

namespace
{
/** Magnitude response of the formant bank at f, from its impulse response. */
struct BankResponse
{
    Signal impulse;
    double sampleRate;

    BankResponse (double sr, float bodyFactor)
        : sampleRate (sr)
    {
        orvanth::FormantBank bank;
        bank.prepare (sr, 512, bodyFactor);
        impulse.resize (16384);
        for (size_t i = 0; i < impulse.size(); ++i)
            impulse[i] = bank.process (i == 0 ? 1.0f : 0.0f);
    }

    double at (double hz) const { return goertzelAmplitude (impulse, hz, sampleRate) * (double) impulse.size() / 2.0; }

    /** Frequency of the largest response between lo and hi, in 1 Hz steps. */
    double peakBetween (double lo, double hi) const
    {
        double best = lo, bestValue = 0.0;
        for (double f = lo; f <= hi; f += 1.0)
            if (at (f) > bestValue)
                bestValue = at (f), best = f;
        return best;
    }
};
} // namespace

TEST (VoiceTone, FormantBankPeaksAtItsScaledCentres)
{
    const double centres[] = {680.0, 1180.0, 2700.0};
    const double gains[] = {1.0, 0.7, 0.3};
    for (float body : {0.94f, 1.0f, 1.06f})
    {
        SCOPED_TRACE (body);
        const BankResponse response (48000.0, body);
        for (int k = 0; k < 3; ++k)
        {
            const double centre = centres[k] * body;
            const double found = response.peakBetween (centre * 0.85, centre * 1.15);
            EXPECT_NEAR (found / centre, 1.0, 0.03) << "band " << k;
            // Each band is normalised to its own gain at the centre (neighbours add a little).
            EXPECT_NEAR (response.at (found), gains[k], 0.2 * gains[k] + 0.05) << "band " << k;
        }
        // Well between bands the bank is quiet.
        EXPECT_LT (response.at (centres[0] * body * 0.4), 0.2);
    }
}

TEST (VoiceTone, FormantCentresStayBelowNyquist)
{
    orvanth::FormantBank bank;
    bank.prepare (6000.0, 64, 1.06f);
    EXPECT_FLOAT_EQ (bank.centreHz (2), 0.45f * 6000.0f);
    EXPECT_FLOAT_EQ (bank.centreHz (0), 680.0f * 1.06f);
}

TEST (VoiceTone, FormantRowsLiftTheFirstFormant)
{
    // Harmonic levels of a low note divided by those of its ideal waveform give the
    // chain's response; the formant rows show a bump around the first formant against
    // harmonics at 0.6 and 1.4 times its frequency. Rows without formants show none.
    struct Case
    {
        const char* name;
        float form;
        double pulseWidth; // 0 for a saw
        double minBumpDb, maxBumpDb;
    };
    const Case cases[] = {
        {"row 0, saw, no formants", 0.0f, 0.0, -1.0, 1.0},
        {"row 4, driven saw, no formants", 4.0f / 7.0f, 0.0, -1.5, 1.0},
        {"row 5, formants 0.3", 5.0f / 7.0f, 0.25, 1.5, 12.0},
        {"row 6, formants 1", 6.0f / 7.0f, 0.15, 6.0, 20.0},
        {"row 7, formants 0.15", 1.0f, 0.0, 1.0, 8.0},
    };

    const double sr = 48000.0;
    const int note = 40;
    const double f = noteHz (note);
    for (const auto& c : cases)
        for (juce::int64 seed : {(juce::int64) 1, (juce::int64) 123456789012})
        {
            SCOPED_TRACE (testing::Message() << c.name << ", seed " << seed);
            VoiceRig rig (sr, 256, seed);
            rig.form = c.form;
            rig.start (note);
            const auto out = slice (rig.render ((int) (3.2 * sr)), (size_t) (0.2 * sr), (size_t) (3.0 * sr));

            auto idealLevel = [&] (int k) {
                return c.pulseWidth > 0.0 ? std::abs (std::sin (juce::MathConstants<double>::pi * k * c.pulseWidth)) / k
                                          : 1.0 / k;
            };
            // The harmonic nearest a frequency, stepping off the pulse's spectral nulls.
            auto harmonicNear = [&] (double hz)
            {
                int k = std::max (2, (int) std::lround (hz / f));
                if (idealLevel (k) < 0.4 / k)
                    k += hz / f > k ? 1 : -1;
                return k;
            };
            auto responseDb = [&] (int k)
            {
                const double measured = bandEnergy (out, (k - 0.3) * f, (k + 0.3) * f, sr);
                return powerDb (measured) - 20.0 * std::log10 (idealLevel (k));
            };

            const double formant = 680.0 * rig.voice.formantBodyFactor();
            const double bump = responseDb (harmonicNear (formant)) - 0.5 * (responseDb (harmonicNear (0.6 * formant)) +
                                                                             responseDb (harmonicNear (1.4 * formant)));
            EXPECT_GE (bump, c.minBumpDb);
            EXPECT_LE (bump, c.maxBumpDb);
        }
}

TEST (VoiceTone, ProfileLookupInterpolatesTheRowsAndClamps)
{
    auto fields = [] (const orvanth::TimbreProfile& p)
    {
        return std::array<float, orvanth::kProfileColumns>{p.pulseBlend, p.pulseWidth,    p.detuneCents,
                                                           p.subLevel,   p.toneCutoff,    p.toneResonance,
                                                           p.drive,      p.formantAmount, p.levelTrim};
    };
    constexpr int rows = orvanth::kNumProfiles;

    for (bool legacy : {false, true})
    {
        SCOPED_TRACE (legacy ? "legacy" : "modern");
        // Each row stands at r / 7 and the way between two rows is a straight line.
        for (int r = 0; r + 1 < rows; ++r)
            for (float fraction : {0.24f, 0.5f, 0.9f})
            {
                const auto lower = fields (orvanth::lookupProfile ((float) r / (float) (rows - 1), legacy));
                const auto upper = fields (orvanth::lookupProfile ((float) (r + 1) / (float) (rows - 1), legacy));
                const auto between =
                    fields (orvanth::lookupProfile (((float) r + fraction) / (float) (rows - 1), legacy));
                for (size_t c = 0; c < lower.size(); ++c)
                    EXPECT_NEAR (between[c], lower[c] + fraction * (upper[c] - lower[c]),
                                 1.0e-5f * std::max (1.0f, std::abs (upper[c])))
                        << "row " << r << " + " << fraction << ", column " << c;
            }

        // "Form" beyond either end, or none at all, reads as the nearest end.
        EXPECT_EQ (fields (orvanth::lookupProfile (1.7f, legacy)), fields (orvanth::lookupProfile (1.0f, legacy)));
        EXPECT_EQ (fields (orvanth::lookupProfile (-0.3f, legacy)), fields (orvanth::lookupProfile (0.0f, legacy)));
        EXPECT_EQ (fields (orvanth::lookupProfile (std::numeric_limits<float>::quiet_NaN(), legacy)),
                   fields (orvanth::lookupProfile (0.0f, legacy)));
    }

    // Legacy mode swaps only the level trims, for its own ones.
    const float modernTrims[] = {0.75f, 0.892f, 0.831f, 0.488f, 1.088f, 0.84f, 0.69f, 1.004f};
    const float legacyTrims[] = {0.615f, 0.991f, 0.973f, 0.559f, 1.32f, 1.0f, 0.542f, 1.2f};
    ASSERT_EQ (rows, 8);
    for (int r = 0; r < rows; ++r)
    {
        const float form = (float) r / (float) (rows - 1);
        auto modern = fields (orvanth::lookupProfile (form, false));
        auto legacy = fields (orvanth::lookupProfile (form, true));
        EXPECT_NEAR (legacy.back(), legacyTrims[r], 1.0e-6f) << r;
        EXPECT_NEAR (modern.back(), modernTrims[r], 1.0e-6f) << r;
        modern.back() = legacy.back() = 0.0f;
        EXPECT_EQ (modern, legacy) << r;
    }
}

TEST (VoiceTone, DecimatorMatchesTheDesignedButterworth)
{
    // The chain runs the framework's design itself: it must give the framework filter's output.
    for (double sr : {44100.0, 96000.0})
        for (double factor : {2.0, 4.0})
        {
            orvanth::DecimatorChain chain;
            chain.design ((float) (0.44 * sr), factor * sr);
            const auto sections = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (
                (float) (0.44 * sr), factor * sr, 8);
            std::vector<juce::dsp::IIR::Filter<float>> reference;
            for (auto* c : sections)
                reference.emplace_back (c);

            juce::Random noise (7);
            for (int i = 0; i < 4096; ++i)
            {
                const float x = noise.nextFloat() * 2.0f - 1.0f;
                float y = x;
                for (auto& f : reference)
                    y = f.processSample (y);
                ASSERT_NEAR (chain.process (x), y, 1.0e-6f) << i;
            }

            // And it passes the audio band while stopping what would fold back.
            chain.reset();
            Signal low, high;
            for (int i = 0; i < 8192; ++i)
            {
                const double t = i / (factor * sr);
                low.push_back (
                    chain.process ((float) std::sin (2.0 * juce::MathConstants<double>::pi * 0.25 * sr * t)));
            }
            chain.reset();
            for (int i = 0; i < 8192; ++i)
            {
                const double t = i / (factor * sr);
                high.push_back (
                    chain.process ((float) std::sin (2.0 * juce::MathConstants<double>::pi * 0.8 * sr * t)));
            }
            EXPECT_NEAR (rms (slice (low, 4096, 4096)), std::sqrt (0.5), 0.02);
            EXPECT_LT (toDb (rms (slice (high, 4096, 4096)) / std::sqrt (0.5)), -40.0);
        }
}

namespace
{
/** The modern drive's definition in double precision, one sample at a time: the
    difference quotient of ln cosh, or tanh of the midpoint for steps below 1e-5. */
double referenceDrive (double u, double prev)
{
    auto lnCosh = [] (double v)
    {
        v = std::abs (v);
        return v + std::log1p (std::exp (-2.0 * v)) - std::log (2.0);
    };
    return std::abs (u - prev) > 1.0e-5 ? (lnCosh (u) - lnCosh (prev)) / (u - prev) : std::tanh (0.5 * (prev + u));
}

/** Test inputs: held stretches, tiny and moderate steps, zero crossings and large jumps. */
std::vector<float> driveInputs()
{
    juce::Random random (17);
    std::vector<float> x;
    float v = 0.0f;
    for (float step : {0.0f, 1.0e-7f, 1.0e-4f, 0.01f, 0.2f, 3.0f})
        for (int i = 0; i < 1001; ++i)
        {
            v += step * (random.nextFloat() * 2.0f - 1.0f);
            v = juce::jlimit (-4.0f, 4.0f, v);
            x.push_back (i % 97 == 0 ? -v : v);
        }
    return x;
}
} // namespace

TEST (VoiceTone, AntiAliasedDriveMatchesItsDefinition)
{
    const auto input = driveInputs();
    for (float scale : {1.004f, 1.456f, 2.4f})
        for (int block : {1, 3, 4, 64, 257})
        {
            SCOPED_TRACE (testing::Message() << "scale " << scale << ", block " << block);
            auto x = input;
            double prev = 0.3, reference = 0.3;
            const int total = (int) input.size();
            for (int i = 0; i < total; i += block)
                orvanth::VoiceDrive::antiAliased (x.data() + i, std::min (block, total - i), scale, prev);

            const double half = 0.5 * scale;
            double worst = 0.0;
            for (std::size_t i = 0; i < input.size(); ++i)
            {
                const double u = input[i] * half;
                worst = std::max (worst, std::abs (x[i] - referenceDrive (u, reference) / half));
                reference = u;
            }
            EXPECT_LT (worst, 1.0e-6);
            EXPECT_NEAR (prev, reference, 1.0e-6);
        }

    // Held input gives tanh exactly; the curve saturates at 1/(scale/2).
    std::vector<float> held (5, 0.7f);
    double prev = 0.7 * 1.2;
    orvanth::VoiceDrive::antiAliased (held.data(), 5, 2.4f, prev);
    EXPECT_NEAR (held[4], std::tanh (0.7 * 1.2) / 1.2, 1.0e-7);

    auto legacy = input;
    orvanth::VoiceDrive::legacy (legacy.data(), (int) input.size(), 2.4f);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (legacy[i], std::tanh (2.4 * input[i]) / 2.4, 3.0e-7) << input[i];
}

TEST (VoiceTone, AntiAliasedDriveAliasesLessThanThePlainCurve)
{
    // The most driven row on a high note at 2x: the modern drive aliases less than the
    // first version's plain curve.
    const double sr = 44100.0;
    double db[2];
    for (int legacy = 0; legacy < 2; ++legacy)
    {
        VoiceRig rig (sr, 512);
        rig.form = 4.0f / 7.0f;
        rig.eco = 1.0f;
        rig.legacy = (float) legacy;
        rig.attack = 0.002f;
        rig.start (95, 1.0f);
        const auto out = slice (rig.render ((int) (0.35 * sr)), (size_t) (0.05 * sr), (size_t) (0.3 * sr));
        db[legacy] = inharmonicDb (out, sr, noteHz (95));
    }
    EXPECT_LT (db[0], db[1] - 3.0);
}
