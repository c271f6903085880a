/*
 * Runs the last stage of the chain in place on two channels. process cuts the block into pieces no
 * longer than the prepared size, and processChunk runs each piece. In modern mode a piece goes
 * through the DC blockers, then the tone stage with the limiter; in legacy mode it goes through
 * the tone stage alone. Either way it ends in the oversampled soft clip. prepare sets every
 * rate-dependent coefficient and calls reset, so it must come first. State that carries across
 * blocks is the filters, the DC history, the limiter gain and the oversampler; clearModeState
 * clears only the DC history and limiter gain when the mode changes.
 */
#include "FinishingStage.h"

#include <algorithm>

namespace orvanth
{
namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

// Example: at an 8 kHz rate the 5 kHz shelf is designed at 3.6 kHz instead.
constexpr double kMaxCornerRatio = 0.45; // of the sample rate

/** RBJ cookbook biquad, computed in double so that the low bands stay exact at high rates. */
Coefficients::Ptr makeBand (const FinishingEqBand& band, double sampleRate)
{
    // Below twice the corner (the 5 kHz shelf under 10 kHz) the design would put its
    // poles outside the unit circle: the corner stays below the rate's limit.
    const double frequency = std::min (band.frequencyHz, kMaxCornerRatio * sampleRate);
    // Square root of the linear gain, as the cookbook uses it: +6 dB gives A of about 1.41, and a
    // peak then reaches A squared, about 2, at its centre.
    const double A = std::pow (10.0, band.gainDb / 40.0);
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double c = std::cos (w);
    const double s = std::sin (w);

    double b0, b1, b2, a0, a1, a2;

    switch (band.shape)
    {
        case FinishingEqBand::Shape::peak:
        {
            // Peak bandwidth term sin(w) / (2Q).
            const double alpha = s / (2.0 * band.quality);
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * c;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha / A;
            break;
        }
        case FinishingEqBand::Shape::lowShelf:
        {
            // The cookbook's 2 * sqrt(A) * alpha with alpha = sin(w) / (2Q), with quality as the
            // shelf's Q.
            const double beta = s * std::sqrt (A) / band.quality;
            b0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
            b2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
            a0 = (A + 1.0) + (A - 1.0) * c + beta;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
            a2 = (A + 1.0) + (A - 1.0) * c - beta;
            break;
        }
        case FinishingEqBand::Shape::highShelf:
        // Any other shape value falls through to the high shelf, so every coefficient is always
        // set.
        default:
        {
            const double beta = s * std::sqrt (A) / band.quality;
            b0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
            b2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
            a0 = (A + 1.0) - (A - 1.0) * c + beta;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
            a2 = (A + 1.0) - (A - 1.0) * c - beta;
            break;
        }
    }

    // The Coefficients constructor divides by a0.
    return new Coefficients ((float) b0, (float) b1, (float) b2, (float) a0, (float) a1, (float) a2);
}
} // namespace

// +12.5 dB is a factor of about 4.22 into the limiter.
FinishingStage::FinishingStage()
    : limiterInputGain (juce::Decibels::decibelsToGain (FinishingConstants::limiterInputGainDb))
{
}

void FinishingStage::prepare (double newSampleRate, int maximumBlockSize)
{
    jassert (newSampleRate > 0.0 && maximumBlockSize > 0);

    sampleRate = newSampleRate;
    // Release builds skip the assert; the max keeps the chunk at least one sample. A non-zero
    // value also marks the stage as prepared for getLatencyInSamples and runOversampledClip.
    preparedBlockSize = std::max (1, maximumBlockSize);

    updateFilters();

    // -1.5 dB is about 0.841.
    limiterThreshold = juce::Decibels::decibelsToGain (FinishingConstants::limiterCeilingDb);
    // Per-sample retention exp(-1 / (seconds * rate)): at 48 kHz, attack 0.5 ms gives about 0.959
    // and release 0.12 s about 0.99983.
    limiterAttack = (float) std::exp (-1.0 / (FinishingConstants::limiterAttackSeconds * sampleRate));
    limiterRelease = (float) std::exp (-1.0 / (FinishingConstants::limiterReleaseSeconds * sampleRate));
    limiterGain = 1.0f;

    // Also sizes each filter's state for its new order: without it the first
    // processed sample would allocate on the audio thread.
    reset();
}

void FinishingStage::updateFilters()
{
    // Pole radius 1 - 2 pi fc / fs: at 44.1 kHz and 8 Hz this is about 0.99886, the header's
    // default.
    dcCoefficient = (float) (1.0 - juce::MathConstants<double>::twoPi * FinishingConstants::dcCutoffHz / sampleRate);

    // Must follow the order of kFinishingEq: the 77 Hz peak, the 240 Hz low shelf, the 530 Hz peak
    // and the 5 kHz high shelf.
    Filter* sections[] = {lowPeak, lowShelf, midPeak, highShelf};

    for (size_t i = 0; i < std::size (kFinishingEq); ++i)
    {
        const auto coefficients = makeBand (kFinishingEq[i], sampleRate);
        sections[i][0].setCoefficients (*coefficients);
        sections[i][1].setCoefficients (*coefficients);
    }
}

