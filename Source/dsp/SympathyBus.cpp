/*
 * Sets up and empties the bus lines. Prepare sizes every line to one power-of-two length, so an
 * index wraps with a mask, and draws each voice's read delay from the calling thread's generator.
 * Clear zeroes the lines and rewinds the write position but keeps the delays.
 */
#include "dsp/SympathyBus.h"
#include "dsp/ThreadRandom.h"

#include <algorithm>
#include <cmath>

namespace orvanth
{
namespace
{
constexpr double kLineSeconds = 0.06; // longer than the longest delay
constexpr int kLineGuard = 3;

// Voice k hears the bus kFirstDelayMs + k * kDelayStepMs late, give or take kDelayJitterMs.
constexpr double kFirstDelayMs = 8.0;
constexpr double kDelayStepMs = 6.0;
constexpr double kDelayJitterMs = 2.0;
constexpr double kMinDelayMs = 8.0;
constexpr double kMaxDelayMs = 50.0;
} // namespace

void SympathyBus::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    voiceCount = kVoices;

    // The length is the smallest power of two strictly above the need. At 48 kHz, ceil(2880) + 3 =
    // 2883, so the length is 4096 and the mask is 4095.
    const int needed = (int) std::ceil (kLineSeconds * newSampleRate) + kLineGuard;
    int length = 1;
    while (length <= needed)
        length <<= 1;
    mask = length - 1;

    sumLine.assign ((size_t) length, 0.0f);
    for (auto& line : voiceLines)
        line.assign ((size_t) length, 0.0f);

    auto& random = threadRandom();
    for (int k = 0; k < voiceCount; ++k)
    {
        const double jitter = kDelayJitterMs * (2.0 * (double) random.nextFloat() - 1.0);
        // Voice 7 aims at 8 + 42 = 50 ms, so a positive jitter is clamped back to 50 ms.
        const double ms = std::clamp (kFirstDelayMs + kDelayStepMs * k + jitter, kMinDelayMs, kMaxDelayMs);
        const double d = std::round (ms * 0.001 * newSampleRate); // half away from zero
        // A delay of at least 1 keeps a voice from reading the sample being written in this step.
        delays[(size_t) k] = d < 1.0 ? 1 : (int) std::min (d, (double) mask);
    }

    writeIndex = 0;
}

void SympathyBus::clear() noexcept
{
    std::fill (sumLine.begin(), sumLine.end(), 0.0f);
    for (auto& line : voiceLines)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
}
} // namespace orvanth
