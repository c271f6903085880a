#pragma once

#include <juce_dsp/juce_dsp.h>

namespace orvanth
{
/** One second-order section in transposed direct form II, inline, with the arithmetic of
    juce::dsp::IIR::Filter<float>::processSample for an order-2 design: the same products and
    sums in the same order, so it gives the same bits without the generic filter's call and
    order loop per sample. The coefficients are copied from a juce IIR design. */
struct BiquadSection
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s0 = 0.0f, s1 = 0.0f;

    /** Takes the normalised b0, b1, b2, a1, a2 of a second-order juce design; the state stays. */
    void setCoefficients (const juce::dsp::IIR::Coefficients<float>& design) noexcept
    {
        jassert (design.getFilterOrder() == 2 && design.coefficients.size() == 5);
        const float* c = design.coefficients.begin();
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
        a1 = c[3];
        a2 = c[4];
    }

    void reset() noexcept { s0 = s1 = 0.0f; }

    float processSample (float x) noexcept
    {
        const float y = (b0 * x) + s0;
        s0 = (b1 * x) - (a1 * y) + s1;
        s1 = (b2 * x) - (a2 * y);
        return y;
    }

    /** Flushes states below 1e-8 to zero, as the juce filter's snapToZero does. */
    void snapToZero() noexcept
    {
        juce::dsp::util::snapToZero (s0);
        juce::dsp::util::snapToZero (s1);
    }
};
} // namespace orvanth
