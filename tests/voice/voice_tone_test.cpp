#include "VoiceRig.h"
#include "dsp/DecimatorChain.h"
#include "dsp/FormantBank.h"
#include "dsp/TimbreProfile.h"
#include "dsp/VoiceDrive.h"
#include "support/VoiceAnalysis.h"

#include <gtest/gtest.h>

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

TEST (VoiceTone, ProfileLookupInterpolatesTheRows)
{
    // "Form" 0.32 sits 0.24 of the way from row 2 to row 3.
    const auto p = orvanth::lookupProfile (0.32f, false);
    EXPECT_NEAR (p.pulseBlend, 0.24f, 1.0e-5f);
    EXPECT_NEAR (p.pulseWidth, 0.5f, 1.0e-6f);
    EXPECT_NEAR (p.detuneCents, 16.4f, 1.0e-4f);
    EXPECT_NEAR (p.subLevel, 0.152f, 1.0e-5f);
    EXPECT_NEAR (p.toneCutoff, 8280.0f, 0.01f);
    EXPECT_NEAR (p.toneResonance, 0.338f, 1.0e-5f);
    EXPECT_NEAR (p.drive, 0.114f, 1.0e-5f);
    EXPECT_NEAR (p.formantAmount, 0.0f, 1.0e-6f);
    EXPECT_NEAR (p.levelTrim, 0.74868f, 1.0e-5f);

    const auto top = orvanth::lookupProfile (1.0f, false);
    EXPECT_FLOAT_EQ (top.toneCutoff, 1300.0f);
    EXPECT_FLOAT_EQ (top.levelTrim, 1.004f);
    EXPECT_FLOAT_EQ (orvanth::lookupProfile (1.7f, false).toneCutoff, 1300.0f);
    EXPECT_FLOAT_EQ (orvanth::lookupProfile (-0.3f, false).toneCutoff, 20000.0f);

    // Legacy mode swaps only the level trims.
    const auto legacy = orvanth::lookupProfile (0.5f, true);
    EXPECT_NEAR (legacy.levelTrim, 0.9395f, 1.0e-5f);
    EXPECT_NEAR (orvanth::lookupProfile (0.5f, false).levelTrim, 0.788f, 1.0e-5f);
    EXPECT_FLOAT_EQ (legacy.toneCutoff, orvanth::lookupProfile (0.5f, false).toneCutoff);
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

TEST (VoiceTone, AntiAliasedDriveFollowsTanhAndAliasesLess)
{
    // Held input: tanh exactly; slow ramp: tanh of the midpoint between samples.
    double prev = 0.0, prevDecay = orvanth::VoiceDrive::decayTerm (0.0);
    const float scale = 2.4f;
    for (int i = 0; i < 400; ++i)
    {
        const float x = -2.0f + 0.01f * (float) i;
        const double u = x * scale * 0.5, p = prev;
        const float y = orvanth::VoiceDrive::antiAliased (x, scale, prev, prevDecay);
        if (i > 0)
            ASSERT_NEAR (y, std::tanh (0.5 * (u + p)) / (scale * 0.5), 2.0e-5) << x;
    }
    const float held = orvanth::VoiceDrive::antiAliased (0.7f, scale, prev, prevDecay);
    const float again = orvanth::VoiceDrive::antiAliased (0.7f, scale, prev, prevDecay);
    juce::ignoreUnused (held);
    EXPECT_NEAR (again, std::tanh (0.7 * scale * 0.5) / (scale * 0.5), 1.0e-6);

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
