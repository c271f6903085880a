/*
 * Ages a stereo signal like tape. Prepare derives the per-rate constants and sizes the two
 * circular buffers. SetAmount turns the amount into modulation depths, the low-pass coefficient,
 * the drive and the dry/wet gains. Process stores each input, advances the four phases, then
 * processSide reads each channel through a modulated, interpolated delay, filters and saturates
 * it, and mixes it with the dry input.
 */
#include "dsp/TapeAge.h"

#include <algorithm>
#include <cmath>

namespace orvanth
{
namespace
{
constexpr double kBufferSeconds = 0.05;
constexpr int kBufferGuard = 16;
constexpr std::array<float, 4> kStartPhases{0.0f, 0.25f, 0.0f, 0.5f}; // wow L, wow R, flutter L, flutter R

constexpr float kWowRateHz = 0.5f;
constexpr float kFlutterRateHz = 3.0f;
constexpr float kCentreDelayMs = 5.0f;
constexpr float kWowDepthMs = 3.0f;     // at full amount
constexpr float kFlutterDepthMs = 0.5f; // at full amount
/** The low-pass corner falls from 20 kHz to 5 kHz over the amount. */
constexpr float kBrightCornerHz = 20000.0f;
constexpr float kCornerDropHz = 15000.0f;
constexpr float kDriveSpan = 2.5f; // drive runs from 1 to 3.5

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kHalfPi = 1.57079632679489661923f;
} // namespace

void TapeAge::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    rate = (float) sampleRate;
    samplesPerMs = rate * 0.001f;
    wowIncrement = kWowRateHz / rate;
    flutterIncrement = kFlutterRateHz / rate;

    // At 48 kHz this is 2416 samples. The longest delay, 5 + 3 + 0.5 = 8.5 ms (408 samples), fits
    // easily.
    bufferSize = (int) (kBufferSeconds * sampleRate) + kBufferGuard;
    bufferLeft.assign ((size_t) bufferSize, 0.0f);
    bufferRight.assign ((size_t) bufferSize, 0.0f);
    writePos = 0;
    phases = kStartPhases;
    lowpassState.fill (0.0f);
    // The low-pass coefficient depends on the rate, so the current amount is re-derived here.
    setAmount (amount);
}

void TapeAge::setAmount (float newAmount) noexcept
{
    amount = newAmount > 0.0f ? std::min (newAmount, 1.0f) : 0.0f;
    // At amount 0.5 the corner is 20000 - 7500 = 12500 Hz, giving exp(-2π·12500/rate).
    lowpassCoeff = std::exp (-kTwoPi * (kBrightCornerHz - kCornerDropHz * amount) / rate);
    wowDepthMs = kWowDepthMs * amount;
    flutterDepthMs = kFlutterDepthMs * amount;
    drive = 1.0f + kDriveSpan * amount;
    inverseDrive = 1.0f / drive;
    // The squares of the dry and wet gains always sum to 1. At amount 0.5 both are about 0.707.
    dryGain = std::cos (amount * kHalfPi);
    wetGain = std::sin (amount * kHalfPi);
}

void TapeAge::reset() noexcept
{
    std::fill (bufferLeft.begin(), bufferLeft.end(), 0.0f);
    std::fill (bufferRight.begin(), bufferRight.end(), 0.0f);
    writePos = 0;
    lowpassState.fill (0.0f);
}

void TapeAge::process (float& left, float& right) noexcept
{
    bufferLeft[(size_t) writePos] = left;
    bufferRight[(size_t) writePos] = right;

    for (int p = 0; p < numPhases; ++p)
    {
        auto& phase = phases[(size_t) p];
        // Wow and flutter are told apart by enum order: entries before flutterLeft (the two wow
        // phases) take the wow increment.
        phase += p < flutterLeft ? wowIncrement : flutterIncrement;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    left = processSide (left, bufferLeft, phases[wowLeft], phases[flutterLeft], lowpassState[0]);
    right = processSide (right, bufferRight, phases[wowRight], phases[flutterRight], lowpassState[1]);

    if (++writePos >= bufferSize)
        writePos = 0;
}

float TapeAge::processSide (float input, const std::vector<float>& buffer, float wowPhase, float flutterPhase,
                            float& lowpass) const noexcept
{
    const float delayMs =
        std::sin (kTwoPi * wowPhase) * wowDepthMs + kCentreDelayMs + std::sin (kTwoPi * flutterPhase) * flutterDepthMs;

    // A 5 ms delay at 48 kHz sits 240 samples behind writePos. The loop wraps a negative position
    // to the buffer's end.
    float v = (float) writePos - delayMs * samplesPerMs;
    while (v < 0.0f)
        v += (float) bufferSize;

    const float whole = std::floor (v);
    const float frac = v - whole;
    // The modulo keeps i below bufferSize even when the wrap leaves v on bufferSize itself.
    const int i = (int) whole % bufferSize;
    const int j = i + 1 < bufferSize ? i + 1 : 0;
    const float s = (1.0f - frac) * buffer[(size_t) i] + frac * buffer[(size_t) j];

    // One-pole low-pass, with lowpassCoeff as the weight of the previous output.
    const float y = (1.0f - lowpassCoeff) * s + lowpassCoeff * lowpass;
    lowpass = y;

    // Dividing by the drive keeps small signals near unity gain. Louder ones are squashed harder
    // as the drive grows toward 3.5.
    return std::tanh (drive * y) * inverseDrive * wetGain + input * dryGain;
}
} // namespace orvanth