void FinishingStage::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        lowPeak[ch].reset();
        lowShelf[ch].reset();
        midPeak[ch].reset();
        highShelf[ch].reset();
    }

    oversampler.reset();
    clearModeState();
}

void FinishingStage::clearModeState() noexcept
{
    limiterGain = 1.0f;
    std::fill (std::begin (dcLastInput), std::end (dcLastInput), 0.0f);
    std::fill (std::begin (dcLastOutput), std::end (dcLastOutput), 0.0f);
}

void FinishingStage::setLegacyMode (bool shouldUseLegacy) noexcept
{
    // Clears only on an actual change, since this is called every block and must not restart the
    // limiter each time.
    if (shouldUseLegacy != legacy)
        clearModeState();

    legacy = shouldUseLegacy;

    const auto& mode = legacy ? kFinishingLegacy : kFinishingModern;
    drive = mode.drive;
    clipPositive = mode.clipPositive;
    clipNegative = mode.clipNegative;
}

int FinishingStage::getLatencyInSamples() const noexcept
{
    return preparedBlockSize > 0 ? juce::roundToInt (oversampler.getLatencyInSamples()) : 0;
}

void FinishingStage::process (float* left, float* right, int numSamples) noexcept
{
    // Before prepare the whole block is one piece; the max keeps the step at least one sample.
    const int chunk = preparedBlockSize > 0 ? preparedBlockSize : std::max (numSamples, 1);

    for (int start = 0; start < numSamples; start += chunk)
        processChunk (left + start, right + start, std::min (chunk, numSamples - start));
}

void FinishingStage::processChunk (float* left, float* right, int numSamples) noexcept
{
    // Legacy mode has neither DC blocker nor limiter; its extra drive comes in through drive in
    // the tone stage.
    if (legacy)
    {
        runToneAndLimiter<false> (left, right, numSamples);
    }
    else
    {
        runDcBlocker (left, 0, numSamples);
        runDcBlocker (right, 1, numSamples);
        runToneAndLimiter<true> (left, right, numSamples);
    }

    runOversampledClip (left, right, numSamples);
}

void FinishingStage::runDcBlocker (float* samples, int channel, int numSamples) noexcept
{
    float lastIn = dcLastInput[channel];
    float lastOut = dcLastOutput[channel];
    const float r = dcCoefficient;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        // One-zero, one-pole high-pass: the zero at DC removes offset, and the pole at r sets the
        // 8 Hz corner.
        const float y = x - lastIn + r * lastOut;
        lastIn = x;
        lastOut = y;
        samples[i] = y;
    }

    dcLastInput[channel] = lastIn;
    dcLastOutput[channel] = lastOut;
}

template <bool withLimiter>
void FinishingStage::runToneAndLimiter (float* left, float* right, int numSamples) noexcept
{
    // side = (l - r) * 0.7, so the rebuilt channels carry 1.4 times the original side signal.
    constexpr float sideScale = 0.5f * FinishingConstants::sideGain;
    const float threshold = limiterThreshold;
    const float inputGain = limiterInputGain;
    float gain = limiterGain;

    for (int i = 0; i < numSamples; ++i)
    {
        float l = left[i] * drive;
        float r = right[i] * drive;

        l = highShelf[0].processSample (
            midPeak[0].processSample (lowShelf[0].processSample (lowPeak[0].processSample (l))));
        r = highShelf[1].processSample (
            midPeak[1].processSample (lowShelf[1].processSample (lowPeak[1].processSample (r))));

        const float mid = (l + r) * 0.5f;
        const float side = (l - r) * sideScale;
        l = mid + side;
        r = mid - side;

        if constexpr (withLimiter)
        {
            l *= inputGain;
            r *= inputGain;

            // One gain for both channels keeps the stereo image steady while limiting.
            const float peak = std::max (std::abs (l), std::abs (r));
            // Gain that would bring this peak to the threshold: a peak of 1.2 against 0.84 asks
            // for 0.7.
            const float target = peak > threshold ? threshold / peak : 1.0f;
            // A falling gain uses the fast attack and a rising gain the slow release; each sample
            // the gain closes (1 - retention) of the gap to the target.
            const float retention = gain > target ? limiterAttack : limiterRelease;
            gain = target + (gain - target) * retention;

            l *= gain;
            r *= gain;
        }

        left[i] = l;
        right[i] = r;
    }

    // In legacy mode gain is never touched, so the stored limiter gain stays as it was.
    limiterGain = gain;

    // Per-sample filtering never snaps its state; keep the tails out of denormals.
    for (int ch = 0; ch < 2; ++ch)
    {
        lowPeak[ch].snapToZero();
        lowShelf[ch].snapToZero();
        midPeak[ch].snapToZero();
        highShelf[ch].snapToZero();
    }
}

void FinishingStage::runOversampledClip (float* left, float* right, int numSamples) noexcept
{
    // Until the first prepare the clip stays out, as does its latency.
    if (preparedBlockSize == 0)
        return;

    // Copied into locals so that the lambda captures plain values instead of this.
    const float kneePositive = clipPositive;
    const float kneeNegative = clipNegative;

    oversampler.process (left, right, numSamples,
                         [=] (Float4 x) { return finishingSoftClip (x, kneePositive, kneeNegative); });
}
} // namespace orvanth
