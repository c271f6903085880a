#include "HalfbandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace orvanth
{
namespace
{
using Design = juce::dsp::FilterDesign<float>;
using Structure = Design::IIRPolyphaseAllpassStructure;
using Polynomial = juce::dsp::Polynomial<float>;

/** Below this the rounding delay's fraction is pushed up by a whole sample: the Thiran
    all-pass's phase stays nearly linear only for delays not far under one sample. */
constexpr float kMinRoundingFraction = 0.618f;

/** Frequency, as a fraction of the filter's rate, at which the phase slope stands for
    the delay at DC. */
constexpr double kNearDc = 0.0001;

/** The all-pass coefficients of each branch in signal order; the delayed branch's
    leading unit delay is the interleaving of the two phases, not a section. */
template <typename Lanes>
void setCoefficients (Lanes& lanes, const Structure& structure)
{
    juce::Array<float> direct, delayed;

    for (int i = 0; i < structure.directPath.size(); ++i)
        direct.add (structure.directPath.getObjectPointer (i)->coefficients[0]);

    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    jassert (direct.size() == Lanes::kDirect && delayed.size() == Lanes::kDelayed);
    lanes.setCoefficients (direct.getRawDataPointer(), delayed.getRawDataPointer());
}

/** Numerator and denominator of one branch, its sections multiplied in signal order. */
std::pair<Polynomial, Polynomial> branchTransfer (const juce::ReferenceCountedArray<Design::IIRCoefficients>& path)
{
    constexpr float one = 1.0f;
    Polynomial numerator ({one}), denominator ({one});

    for (auto* section : path)
    {
        const auto* c = section->getRawCoefficients();

        if (section->getFilterOrder() == 1)
        {
            numerator = numerator.getProductWith (Polynomial ({c[0], c[1]}));
            denominator = denominator.getProductWith (Polynomial ({one, c[2]}));
        }
        else
        {
            numerator = numerator.getProductWith (Polynomial ({c[0], c[1], c[2]}));
            denominator = denominator.getProductWith (Polynomial ({one, c[3], c[4]}));
        }
    }

    return {numerator, denominator};
}

/** Delay near DC, in samples of the filter's own rate, of the sum of both branches. */
float delayNearDc (const Structure& structure)
{
    const auto [directNumerator, directDenominator] = branchTransfer (structure.directPath);
    const auto [delayedNumerator, delayedDenominator] = branchTransfer (structure.delayedPath);

    auto numerator = directNumerator.getProductWith (delayedDenominator)
                         .getSumWith (delayedNumerator.getProductWith (directDenominator));
    auto denominator = directDenominator.getProductWith (delayedDenominator);

    juce::dsp::IIR::Coefficients<float> whole;
    whole.coefficients.clear();
    const auto normalise = 1.0f / denominator[0];

    for (int i = 0; i <= numerator.getOrder(); ++i)
        whole.coefficients.add (numerator[i] * normalise);

    for (int i = 1; i <= denominator.getOrder(); ++i)
        whole.coefficients.add (denominator[i] * normalise);

    return static_cast<float> (-whole.getPhaseForFrequency (kNearDc, 1.0) /
                               (kNearDc * juce::MathConstants<double>::twoPi));
}

#if ORVANTH_FLOAT4_SSE2
/** [a0, a1, b0, b1] */
ORVANTH_INLINE Float4 lowHalves (Float4 a, Float4 b) noexcept { return {_mm_movelh_ps (a.v, b.v)}; }
/** [a2, a3, b2, b3] */
ORVANTH_INLINE Float4 highHalves (Float4 a, Float4 b) noexcept { return {_mm_movehl_ps (b.v, a.v)}; }

ORVANTH_INLINE void storeLowLanes (Float4 x, float* first, float* second) noexcept
{
    _mm_store_ss (first, x.v);
    _mm_store_ss (second, _mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (1, 1, 1, 1)));
}
#else
Float4 lowHalves (Float4 a, Float4 b) noexcept { return Float4::of (a.v[0], a.v[1], b.v[0], b.v[1]); }
Float4 highHalves (Float4 a, Float4 b) noexcept { return Float4::of (a.v[2], a.v[3], b.v[2], b.v[3]); }

void storeLowLanes (Float4 x, float* first, float* second) noexcept
{
    *first = x.v[0];
    *second = x.v[1];
}
#endif
} // namespace

