#include "dsp/FormantBank.h"
#include "dsp/TptFilter.h"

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

void FormantBank::prepare (double sampleRate, int, float bodyFactor)
{
    const auto ceiling = (float) (kMaxCentreRatio * sampleRate);
    float lanes[4][4] = {}; // g, h, g + R2, 1/Q; the fourth band stays silent

    for (int k = 0; k < kNumBands; ++k)
    {
        const float centre = kFormantBands[k].centreHz * bodyFactor;
        centres[k] = centre < kMinCentreHz ? kMinCentreHz : std::min (centre, ceiling);

        const auto c = TptCoefficients::design (sampleRate, centres[k], kFormantBands[k].resonance);
        lanes[0][k] = c.g;
        lanes[1][k] = c.h;
        lanes[2][k] = c.g + c.R2;
        lanes[3][k] = 1.0f / kFormantBands[k].resonance;
    }

    g = Float4::load (lanes[0]);
    h = Float4::load (lanes[1]);
    gPlusR2 = Float4::load (lanes[2]);
    invQ = Float4::load (lanes[3]);
    reset();
}
} // namespace orvanth
