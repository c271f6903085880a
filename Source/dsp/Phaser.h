#pragma once

#include <array>
#include <cstddef>

namespace orvanth
{
/** Stereo phaser: six first-order all-pass stages per side with feedback from the end
    of the chain, swept by one LFO whose right-channel copy runs a quarter cycle ahead
    of the left. The processor writes the three targets once per block; every 32
    samples the phaser glides its smoothed copies 3.2 % of the way towards them and
    works out the LFO and the coefficients. While the smoothed amount is below 0.001
    it passes the signal through untouched and moves no state. */
class Phaser
{
public:
    /** Rate and feedback of legacy mode, where preparation also leaves them. The rate is
        what the modern rate column's mapping (0.05 + 4.95 x) gives for 0.06. */
    static constexpr float kLegacyRateHz = 0.05f + 4.95f * 0.06f;
    static constexpr float kLegacyFeedback = 0.55f;

    static constexpr int kNumStages = 6;
    static constexpr int kUpdateInterval = 32; // samples between coefficient updates

    Phaser() noexcept;

    /** Clears the running state, jumps the smoothed values to the current targets, sets
        the ceiling of the swept corners for the rate, then leaves the targets at amount 0
        and the legacy rate and feedback. */
    void prepare (double newSampleRate) noexcept;

    /** LFO phase, all-pass states and the feedback memory to zero. Targets, smoothed
        values, coefficients and the update countdown stay. */
    void reset() noexcept;

    /** The smoothed values take the targets at once, and the next sample works out the
        coefficients from them: for a start, where there is nothing to glide from. */
    void jumpToTargets() noexcept;

    /** One stereo sample in place. */
    void process (float& left, float& right) noexcept
    {
        if (--countdown <= 0)
            update();

        if (bypassed)
            return;

        left = processSide (left, statesLeft, coeffsLeft, lastLeft);
        right = processSide (right, statesRight, coeffsRight, lastRight);
    }

    float amountTarget = 0.0f;   // 0..1, dry to all-pass
    float rateTarget = 0.5f;     // Hz, 0.05..5
    float feedbackTarget = 0.0f; // 0..0.9

    float getSmoothedAmount() const noexcept { return amount; }
    float getSmoothedRate() const noexcept { return rate; }
    float getSmoothedFeedback() const noexcept { return feedback; }
    float getLfoPhase() const noexcept { return phase; }
    bool isBypassed() const noexcept { return bypassed; }

private:
    using StageArray = std::array<float, kNumStages>;

    float processSide (float input, StageArray& states, const StageArray& coeffs, float& last) const noexcept
    {
        float x = input + feedback * last;
        for (int i = 0; i < kNumStages; ++i)
        {
            const float y = coeffs[(std::size_t) i] * x + states[(std::size_t) i];
            states[(std::size_t) i] = x - coeffs[(std::size_t) i] * y;
            x = y;
        }
        last = x;
        return input + amount * (x - input);
    }

    /** Smoothing, LFO and coefficients; runs once per update interval. */
    void update() noexcept;

    double sampleRate = 44100.0;
    float amount = 0.0f;   // smoothed
    float rate = 0.5f;     // smoothed, Hz
    float feedback = 0.0f; // smoothed
    float phase = 0.0f;    // radians, [0, 2 pi)
    StageArray statesLeft{}, statesRight{};
    float lastLeft = 0.0f, lastRight = 0.0f; // end of each all-pass chain: the feedback memory
    StageArray coeffsLeft{}, coeffsRight{};
    StageArray cornersHz{};   // rest corners
    float maxCornerHz = 0.0f; // swept corners stay below this, well short of Nyquist
    int countdown = 0;
    bool bypassed = true;
};
} // namespace orvanth
