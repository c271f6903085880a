/*
 * Pitch-shifts a signal by writing each sample into a ring and reading it back through two
 * Hann-weighted heads whose offsets sweep one grain as a shared phase advances. prepare sizes the
 * ring and the grain and derives the smoothing coefficient, then clear resets the state. process
 * writes the sample, glides the ratio, reads both heads with linear interpolation and advances the
 * write index.
 */
#include "rooms/ShimmerPitchShifter.h"

#include <algorithm>
#include <cmath>

namespace Morrowhall
{
namespace
{
constexpr float kTwoPi = 6.28318530717958647f;
}

void ShimmerPitchShifter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 48 kHz the ring holds 9601 samples and the grain 2880, so a head offset of at most one
    // grain stays inside the ring.
    bufferSize = static_cast<int> (std::floor (kRingSeconds * sampleRate)) + 1;
    buffer.assign (static_cast<std::size_t> (bufferSize), 0.0f);
    windowSize = std::max (1, static_cast<int> (std::floor (kGrainSeconds * sampleRate)));
    // One-pole coefficient for a 5 ms time constant; at 48 kHz it is about 0.0042 per sample.
    smoothingCoefficient = 1.0f - std::exp (-1.0f / (kRatioSmoothingSeconds * static_cast<float> (sampleRate)));
    clear();
}

void ShimmerPitchShifter::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    ratio = targetRatio;
    writeIndex = 0;
    phase = 0.0f;
}

void ShimmerPitchShifter::setTargetRatio (float newRatio) noexcept
{
    if (std::isfinite (newRatio))
        targetRatio = newRatio;
}

float ShimmerPitchShifter::readHead (float offset) const noexcept
{
    float r = static_cast<float> (writeIndex) - offset;
    if (!std::isfinite (r))
        return 0.0f;

    const auto n = static_cast<float> (bufferSize);
    while (r < 0.0f)
        r += n;
    while (r >= n)
        r -= n;

    const float whole = std::floor (r);
    const float f = r - whole;
    auto i = static_cast<int> (whole);
    if (i >= bufferSize) // r just below n can round up to it
        i -= bufferSize;
    // The interpolation partner wraps to index 0 past the ring's end.
    const int j = i + 1 == bufferSize ? 0 : i + 1;
    return (1.0f - f) * buffer[static_cast<std::size_t> (i)] + f * buffer[static_cast<std::size_t> (j)];
}

float ShimmerPitchShifter::process (float input) noexcept
{
    buffer[static_cast<std::size_t> (writeIndex)] = input;
    ratio += (targetRatio - ratio) * smoothingCoefficient;

    float out = input;
    if (std::abs (ratio - 1.0f) >= kBypassTolerance)
    {
        const auto W = static_cast<float> (windowSize);
        // The phase gains |1 - ratio| grains per sample: at ratio 2 and W 2880 it wraps once every
        // 2880 samples.
        phase += std::abs (1.0f - ratio) / W;
        if (phase >= 1.0f)
            phase -= std::floor (phase); // one step below 1 for any sane ratio; keeps [0, 1) for any
        float phase2 = phase + 0.5f;
        if (phase2 >= 1.0f)
            phase2 -= 1.0f;

        const bool up = ratio > 1.0f;
        // Going up, the offset shrinks as the phase grows, so the head moves faster than the
        // writer; going down, the offset grows and the head lags.
        const float first = readHead (up ? (1.0f - phase) * W : phase * W);
        const float second = readHead (up ? (1.0f - phase2) * W : phase2 * W);

        // The heads are half a grain apart, so the second weight is the first's complement.
        const float w1 = 0.5f * (1.0f - std::cos (kTwoPi * phase));
        out = w1 * first + (1.0f - w1) * second;
    }

    if (++writeIndex == bufferSize)
        writeIndex = 0;
    return out;
}
} // namespace Morrowhall
