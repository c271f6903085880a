#pragma once

#include <algorithm>

namespace Morrowhall
{
/** One-pole, one-zero high-pass that removes DC: y = x - x1 + R y1. */
class DCBlocker
{
public:
    static constexpr double kCornerHz = 5.0;
    static constexpr float kMaxCoefficient = 0.9999f;

    /** Sets R for a 5 Hz corner at this rate and clears the state. */
    void prepare (double sampleRate) noexcept
    {
        coefficient = std::min (static_cast<float> (1.0 - 2.0 * 3.14159265358979323846 * kCornerHz / sampleRate),
                                kMaxCoefficient);
        reset();
    }

    void reset() noexcept
    {
        lastInput = 0.0f;
        lastOutput = 0.0f;
    }

    float process (float x) noexcept
    {
        const float y = x - lastInput + coefficient * lastOutput;
        lastInput = x;
        lastOutput = y;
        return y;
    }

    float getCoefficient() const noexcept { return coefficient; }

private:
    float coefficient = 0.995f;
    float lastInput = 0.0f;
    float lastOutput = 0.0f;
};
} // namespace Morrowhall
