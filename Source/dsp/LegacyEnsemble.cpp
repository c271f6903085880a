/*
 * Builds a chorus-like ensemble from the mono sum of the dry input. That sum is written into one
 * power-of-two circular line. Three linearly interpolated taps read the line, each swept by its
 * own sine around a 12 ms centre. mix scales the sweep depth and the tap level, and ducks the dry
 * signal.
 */
#include "dsp/LegacyEnsemble.h"
#include "dsp/DelayBufferSize.h"

#include <algorithm>
#include <cmath>

namespace orvanth
{
namespace
{
constexpr double kLongestDelaySeconds = 0.06;
constexpr float kCentreDelaySeconds = 0.012f;
constexpr float kDepthMinMs = 1.5f;
constexpr float kDepthSpanMs = 4.5f;
constexpr float kTapShare = 0.85f; // of the mix
constexpr float kTapGain = 0.65f;
constexpr float kDryDuck = 0.4f; // of the tap share
constexpr float kTwoPi = 6.28318530717958647692f;
} // namespace

void LegacyEnsemble::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // The +3 leaves room beyond the longest delay. Wrapping with `& mask` relies on bufferSize
    // being a power of two.
    bufferSize = powerOfTwoAbove ((int) std::ceil (kLongestDelaySeconds * sampleRate) + 3);
    mask = bufferSize - 1;
    buffer.assign ((size_t) bufferSize, 0.0f);
    writeIndex = 0;
    phases = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f};
    rates = kRatesHz;
}

void LegacyEnsemble::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    phases = {0.0f, 0.0f, 0.0f};
}

void LegacyEnsemble::process (const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                              int numSamples) noexcept
{
    if (buffer.empty())
        return;

    const float sr = (float) sampleRate;
    const float centre = kCentreDelaySeconds * sr;
    // At mix 0.55 and 48 kHz, depth is 3.975 ms, or about 191 samples. Delays then span roughly
    // 385..767 samples.
    const float depth = (kDepthMinMs + kDepthSpanMs * mix) * 0.001f * sr;
    // Mix 0 gives tapGain 0 and dryGain 1. Mix 1 gives tapGain 0.5525 and dryGain 0.66.
    const float share = kTapShare * mix;
    const float tapGain = kTapGain * share;
    const float dryGain = 1.0f - kDryDuck * share;

    std::array<float, kNumTaps> increments{};
    for (int k = 0; k < kNumTaps; ++k)
        increments[(size_t) k] = rates[(size_t) k] / sr;

    float* line = buffer.data();
    int w = writeIndex;

    for (int n = 0; n < numSamples; ++n)
    {
        const float inL = dryLeft[n];
        const float inR = dryRight[n];
        line[w] = 0.5f * (inL + inR);

        std::array<float, kNumTaps> taps{};
        for (size_t k = 0; k < (size_t) kNumTaps; ++k)
        {
            // The shortest delay is at least 6 ms, so the sample just written is never read.
            // Negative positions wrap through the mask.
            const float position = (float) w - (std::sin (kTwoPi * phases[k]) * depth + centre);
            const float whole = std::floor (position);
            const int i0 = (int) whole & mask;
            const int i1 = (i0 + 1) & mask;
            taps[k] = line[i0] + (position - whole) * (line[i1] - line[i0]);

            // Each increment is below one cycle, so a single subtraction keeps the phase within
            // 0..1.
            phases[k] += increments[k];
            if (phases[k] >= 1.0f)
                phases[k] -= 1.0f;
        }

        // The middle tap feeds both sides at half weight.
        outLeft[n] = (taps[0] + 0.5f * taps[1]) * tapGain + dryGain * inL;
        outRight[n] = (taps[2] + 0.5f * taps[1]) * tapGain + dryGain * inR;
        w = (w + 1) & mask;
    }

    writeIndex = w;
}
} // namespace orvanth