HalfbandOversampler::HalfbandOversampler()
{
    float uncompensated = 0.0f;
    int factor = 1;

    for (size_t stage = 0; stage < std::size (kHalfbandStages); ++stage)
    {
        const auto& design = kHalfbandStages[stage];
        const auto up =
            Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (design.upTransitionWidth, design.upStopbandDb);
        const auto down =
            Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (design.downTransitionWidth, design.downStopbandDb);
        if (stage == 0)
        {
            setCoefficients (firstUp, up);
            setCoefficients (firstDown, down);
        }
        else
        {
            setCoefficients (secondUp, up);
            setCoefficients (secondDown, down);
        }

        // Each filter's delay counts at the stage's upper rate.
        float stageDelay = delayNearDc (up);
        stageDelay += delayNearDc (down);
        factor *= 2;
        uncompensated += stageDelay / static_cast<float> (factor);
    }

    float fraction = 1.0f - (uncompensated - std::floor (uncompensated));

    if (fraction == 1.0f)
        fraction = 0.0f;
    else if (fraction < kMinRoundingFraction)
        fraction += 1.0f;

    latency = uncompensated + fraction;
    useRoundingDelay = fraction > 0.0f;

    // The fraction lies below two samples, so the all-pass reads this input and the last.
    roundingCoefficient = Float4::fill ((1.0f - fraction) / (1.0f + fraction));

    reset();
}

void HalfbandOversampler::reset() noexcept
{
    firstUp.reset();
    secondUp.reset();
    secondDown.reset();
    firstDown.reset();
    secondDownLast = firstDownLast = Float4::fill (0.0f);
    roundingLastInput = roundingLastOutput = Float4::fill (0.0f);
}

void HalfbandOversampler::snapToZero() noexcept
{
    firstUp.snapToZero();
    secondUp.snapToZero();
    secondDown.snapToZero();
    firstDown.snapToZero();
}

void HalfbandOversampler::upsample (const float* left, const float* right, int numSamples) noexcept
{
    // Local copies, so that the states stay in registers across the stores below.
    auto first = firstUp;
    auto second = secondUp;

    for (int i = 0; i < numSamples; ++i)
    {
        // [even left, even right, odd left, odd right] at twice the rate
        const Float4 twice = first.process (Float4::of (left[i], right[i], left[i], right[i]));
        oversampled[2 * i] = second.process (lowHalves (twice, twice));
        oversampled[2 * i + 1] = second.process (highHalves (twice, twice));
    }

    firstUp = first;
    secondUp = second;
}

void HalfbandOversampler::downsample (float* left, float* right, int numSamples) noexcept
{
    auto second = secondDown;
    auto first = firstDown;
    Float4 secondLast = secondDownLast;
    Float4 firstLast = firstDownLast;
    Float4 lastInput = roundingLastInput;
    Float4 lastOutput = roundingLastOutput;
    const Float4 alpha = roundingCoefficient;
    const Float4 half = Float4::fill (0.5f);

    for (int i = 0; i < numSamples; ++i)
    {
        // Each output sums the delayed branch's last output and the direct branch's new one.
        const Float4 a = second.process (oversampled[2 * i]);
        const Float4 b = second.process (oversampled[2 * i + 1]);
        const Float4 twice = (highHalves (secondLast, a) + lowHalves (a, b)) * half;
        secondLast = b;

        const Float4 c = first.process (twice);
        Float4 y = (highHalves (firstLast, c) + c) * half;
        firstLast = c;

        if (useRoundingDelay)
        {
            const Float4 delayed = lastInput + alpha * (y - lastOutput);
            lastInput = y;
            lastOutput = delayed;
            y = delayed;
        }

        storeLowLanes (y, left + i, right + i);
    }

    secondDown = second;
    firstDown = first;
    secondDownLast = secondLast;
    firstDownLast = firstLast;
    roundingLastInput = lastInput;
    roundingLastOutput = lastOutput;
}
} // namespace orvanth
