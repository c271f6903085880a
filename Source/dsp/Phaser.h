#pragma once

#include <juce_core/juce_core.h>

namespace orvanth
{
/** Stereo phaser swept by one LFO. The processor writes the three targets once per
    block; the phaser glides its own smoothed copies towards them.

    The sweep is not in yet: process passes the signal through. */
class Phaser
{
public:
    /** Rate and feedback of legacy mode, where preparation also leaves them. The rate is
        what the modern rate column's mapping (0.05 + 4.95 x) gives for 0.06. */
    static constexpr float kLegacyRateHz = 0.05f + 4.95f * 0.06f;
    static constexpr float kLegacyFeedback = 0.55f;

    /** Leaves the targets at amount 0 and the legacy rate and feedback. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        amountTarget = 0.0f;
        rateTarget = kLegacyRateHz;
        feedbackTarget = kLegacyFeedback;
    }

    void reset() noexcept {}

    /** One stereo sample in place. */
    void process (float& left, float& right) noexcept { juce::ignoreUnused (left, right); }

    float amountTarget = 0.0f;   // 0..1, dry to all-pass
    float rateTarget = 0.5f;     // Hz, 0.05..5
    float feedbackTarget = 0.0f; // 0..0.9

private:
    double sampleRate = 44100.0;
};
} // namespace orvanth
