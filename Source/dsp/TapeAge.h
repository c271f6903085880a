#pragma once

#include <juce_core/juce_core.h>

namespace orvanth
{
/** Legacy-mode tape: wow and flutter, a darker tone and saturation growing with one amount.

    The tape itself is not in yet: process passes the signal through. */
class TapeAge
{
public:
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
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
