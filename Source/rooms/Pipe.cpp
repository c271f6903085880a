/*
 * Tunes a pipe from its length, its diameter and the sample rate. prepare() records the rate,
 * sizes the delay ring, derives the filters and silences the state. restart() resets the pipe to
 * defaults while keeping the ring's buffer. updateFromParameters() turns the length into a delay
 * in samples and a half-wave resonance frequency, and turns the diameter into a one-pole low-pass
 * corner.
 */
#include "rooms/Pipe.h"

#include <algorithm>
#include <cmath>

namespace Morrowhall
{
namespace
{
constexpr float kTwoPi = 6.28318530717958647f;
constexpr float kMaxCornerShare = 0.45f;      // of the sample rate, for both corner and resonance
constexpr float kCornerHzPerMetre = 18000.0f; // low-pass corner = diameter * this + base
constexpr float kBaseCornerHz = 2000.0f;
constexpr float kMinResonanceHz = 20.0f;
constexpr float kResonanceQ = 2.0f;
constexpr float kResonanceAmplitude = 1.5f; // peak gain 2.25
constexpr float kResonanceMix = 0.3f;
} // namespace

void Pipe::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lowpassSampleRate = newSampleRate;
    resonance.sampleRate = newSampleRate;
    delayLine.prepare (newSampleRate, kMaxSeconds);
    lowpassState = 0.0f;
    resonance.x1 = resonance.x2 = resonance.y1 = resonance.y2 = 0.0f;
    updateFromParameters();
    clear();
}

void Pipe::restart (int newId, double rate)
{
    // The delay line is moved out before the reset and back afterwards, so its buffer survives the
    // default assignment.
    DelayLine kept (std::move (delayLine));
    *this = Pipe();
    delayLine = std::move (kept);
    id = newId;
    prepare (rate);
}

void Pipe::updateFromParameters() noexcept
{
    const auto sr = static_cast<float> (sampleRate);

    // The delay is the travel time in samples. For example, 5 m at 48000 Hz gives 48000 * 5 / 343
    // ≈ 699.7 samples.
    delayLine.setDelay (sr * length / kSpeedOfSound);

    // A corner below 0 Hz (a nonsensical negative diameter) would make the one-pole unstable.
    const float cornerHz = std::max (0.0f, std::min (kMaxCornerShare * static_cast<float> (lowpassSampleRate),
                                                     diameter * kCornerHzPerMetre + kBaseCornerHz));
    // A 0.6 m diameter gives a 12800 Hz corner. At 44100 Hz that makes w ≈ 1.824 and a coefficient
    // ≈ 0.646.
    const float w = kTwoPi * cornerHz / static_cast<float> (lowpassSampleRate);
    lowpassCoefficient = w / (w + 1.0f);

    const auto resonanceRate = static_cast<float> (resonance.sampleRate);
    // The half-wave frequency is 343 / (2 * length), so 5 m gives 34.3 Hz. Pipes longer than about
    // 8.6 m fall to the 20 Hz floor.
    const float f0 =
        std::max (kMinResonanceHz, std::min (kMaxCornerShare * resonanceRate, kSpeedOfSound / (2.0f * length)));
    const float w0 = kTwoPi * f0 / resonanceRate;
    const float alpha = std::sin (w0) / (2.0f * kResonanceQ);
    const float A = kResonanceAmplitude;
    // This is the peaking form: b1 and a1 coincide, and the gain at f0 is A² = 2.25.
    const float a0 = 1.0f + alpha / A;
    resonance.b0 = (1.0f + alpha * A) / a0;
    resonance.b1 = -2.0f * std::cos (w0) / a0;
    resonance.b2 = (1.0f - alpha * A) / a0;
    resonance.a1 = resonance.b1;
    resonance.a2 = (1.0f - alpha / A) / a0;

    resonanceMix = kResonanceMix;
}

void Pipe::clear() noexcept
{
    delayLine.clear();
    lowpassState = 0.0f;
    // Only the states are zeroed here; the coefficients and the delay setting stay as they are.
    resonance.x1 = resonance.x2 = resonance.y1 = resonance.y2 = 0.0f;
}
} // namespace Morrowhall
