#include "dsp/ThreadRandom.h"

namespace orvanth
{
juce::Random& threadRandom() noexcept
{
    // juce::Random is trivially destructible, so a thread-local one registers no
    // exit handler and its first use does not allocate.
    thread_local juce::Random generator;
    return generator;
}

void seedThreadRandom (juce::int64 seed) noexcept { threadRandom().setSeed (seed); }
} // namespace orvanth
