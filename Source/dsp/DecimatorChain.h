#pragma once

#include <juce_dsp/juce_dsp.h>

namespace orvanth
{
/** The decimation low-pass of one oversampling factor: an 8th-order Butterworth as four
    biquad sections, designed by the framework and run here in transposed direct form II
    (the framework's own per-sample filter call is too heavy for K calls per sample). */
class DecimatorChain
{
public:
    static constexpr int kSections = 4;
    static constexpr int kOrder = 2 * kSections;

    /** Designs the chain for a cutoff in Hz at the oversampled rate and zeroes its state. */
    void design (float cutoffHz, double oversampledRate)
    {
        const auto sections = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (
            cutoffHz, oversampledRate, kOrder);
        jassert (sections.size() == kSections);

        for (int k = 0; k < kSections; ++k)
        {
            // Normalised by the framework: b0, b1, b2, a1, a2 (a0 = 1).
            const auto* c = sections[k]->getRawCoefficients();
            for (int i = 0; i < 5; ++i)
                coefficients[k][i] = c[i];
        }
        reset();
    }

    void reset() noexcept
    {
        for (auto& s : state)
            s[0] = s[1] = 0.0f;
    }

    float process (float x) noexcept
    {
        for (int k = 0; k < kSections; ++k)
        {
            const float* c = coefficients[k];
            float* s = state[k];
            const float y = c[0] * x + s[0];
            s[0] = c[1] * x - c[3] * y + s[1];
            s[1] = c[2] * x - c[4] * y;
            x = y;
        }
        return x;
    }

private:
    float coefficients[kSections][5] = {};
    float state[kSections][2] = {};
};
} // namespace orvanth
