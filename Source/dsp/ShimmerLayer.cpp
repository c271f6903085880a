/*
 * Prepares, clears and restarts the shimmer layer's two pitch shifters and its per-channel
 * low-pass cascades. prepare sizes the fade for the rate and designs the filters; reset clears
 * them and stops any fade; restart resets, then arms a full fade-in.
 */
#include "dsp/ShimmerLayer.h"

#include <algorithm>

namespace orvanth
{
namespace
{
/** The low-pass corner as a fraction of the rate: an octave up it lands at 0.44 sr. */
constexpr float kCornerRatio = 0.22f;
// Each biquad section is second order, so four sections give the 8th-order design.
constexpr int kLowpassOrder = 2 * ShimmerLayer::kNumSections;
} // namespace

void ShimmerLayer::prepare (double sampleRate)
{
    // At 44100 Hz, 0.01 s gives 441 samples; the floor of 1 keeps the fade's division in process
    // nonzero.
    fadeInLength = std::max (1, (int) (kRestartFadeSeconds * sampleRate));
    fadeInRemaining = 0;
    shifterLeft.prepare (sampleRate);
    shifterRight.prepare (sampleRate);
    shifterLeft.setTargetRatio (kShiftRatio);
    shifterRight.setTargetRatio (kShiftRatio);

    const float corner = kCornerRatio * (float) sampleRate;
    const auto sections =
        juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (corner, sampleRate, kLowpassOrder);
    jassert (sections.size() == kNumSections);

    for (int k = 0; k < kNumSections && k < sections.size(); ++k)
    {
        lowpassLeft[(size_t) k].setCoefficients (*sections[k]);
        lowpassRight[(size_t) k].setCoefficients (*sections[k]);
        lowpassLeft[(size_t) k].reset();
        lowpassRight[(size_t) k].reset();
    }
}

void ShimmerLayer::reset() noexcept
{
    shifterLeft.clear();
    shifterRight.clear();
    for (auto& f : lowpassLeft)
        f.reset();
    for (auto& f : lowpassRight)
        f.reset();
    fadeInRemaining = 0;
}

void ShimmerLayer::restart() noexcept
{
    reset();
    // Must follow reset, which zeroes the fade count.
    fadeInRemaining = fadeInLength;
}
} // namespace orvanth
