/*
 * Designs the coefficients of the bank's three biquad sections per line from the Audio EQ Cookbook
 * formulas. prepare caches each section's cos w0 and alpha for the new rate and clears the states
 * without touching coefficients, so coefficients set earlier keep the old rate until setGains runs
 * again from the cached corners.
 */
#include "rooms/AbsorptionFilterBank.h"

#include <cmath>

namespace Morrowhall
{
namespace
{
constexpr double kTwoPi = 6.28318530717958647692;
constexpr double kSqrtTwo = 1.41421356237309504880; // shelf alpha factor at slope 1

enum SectionIndex
{
    lowShelf = 0,
    peak = 1,
    highShelf = 2
};
} // namespace

// Unity b0 with every other coefficient and state at zero makes each section output its input
// unchanged, the bank's state before any setGains.
AbsorptionFilterBank::Sections AbsorptionFilterBank::passThrough() noexcept
{
    Sections s;
    s.b0.fill (1.0f);
    for (auto* a : {&s.b1, &s.b2, &s.a1, &s.a2, &s.s1, &s.s2})
        a->fill (0.0f);
    return s;
}

void AbsorptionFilterBank::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    // Shelves take alpha = sin w0 / 2 · sqrt 2, the cookbook's shelf form at slope 1; the peak
    // takes sin w0 / (2Q), which is sin w0 / 3 at Q 1.5.
    auto corner = [this] (float hz, double alphaScale)
    {
        const double w0 = kTwoPi * hz / sampleRate;
        return Corner{std::cos (w0), std::sin (w0) * alphaScale};
    };
    corners[lowShelf] = corner (kLowShelfHz, 0.5 * kSqrtTwo);
    corners[peak] = corner (kPeakHz, 1.0 / (2.0 * kPeakQ));
    corners[highShelf] = corner (kHighShelfHz, 0.5 * kSqrtTwo);

    reset();
}

void AbsorptionFilterBank::reset() noexcept
{
    for (auto& s : sections)
    {
        s.s1.fill (0.0f);
        s.s2.fill (0.0f);
    }
}

void AbsorptionFilterBank::setGains (std::size_t line, float lowGain, float midGain, float highGain) noexcept
{
    // Divides every coefficient by a0, so the sections' process can run with an implied a0 of 1.
    auto store = [line] (Sections& s, double b0, double b1, double b2, double a0, double a1, double a2)
    {
        s.b0[line] = static_cast<float> (b0 / a0);
        s.b1[line] = static_cast<float> (b1 / a0);
        s.b2[line] = static_cast<float> (b2 / a0);
        s.a1[line] = static_cast<float> (a1 / a0);
        s.a2[line] = static_cast<float> (a2 / a0);
    };

    {
        // A is the square root of the linear gain, the cookbook's 10^(dB/40); at gain 1, A = 1
        // gives b0/a0 = (2 + k)/(2 + k) = 1 and b1 = a1 = −4 cos w0, so the section passes its
        // signal unchanged.
        const double A = std::sqrt (static_cast<double> (lowGain));
        const auto& c = corners[lowShelf];
        const double k = 2.0 * std::sqrt (A) * c.alpha;
        store (sections[lowShelf], A * ((A + 1.0) - (A - 1.0) * c.cosW0 + k),
               2.0 * A * ((A - 1.0) - (A + 1.0) * c.cosW0), A * ((A + 1.0) - (A - 1.0) * c.cosW0 - k),
               (A + 1.0) + (A - 1.0) * c.cosW0 + k, -2.0 * ((A - 1.0) + (A + 1.0) * c.cosW0),
               (A + 1.0) + (A - 1.0) * c.cosW0 - k);
    }
    {
        const double A = std::sqrt (static_cast<double> (midGain));
        const auto& c = corners[peak];
        store (sections[peak], 1.0 + c.alpha * A, -2.0 * c.cosW0, 1.0 - c.alpha * A, 1.0 + c.alpha / A, -2.0 * c.cosW0,
               1.0 - c.alpha / A);
    }
    {
        const double A = std::sqrt (static_cast<double> (highGain));
        const auto& c = corners[highShelf];
        const double k = 2.0 * std::sqrt (A) * c.alpha;
        store (sections[highShelf], A * ((A + 1.0) + (A - 1.0) * c.cosW0 + k),
               -2.0 * A * ((A - 1.0) + (A + 1.0) * c.cosW0), A * ((A + 1.0) + (A - 1.0) * c.cosW0 - k),
               (A + 1.0) - (A - 1.0) * c.cosW0 + k, 2.0 * ((A - 1.0) - (A + 1.0) * c.cosW0),
               (A + 1.0) - (A - 1.0) * c.cosW0 - k);
    }
}
} // namespace Morrowhall
