#pragma once

#include <juce_dsp/juce_dsp.h>

namespace orvanth
{
/** Three fixed vowel-like band-pass resonances whose centres scale with a body factor.
    Each band is normalised to unit gain at its centre (band output × 1/Q) before its
    own gain, so the bank's output stays comparable to its input. */
class FormantBank
{
public:
    static constexpr int kNumBands = 3;

    /** Prepares the filters for one channel and tunes them: centres are the table's
        frequencies times bodyFactor, held within 40 Hz .. 0.45·sampleRate. */
    void prepare (double sampleRate, int maxBlockSize, float bodyFactor);

    /** Clears the filter states; the tuning stays. */
    void reset() noexcept;

    /** The weighted sum of the three band outputs for one input sample. */
    float process (float x) noexcept
    {
        float sum = 0.0f;
        for (int k = 0; k < kNumBands; ++k)
            sum += bands[k].processSample (0, x) * invQ[k] * gains[k];
        return sum;
    }

    /** Centre frequency of band k in Hz after tuning and clamping. */
    float centreHz (int k) const noexcept { return bands[k].getCutoffFrequency(); }

private:
    juce::dsp::StateVariableTPTFilter<float> bands[kNumBands];
    float gains[kNumBands] = {1.0f, 0.7f, 0.3f};
    float invQ[kNumBands] = {1.0f, 1.0f, 1.0f};
};
} // namespace orvanth
