#include "rooms/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Morrowhall
{
void DelayLine::prepare (double newSampleRate, float maxSeconds)
{
    sampleRate = newSampleRate;
    size = static_cast<std::size_t> (std::floor (std::max (0.0, static_cast<double> (maxSeconds) * sampleRate))) + 1;
    buffer.assign (size + kGuardSlots, 0.0f);
    writeIndex = 0;
    currentDelay = 0.0f;
    targetDelay = 0.0f;
    glideLimit = std::numeric_limits<float>::max();
}

void DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

void DelayLine::setDelay (float samples) noexcept
{
    const auto longest = size > 0 ? static_cast<float> (size - 1) : 0.0f;
    // Upper bound first, so a NaN ends up at the bound rather than in an index.
    targetDelay = std::max (0.0f, std::min (longest, samples));
    if (currentDelay < 1.0f && targetDelay > 1.0f)
        currentDelay = targetDelay;
}
} // namespace Morrowhall
