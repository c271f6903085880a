#pragma once

#include <juce_core/juce_core.h>

namespace orvanth
{
/** Modern-mode tape: wow and flutter on a short delay, a darker tone and anti-aliased
    saturation growing with one amount. It runs on every modern sample, whatever the amount.

    The tape itself is not in yet: process passes the signal through. */
class TapeAgeV2
{
public:
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        setAmount (amount);
    }

    /** 0..1; values outside are clamped. */
    void setAmount (float newAmount) noexcept { amount = juce::jlimit (0.0f, 1.0f, newAmount); }

    /** One stereo sample in place. */
    void process (float& left, float& right) noexcept { juce::ignoreUnused (left, right); }

    void reset() noexcept {}

private:
    double sampleRate = 44100.0;
    float amount = 0.0f;
};
} // namespace orvanth
