#include "dsp/Phaser.h"

#include <cmath>

namespace orvanth
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kQuarterCycle = 0.25f * kTwoPi; // the right LFO's lead

/** Rest corners run from the lowest to the highest in equal ratios. */
constexpr double kLowestCornerHz = 100.0;
constexpr double kCornerSpan = 40.0; // highest / lowest
/** The LFO swings every corner between 0.3 and 1.7 times its rest value. */
constexpr float kSweepDepth = 0.7f;
/** Swept corners are held below this fraction of the rate: at low rates the top corner
    (up to 6.8 kHz) would otherwise pass Nyquist, where the all-pass coefficient leaves
    the unit circle. */
constexpr double kMaxCornerRatio = 0.45;

constexpr float kSmoothing = 0.032f; // of the way to the target per update
constexpr float kBypassBelow = 0.001f;

float allpassCoefficient (float cornerHz, float sweep, float maxCornerHz, double sampleRate) noexcept
{
    const float swept = std::fmin (cornerHz * (1.0f + kSweepDepth * sweep), maxCornerHz);
    const float t = (float) std::tan (kPi * (double) swept / sampleRate);
    return (t - 1.0f) / (t + 1.0f);
}
} // namespace

Phaser::Phaser() noexcept
{
    const double d = kNumStages < 3 ? 1.0 : (double) (kNumStages - 1);
    for (int i = 0; i < kNumStages; ++i)
        cornersHz[(size_t) i] = (float) (kLowestCornerHz * std::pow (kCornerSpan, (double) i / d));
    maxCornerHz = (float) (kMaxCornerRatio * sampleRate);
}

void Phaser::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    maxCornerHz = (float) (kMaxCornerRatio * sampleRate);
    reset();

    amount = amountTarget;
    rate = rateTarget;
    feedback = feedbackTarget;

    amountTarget = 0.0f;
    rateTarget = kLegacyRateHz;
    feedbackTarget = kLegacyFeedback;
}

void Phaser::reset() noexcept
{
    phase = 0.0f;
    statesLeft.fill (0.0f);
    statesRight.fill (0.0f);
    lastLeft = lastRight = 0.0f;
}

void Phaser::jumpToTargets() noexcept
{
    amount = amountTarget;
    rate = rateTarget;
    feedback = feedbackTarget;
    bypassed = !(amount >= kBypassBelow);
    countdown = 0;
}

void Phaser::update() noexcept
{
    countdown = kUpdateInterval;

    amount += kSmoothing * (amountTarget - amount);
    rate += kSmoothing * (rateTarget - rate);
    feedback += kSmoothing * (feedbackTarget - feedback);

    bypassed = !(amount >= kBypassBelow);
    if (bypassed)
        return;

    phase += (float) ((double) rate * (double) kTwoPi / sampleRate * kUpdateInterval);
    if (phase >= kTwoPi)
        phase = std::fmod (phase, kTwoPi);
    if (!(phase >= 0.0f && phase < kTwoPi)) // a negative or non-finite rate
        phase = 0.0f;

    const float sweepLeft = std::sin (phase);
    const float sweepRight = std::sin (phase + kQuarterCycle);

    for (int i = 0; i < kNumStages; ++i)
    {
        const float corner = cornersHz[(size_t) i];
        coeffsLeft[(size_t) i] = allpassCoefficient (corner, sweepLeft, maxCornerHz, sampleRate);
        coeffsRight[(size_t) i] = allpassCoefficient (corner, sweepRight, maxCornerHz, sampleRate);
    }
}
} // namespace orvanth
