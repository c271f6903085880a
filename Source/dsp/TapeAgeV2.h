#pragma once

#include "dsp/LinearGlide.h"

#include <array>
#include <vector>

namespace orvanth
{
/** Modern-mode tape: wow and flutter on a short delay shared by both channels, a darker
    tone from a one-pole low-pass, and an anti-aliased tanh saturation that the amount
    blends in. It runs on every modern sample, whatever the amount: at amount 0 the
    output is the input delayed by the base delay (3.8 ms, whole samples) through the
    low-pass at min(0.45 sr, 20 kHz). */
class TapeAgeV2
{
public:
    /** Sizes the power-of-two buffers for the rate (allocates), works out the base delay
        and the modulation increments, resets, and re-derives the amount values. */
    void prepare (double newSampleRate);

    /** 0..1; values outside are clamped. With glideSamples > 0 the wow and flutter depths
        move to the new amount's along that many samples instead of at once, so a changing
        amount moves the read position without a jump; the first such call after prepare or
        reset takes them at once. */
    void setAmount (float newAmount, int glideSamples = 0) noexcept;

    /** One stereo sample in place. Call prepare first. */
    void process (float& left, float& right) noexcept;

    /** Clears the buffers, the low-pass and the saturator memory, and restarts both
        modulation phases. */
    void reset() noexcept;

    float getAmount() const noexcept { return amount; }
    int getBufferSize() const noexcept { return bufferSize; }
    /** Delay at amount 0, in whole samples. */
    int getBaseDelaySamples() const noexcept { return (int) baseDelay; }
    float getLowpassCoefficient() const noexcept { return lowpassCoeff; }

private:
    /** Previous saturator input of one channel and, when known, its antiderivative. */
    struct Saturator
    {
        double lastDriven = 0.0;
        double lastAntiderivative = 0.0;
        bool antiderivativeKnown = true; // F(0) = 0
    };

    static double saturate (double driven, Saturator& state) noexcept;

    float processSide (float delayed, int channel) noexcept;

    double sampleRate = 44100.0;
    float amount = 0.0f;
    std::vector<float> bufferLeft, bufferRight;
    int bufferSize = 0;
    int mask = 0;
    int writePos = 0;
    double baseDelay = 0.0;                             // whole samples
    float wowPhase = 0.0f, flutterPhase = 0.0f;         // cycles, shared by both channels
    float wowIncrement = 0.0f, flutterIncrement = 0.0f; // cycles per sample
    LinearGlide wowDepth, flutterDepth;                 // samples
    std::array<float, 2> lowpassState{};
    float lowpassCoeff = 0.0f;
    std::array<Saturator, 2> saturators{};
    float drive = 1.0f;
    float makeup = 1.0f;
};
} // namespace orvanth
