// The inline biquad against juce's generic IIR filter it replaces in per-sample loops.
#include "dsp/BiquadSection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// Both filters get the same coefficients and the same input, and every output must have the
// identical bit pattern. snapToZero is called on both every 512 samples, so the state snapping is
// compared as well as the arithmetic.
TEST (BiquadSection, MatchesJuceFilterBitForBit)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    struct Case
    {
        const char* name;
        Coefficients::Ptr design;
    };
    const Case cases[] = {
        {"low shelf 44.1 kHz", Coefficients::makeLowShelf (44100.0, 120.0, 0.7f, 1.8f)},
        {"peak 48 kHz", Coefficients::makePeakFilter (48000.0, 2500.0, 1.4f, 0.5f)},
        {"high shelf 96 kHz", Coefficients::makeHighShelf (96000.0, 9000.0, 0.6f, 2.5f)},
        {"low-pass 96 kHz, 30 Hz", Coefficients::makeLowPass (96000.0, 30.0)},
    };

    for (const auto& c : cases)
    {
        juce::dsp::IIR::Filter<float> reference;
        reference.coefficients = c.design;
        reference.reset();
        orvanth::BiquadSection section;
        section.setCoefficients (*c.design);

        // The fixed seed gives every case the same reproducible noise.
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (int n = 0; n < 48000; ++n)
        {
            // Noise, then silence long enough for the state snapping to matter.
            const float x = n < 24000 ? dist (rng) : 0.0f;
            const float want = reference.processSample (x);
            const float got = section.processSample (x);
            // memcmp compares bits, so it also tells -0.0 from 0.0 and catches a NaN that == would
            // only report as unequal.
            ASSERT_EQ (std::memcmp (&want, &got, sizeof want), 0) << c.name << " sample " << n;
            if (n % 512 == 511)
            {
                reference.snapToZero();
                section.snapToZero();
            }
        }
    }
}
