#pragma once

#include "dsp/BiquadSection.h"
#include "rooms/ShimmerPitchShifter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace orvanth
{
/** Adds an octave-up copy of each channel to itself at 0.7 times the amount. Each
    channel passes an 8th-order Butterworth low-pass at 0.22 sr (so its octave-up image
    stays below Nyquist) and its own grain pitch shifter; in legacy mode the low-pass is
    left out and keeps its state. The dry signal passes at unity gain. */
class ShimmerLayer
{
public:
    static constexpr float kShiftRatio = 2.0f;
    static constexpr float kLevel = 0.7f; // of the amount
    static constexpr int kNumSections = 4;

    /** Length of the fade-in of what the shifters hear after a restart. */
    static constexpr double kRestartFadeSeconds = 0.01;

    /** Sizes and clears the shifters, designs the low-pass for the rate and resets the
        filters (allocates; their state is sized here, never on the audio thread). */
    void prepare (double sampleRate);

    /** 0..1; values outside are clamped. */
    void setAmount (float newAmount) noexcept
    {
        amount = newAmount > 0.0f ? (newAmount < 1.0f ? newAmount : 1.0f) : 0.0f;
    }

    void setLegacyMode (bool isLegacy) noexcept { legacy = isLegacy; }

    /** One stereo sample in place. Call prepare first. */
    void process (float& left, float& right) noexcept
    {
        float a = left;
        float b = right;

        if (!legacy)
        {
            for (int k = 0; k < kNumSections; ++k)
            {
                a = lowpassLeft[(size_t) k].processSample (a);
                b = lowpassRight[(size_t) k].processSample (b);
            }
        }

        if (fadeInRemaining > 0)
        {
            const float fade = 1.0f - (float) fadeInRemaining-- / (float) fadeInLength;
            a *= fade;
            b *= fade;
        }

        const float gain = amount * kLevel;
        left += shifterLeft.process (a) * gain;
        right += shifterRight.process (b) * gain;
    }

    /** Clears both shifters and the eight low-pass sections. */
    void reset() noexcept;

    /** For a layer that was left out while the signal ran on: its rings still hold the
        audio of before the pause, and a read head crossing from that into what follows would
        jump. Clears like reset, then fades in what the shifters hear over
        kRestartFadeSeconds, so the heads read from silence into the signal without a step. */
    void restart() noexcept;

    float getAmount() const noexcept { return amount; }
    /** True while the fade-in of a restart runs. */
    bool isRestarting() const noexcept { return fadeInRemaining > 0; }

private:
    using Section = BiquadSection;

    Morrowhall::ShimmerPitchShifter shifterLeft, shifterRight;
    float amount = 0.0f;
    std::array<Section, kNumSections> lowpassLeft, lowpassRight;
    bool legacy = false;
    int fadeInLength = 441; // samples
    int fadeInRemaining = 0;
};
} // namespace orvanth
