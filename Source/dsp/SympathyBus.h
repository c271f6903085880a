#pragma once

#include <juce_core/juce_core.h>

namespace orvanth
{
/** Delay lines through which every voice's signal reaches the other voices.
    Owned by the processor; the voices keep a reference but never use it. */
class SympathyBus
{
public:
    void prepare (double sampleRate, int maxBlockSize) noexcept { juce::ignoreUnused (sampleRate, maxBlockSize); }

    void clear() noexcept {}
};
} // namespace orvanth
