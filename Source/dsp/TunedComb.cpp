#include "dsp/TunedComb.h"

#include <algorithm>

namespace orvanth
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

constexpr double kLowestFrequency = 25.0;      // Hz, the longest period the line must hold
constexpr int kLineGuard = 3;                  // samples beyond one period (interpolation, glide)
constexpr double kDelayGlideSeconds = 0.015;   // read-delay smoothing
constexpr double kDampingOmega = 20671.68;     // 2 pi * 3290 Hz, the damping low-pass corner
constexpr float kMinDelay = 2.0f;              // samples
constexpr float kHeldDecaySeconds = 2.2f;      // T60 of a held string at stretch 1
constexpr float kReleasedDecaySeconds = 0.25f; // T60 of a released string
constexpr float kMinInputGain = 0.005f;
constexpr double kMinDampDenominator = 1.0e-9;
constexpr double kRetuneSeconds = 0.006; // fade-out before a jump in pitch
constexpr double kRetuneRatio = 0.02;    // period change that needs the fade
constexpr float kStretchStep = 1.0e-4f;  // smaller stretch moves are ignored
} // namespace

void TunedComb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    const int needed = (int) std::ceil (newSampleRate / kLowestFrequency) + kLineGuard;
    int length = 1;
    while (length <= needed)
        length <<= 1;

    mask = length - 1;
    buffer.assign ((size_t) length, 0.0f);
    delayCoef = (float) (1.0 - std::exp (-1.0 / (kDelayGlideSeconds * newSampleRate)));
    dampCoef = (float) (1.0 - std::exp (-kDampingOmega / newSampleRate));
    clear();
}

void TunedComb::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    dampState = 0.0f;
    energy = 0.0f;
    delay = targetDelay;
    retuneRemaining = 0;
}

void TunedComb::applyFrequency (float frequencyHz) noexcept
{
    period = sampleRate / (double) frequencyHz;

    // The damping low-pass delays the fundamental by phi/omega samples; the line makes up
    // the rest of the period.
    const double omega = kTwoPi / period;
    const double a = (double) dampCoef;
    const double phi = std::atan2 (std::sin (omega) * (1.0 - a), 1.0 - std::cos (omega) * (1.0 - a));
    auto target = (float) (period - phi / omega);

    if (target < kMinDelay)
        target = kMinDelay;
    else
        target = std::min (target, (float) (mask - 2));
    targetDelay = target;

    if (delay <= 0.0f)
        delay = targetDelay;

    if (sampleRate > 0.0 && period > 0.0)
        updateDecay();
}

void TunedComb::restartAt (float frequencyHz) noexcept
{
    clear();
    applyFrequency (frequencyHz);
    delay = targetDelay;
}

void TunedComb::updateDecay() noexcept
{
    if (!(period > 0.0 && sampleRate > 0.0))
        return;

    const float t60 = held ? stretch * kHeldDecaySeconds : kReleasedDecaySeconds;
    feedback = (float) std::pow (10.0, -3.0 * period / (sampleRate * (double) t60));

    // Loop gain at the resonance is feedback times the damping's magnitude there; the
    // input is scaled so the resonance peak stays near unity gain.
    const float a = dampCoef;
    const float c = std::cos ((float) (kTwoPi * (1.0 / period)));
    const float b = 1.0f - a;
    const float denominator = std::max (1.0f - 2.0f * b * c + b * b, (float) kMinDampDenominator);
    const float h = a / std::sqrt (denominator);
    inputGain = std::clamp (1.0f - std::min (h, 1.0f) * feedback, kMinInputGain, 1.0f);
}

void TunedComb::setFrequency (float frequencyHz) noexcept
{
    if (retuneRemaining >= 1)
    {
        pendingFrequency = frequencyHz;
        return;
    }

    const bool farAway = std::abs (sampleRate / (double) frequencyHz - period) > kRetuneRatio * period;
    if (period > 0.0 && farAway && isRinging())
    {
        pendingFrequency = frequencyHz;
        const int length = (int) std::floor (kRetuneSeconds * sampleRate);
        retuneLength = retuneRemaining = length < 2 ? 1 : length;
        return;
    }

    applyFrequency (frequencyHz);
}

void TunedComb::setStretch (float newStretch) noexcept
{
    if (std::abs (newStretch - stretch) >= kStretchStep)
    {
        stretch = newStretch;
        updateDecay();
    }
}

void TunedComb::setHeld (bool shouldBeHeld) noexcept
{
    if (shouldBeHeld != held)
    {
        held = shouldBeHeld;
        updateDecay();
    }
}

float TunedComb::advanceRetune() noexcept
{
    const int c = retuneRemaining;
    retuneRemaining = c - 1;
    if (c > 1)
        return (float) c / (float) retuneLength;

    // The fade has reached zero: restart empty at the new pitch.
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    dampState = 0.0f;
    energy = 0.0f;
    applyFrequency (pendingFrequency);
    delay = targetDelay;
    return 0.0f;
}
} // namespace orvanth
