#include "dsp/TapeAgeV2.h"
#include "dsp/DelayBufferSize.h"

#include <algorithm>
#include <cmath>

namespace orvanth
{
namespace
{
constexpr double kBufferSeconds = 0.02;
constexpr int kBufferGuard = 7;
constexpr double kBaseDelaySeconds = 0.0038;

constexpr double kWowRateHz = 0.5;
constexpr double kFlutterRateHz = 3.0;
constexpr float kWowDepthSeconds = 0.003f;      // at full amount
constexpr float kFlutterDepthSeconds = 0.0005f; // at full amount
/** The low-pass corner falls from 20 kHz to 5 kHz over the amount, never above 0.45 sr. */
constexpr float kBrightCornerHz = 20000.0f;
constexpr float kCornerDropHz = 15000.0f;
constexpr float kMaxCornerRatio = 0.45f;
constexpr float kDriveSpan = 1.2f; // drive runs from 1 to 2.2

/** Below this input step the antiderivative quotient loses its precision; the
    saturator then takes tanh of the midpoint instead. */
constexpr double kAntiderivativeStep = 1.0e-5;
constexpr double kLn2 = 0.69314718055994530942;

constexpr float kTwoPi = 6.28318530717958647692f;

/** ln cosh z, the antiderivative of tanh, in a form that does not overflow. */
double logCosh (double z) noexcept
{
    const double a = std::abs (z);
    return a + std::log1p (std::exp (-2.0 * a)) - kLn2;
}

void advance (float& phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}
} // namespace

void TapeAgeV2::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    bufferSize = powerOfTwoAbove ((int) (kBufferSeconds * sampleRate) + kBufferGuard);
    mask = bufferSize - 1;
    bufferLeft.assign ((size_t) bufferSize, 0.0f);
    bufferRight.assign ((size_t) bufferSize, 0.0f);
    baseDelay = std::round (kBaseDelaySeconds * sampleRate);
    wowIncrement = (float) (kWowRateHz / sampleRate);
    flutterIncrement = (float) (kFlutterRateHz / sampleRate);
    reset();
    setAmount (amount);
}

void TapeAgeV2::setAmount (float newAmount, int glideSamples) noexcept
{
    amount = newAmount > 0.0f ? std::min (newAmount, 1.0f) : 0.0f;
    const float rate = (float) sampleRate;
    const float wow = kWowDepthSeconds * amount * rate;
    const float flutter = kFlutterDepthSeconds * amount * rate;
    if (glideSamples > 0)
    {
        wowDepth.setTarget (wow, glideSamples);
        flutterDepth.setTarget (flutter, glideSamples);
    }
    else
    {
        wowDepth.jumpTo (wow);
        flutterDepth.jumpTo (flutter);
    }
    const float corner = std::min (kMaxCornerRatio * rate, kBrightCornerHz - kCornerDropHz * amount);
    lowpassCoeff = std::exp (-kTwoPi * corner / rate);
    drive = 1.0f + kDriveSpan * amount;
    makeup = 1.0f / drive;
}

void TapeAgeV2::reset() noexcept
{
    std::fill (bufferLeft.begin(), bufferLeft.end(), 0.0f);
    std::fill (bufferRight.begin(), bufferRight.end(), 0.0f);
    writePos = 0;
    wowPhase = flutterPhase = 0.0f;
    lowpassState.fill (0.0f);
    saturators.fill (Saturator{});
    wowDepth.reset();
    flutterDepth.reset();
}

double TapeAgeV2::saturate (double driven, Saturator& state) noexcept
{
    const double previous = state.lastDriven;
    const double step = driven - previous;
    state.lastDriven = driven;

    if (std::abs (step) > kAntiderivativeStep)
    {
        const double now = logCosh (driven);
        const double before = state.antiderivativeKnown ? state.lastAntiderivative : logCosh (previous);
        state.lastAntiderivative = now;
        state.antiderivativeKnown = true;
        return (now - before) / step;
    }

    state.antiderivativeKnown = false;
    return std::tanh (0.5 * (driven + previous));
}

float TapeAgeV2::processSide (float delayed, int channel) noexcept
{
    auto& lowpass = lowpassState[(size_t) channel];
    const float y = lowpassCoeff * lowpass + (1.0f - lowpassCoeff) * delayed;
    lowpass = y;

    auto& saturator = saturators[(size_t) channel];
    const float driven = drive * y;
    if (amount > 0.0f)
    {
        const auto sat = (float) saturate (driven, saturator);
        return y + amount * (sat * makeup - y);
    }

    // At amount 0 the saturated signal would be weighted by 0: keep only its memory.
    saturator.lastDriven = driven;
    saturator.antiderivativeKnown = false;
    return y;
}

void TapeAgeV2::process (float& left, float& right) noexcept
{
    bufferLeft[(size_t) writePos] = left;
    bufferRight[(size_t) writePos] = right;

    advance (wowPhase, wowIncrement);
    advance (flutterPhase, flutterIncrement);

    // The depths, not the amount, decide: a glide down to amount 0 ends on the line too.
    const float wow = wowDepth.next();
    const float flutter = flutterDepth.next();
    float delay = (float) baseDelay;
    if (wow != 0.0f || flutter != 0.0f)
        delay += std::sin (kTwoPi * wowPhase) * wow + std::sin (kTwoPi * flutterPhase) * flutter;

    // One read position for both channels; the mask wraps a negative index into the buffer.
    const float position = (float) writePos - delay;
    const float whole = std::floor (position);
    const float frac = position - whole;
    const int i = (int) whole & mask;
    const int j = ((int) whole + 1) & mask;

    const float a = bufferLeft[(size_t) i];
    const float b = bufferRight[(size_t) i];
    left = processSide (a + (bufferLeft[(size_t) j] - a) * frac, 0);
    right = processSide (b + (bufferRight[(size_t) j] - b) * frac, 1);

    writePos = (writePos + 1) & mask;
}
} // namespace orvanth
