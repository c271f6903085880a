#pragma once

#include <cstddef>
#include <vector>

namespace Morrowhall
{
/** Two-head grain pitch shifter: two read heads sweep a short ring half a grain apart, each
    weighted by a Hann window, so that each head jumps back only where its weight is zero.
    A ratio within 0.005 of 1 passes the input through untouched. */
class ShimmerPitchShifter
{
public:
    static constexpr double kRingSeconds = 0.2;
    static constexpr double kGrainSeconds = 0.06;
    static constexpr float kRatioSmoothingSeconds = 0.005f;
    static constexpr float kBypassTolerance = 0.005f;

    /** Sizes the ring (200 ms) and the grain (60 ms) for the rate, then clears. Allocates. */
    void prepare (double newSampleRate);

    /** Zeroes the ring and the grain phase; the ratio jumps to its target. */
    void clear() noexcept;

    /** Pitch ratio aimed at (2 is an octave up); glides there with a 5 ms time constant.
        Non-finite values are ignored. */
    void setTargetRatio (float newRatio) noexcept;

    /** One sample. Call prepare first. */
    float process (float input) noexcept;

    float getRatio() const noexcept { return ratio; }
    float getTargetRatio() const noexcept { return targetRatio; }
    int getWindowSize() const noexcept { return windowSize; }
    int getBufferSize() const noexcept { return bufferSize; }

private:
    float readHead (float offset) const noexcept;

    double sampleRate = 44100.0;
    std::vector<float> buffer;
    int bufferSize = 0;
    int writeIndex = 0;
    float phase = 0.0f;
    int windowSize = 2646;
    float ratio = 2.0f;
    float targetRatio = 2.0f;
    float smoothingCoefficient = 0.01f;
};
} // namespace Morrowhall
