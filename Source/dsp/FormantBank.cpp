/*
 * Tunes three band-pass filters from a fixed table of centre frequency and resonance pairs. Each
 * centre is scaled by bodyFactor and clamped to a valid range, and the reciprocal of each
 * resonance is kept for normalising the band. reset() clears the filter states but keeps the
 * tuning.
 */
#include "dsp/FormantBank.h"

#include <algorithm>

namespace orvanth
{
namespace
{
struct FormantBand
{
    float centreHz;
    float resonance;
};

constexpr FormantBand kFormantBands[FormantBank::kNumBands] = {{680.0f, 5.0f}, {1180.0f, 6.0f}, {2700.0f, 6.5f}};

constexpr float kMinCentreHz = 40.0f;
constexpr double kMaxCentreRatio = 0.45; // of the sample rate
} // namespace

void FormantBank::prepare (double sampleRate, int maxBlockSize, float bodyFactor)
{
    const juce::dsp::ProcessSpec spec{sampleRate, (juce::uint32) std::max (maxBlockSize, 1), 1};
    const auto ceiling = (float) (kMaxCentreRatio * sampleRate);

    for (int k = 0; k < kNumBands; ++k)
    {
        auto& band = bands[k];
        band.prepare (spec);
        band.setType (juce::dsp::StateVariableTPTFilterType::bandpass);

        const float centre = kFormantBands[k].centreHz * bodyFactor;
        // Clamps the centre to 40 Hz .. 0.45 × sampleRate. For example, at 8 kHz with bodyFactor
        // 1.5, the third band's 2700 × 1.5 = 4050 Hz is held at 3600 Hz.
        band.setCutoffFrequency (centre < kMinCentreHz ? kMinCentreHz : std::min (centre, ceiling));
        band.setResonance (kFormantBands[k].resonance);
        band.reset();
        invQ[k] = 1.0f / kFormantBands[k].resonance;
    }
}

void FormantBank::reset() noexcept
{
    for (auto& band : bands)
        band.reset();
}
} // namespace orvanth
