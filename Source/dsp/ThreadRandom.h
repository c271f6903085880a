#pragma once

#include <juce_core/juce_core.h>

namespace orvanth
{
/** The calling thread's own generator for per-note and per-preparation variation.
    Seeded randomly on first use on each thread; never shared between threads, so
    the audio thread and the message thread never race on one state. */
juce::Random& threadRandom() noexcept;

/** Makes the calling thread's variation reproducible (tests and offline renders). */
void seedThreadRandom (juce::int64 seed) noexcept;
} // namespace orvanth
