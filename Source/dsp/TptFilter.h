#pragma once

#include <cmath>

namespace orvanth
{
/** Coefficients of a topology-preserving-transform state-variable filter, computed exactly
    as juce::dsp::StateVariableTPTFilter<float> computes them (same precision, same order),
    so the inline filters below give that filter's output sample for sample. */
struct TptCoefficients
{
    float g = 0.0f;  // tan (pi·fc / sr)
    float h = 0.0f;  // 1 / (1 + R2·g + g²)
    float R2 = 0.0f; // 1 / resonance

    static TptCoefficients design (double sampleRate, float cutoffHz, float resonance) noexcept
    {
        constexpr double pi = 3.141592653589793238;
        TptCoefficients c;
        c.g = (float) std::tan (pi * cutoffHz / sampleRate);
        c.R2 = (float) (1.0 / resonance);
        c.h = (float) (1.0 / (1.0 + c.R2 * c.g + c.g * c.g));
        return c;
    }
};

/** One TPT state-variable low-pass, inline: the framework's filter costs a call and a
    type switch per sample, which the voice's per-sample tone path cannot afford. */
class TptLowpass
{
public:
    static constexpr float kDefaultCutoffHz = 1000.0f;
    static constexpr float kDefaultResonance = 0.70710678f; // 1/√2

    /** Sets the sample rate, clears the state and recomputes the coefficients. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        coefficients = TptCoefficients::design (sampleRate, cutoffHz, resonance);
    }

    void setCutoffAndResonance (float newCutoffHz, float newResonance) noexcept
    {
        cutoffHz = newCutoffHz;
        resonance = newResonance;
        coefficients = TptCoefficients::design (sampleRate, cutoffHz, resonance);
    }

    float getCutoffFrequency() const noexcept { return cutoffHz; }
    float getResonance() const noexcept { return resonance; }

    void reset() noexcept { s1 = s2 = 0.0f; }

    float process (float x) noexcept
    {
        const auto [g, h, R2] = coefficients;
        const float yHP = h * (x - s1 * (g + R2) - s2);
        const float yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const float yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        return yLP;
    }

private:
    TptCoefficients coefficients = TptCoefficients::design (44100.0, kDefaultCutoffHz, kDefaultResonance);
    double sampleRate = 44100.0;
    float cutoffHz = kDefaultCutoffHz;
    float resonance = kDefaultResonance;
    float s1 = 0.0f, s2 = 0.0f;
};
} // namespace orvanth
