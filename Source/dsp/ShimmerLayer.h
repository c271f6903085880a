#pragma once

#include <juce_core/juce_core.h>

namespace orvanth
{
/** Adds an octave-up copy of each channel to itself at 0.7 times the amount; in legacy
    mode without the low-pass in front of the pitch shifters.

    The shifters are not in yet: process passes the signal through. */
class ShimmerLayer
{
public:
    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    /** 0..1; values outside are clamped. */
    void setAmount (float newAmount) noexcept { amount = juce::jlimit (0.0f, 1.0f, newAmount); }

    void setLegacyMode (bool isLegacy) noexcept { legacy = isLegacy; }

    /** One stereo sample in place. */
    void process (float& left, float& right) noexcept { juce::ignoreUnused (left, right); }

    void reset() noexcept {}

private:
    double sampleRate = 44100.0;
    float amount = 0.0f;
    bool legacy = false;
};
} // namespace orvanth
