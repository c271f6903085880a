#pragma once

namespace orvanth
{
/** Multiplies a block by a straight gain line that starts at `from` on sample 0 and
    would reach `to` one sample after the block: sample n gets from + n * (to - from) / N.
    The next block, starting at `to`, continues the line without a kink. */
inline void applyLinearGainRamp (float* data, int numSamples, float from, float to) noexcept
{
    if (numSamples <= 0)
        return;

    const float step = (to - from) / (float) numSamples;
    if (step == 0.0f)
    {
        if (from != 1.0f)
            for (int n = 0; n < numSamples; ++n)
                data[n] *= from;
        return;
    }

    for (int n = 0; n < numSamples; ++n)
        data[n] *= from + (float) n * step;
}
} // namespace orvanth
