/*
 * Sizes the all-pass ring and keeps the delay inside it; prepare reapplies the stored delay
 * against the new length.
 */
#include "rooms/AllpassFilter.h"

#include <algorithm>
#include <cmath>

namespace Morrowhall
{
void AllpassFilter::prepare (double newSampleRate, float maxSeconds)
{
    sampleRate = newSampleRate;
    // One slot more than maxSeconds covers, so a delay of the full maxSeconds fits; a negative
    // product gives a one-slot ring.
    const auto length =
        static_cast<std::size_t> (std::floor (std::max (0.0, static_cast<double> (maxSeconds) * sampleRate))) + 1;
    buffer.assign (length, 0.0f);
    writeIndex = 0;
    setDelay (delay);
}

void AllpassFilter::clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }

void AllpassFilter::setDelay (std::size_t samples) noexcept
{
    // With an empty or one-slot ring the bound is still 1, so the delay never falls to 0.
    const auto longest = buffer.size() > 1 ? buffer.size() - 1 : std::size_t{1};
    delay = std::max<std::size_t> (1, std::min (longest, samples));
}
} // namespace Morrowhall
