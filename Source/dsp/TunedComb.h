#pragma once

#include <cmath>
#include <vector>

namespace orvanth
{
/** One damped, tuned feedback comb: a sympathetic string.

    The loop is a fractional delay line followed by a one-pole damping low-pass and a
    soft clip. The delay is shortened by the low-pass's phase lag at the fundamental, so
    the two together make exactly one period. The decay time comes from the held flag
    (long, times the stretch) or the released time; the input is scaled down as the
    loop gain rises so that the level at the resonance stays near the input's.

    Settings (tuning, held, stretch) are block-rate calls; processSample is the only
    per-sample call. prepare sizes the line and must come first; nothing allocates
    afterwards. Audio thread only, except prepare and clear while processing is stopped. */
class TunedComb
{
public:
    /** One output sample and the retune fade it was weighted with (1 when none runs). */
    struct Output
    {
        float value;
        float fade;
    };

    /** Sizes the line for strings down to 25 Hz and clears it. The tuning, the held
        flag and the stretch keep their values. */
    void prepare (double sampleRate);

    /** Silence: empties the line and the filter state; the delay jumps to its target. */
    void clear() noexcept;

    /** Tunes to f Hz at once; the read delay glides there over 15 ms. */
    void applyFrequency (float frequencyHz) noexcept;

    /** Empties the string and tunes it to f Hz with the read delay already in place, for
        a silent string taking a new note. */
    void restartAt (float frequencyHz) noexcept;

    /** Recomputes the loop gain and the input gain from the period, held flag and stretch. */
    void updateDecay() noexcept;

    /** Tunes to f Hz; a ringing string asked to move by more than 2 % of its period first
        fades out over 6 ms, then restarts empty at the new pitch. */
    void setFrequency (float frequencyHz) noexcept;

    /** Decay stretch for held strings; ignored unless it moves by 0.0001 or more. */
    void setStretch (float newStretch) noexcept;

    /** Held strings ring with the long decay, released ones with the short one. */
    void setHeld (bool shouldBeHeld) noexcept;

    inline Output processSample (float input) noexcept
    {
        float fade = 1.0f;
        if (retuneRemaining >= 1)
            fade = advanceRetune();

        Running r{writeIndex, delay, dampState, energy};
        const float y = step (r, input, fade);
        store (r);
        return {y, fade};
    }

    /** n samples at once, exactly as n calls of processSample: input (i) gives sample i's
        input and output (i, y) receives its output with the retune fade applied. Outside a
        retune fade the loop keeps its running values in locals. */
    template <typename Input, typename Emit>
    inline void processBlock (int n, Input&& input, Emit&& output) noexcept
    {
        if (retuneRemaining >= 1)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto s = processSample (input (i));
                output (i, s.fade * s.value);
            }
            return;
        }

        Running r{writeIndex, delay, dampState, energy};
        for (int i = 0; i < n; ++i)
            output (i, step (r, input (i), 1.0f));
        store (r);
    }

    /** Slow follower of the output magnitude. */
    float getEnergy() const noexcept { return energy; }
    /** Below this energy a string counts as silent. */
    static constexpr float kSilentEnergy = 1.0e-6f;
    bool isRinging() const noexcept { return energy >= kSilentEnergy; }

    bool isHeld() const noexcept { return held; }
    float getStretch() const noexcept { return stretch; }
    double getPeriod() const noexcept { return period; }
    float getTargetDelay() const noexcept { return targetDelay; }
    float getDelay() const noexcept { return delay; }
    float getFeedback() const noexcept { return feedback; }
    float getInputGain() const noexcept { return inputGain; }
    bool isRetuning() const noexcept { return retuneRemaining > 0; }

private:
    /** The values one sample changes, copied out of the members for a run of samples. */
    struct Running
    {
        int writeIndex;
        float delay;
        float dampState;
        float energy;
    };

    /** One sample of the loop: glide, read, damp, soft-clipped feedback, energy. */
    inline float step (Running& r, float input, float fade) noexcept
    {
        r.delay += (targetDelay - r.delay) * delayCoef;

        // Linear interpolation at writeIndex - delay, split so no large float is formed.
        float* line = buffer.data();
        const int whole = (int) r.delay; // the delay is at least 2 samples
        const int i = r.writeIndex - whole - 1;
        const float a = line[i & mask];
        const float y = a + (1.0f - (r.delay - (float) whole)) * (line[(i + 1) & mask] - a);

        r.dampState += (y - r.dampState) * dampCoef;

        // Rational soft clip: unity slope at zero, keeps a runaway loop bounded.
        const float v = r.dampState * feedback;
        const float v2 = v * v;
        float written = input * inputGain + v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
        if (fade < 1.0f)
            written *= fade;
        line[r.writeIndex] = written;
        r.writeIndex = (r.writeIndex + 1) & mask;

        r.energy += (std::abs (y) - r.energy) * kEnergyWeight;
        return y;
    }

    void store (const Running& r) noexcept
    {
        writeIndex = r.writeIndex;
        delay = r.delay;
        dampState = r.dampState;
        energy = r.energy;
    }

    float advanceRetune() noexcept;

    static constexpr float kEnergyWeight = 0.001f;

    double sampleRate = 44100.0;
    double period = 100.0;
    std::vector<float> buffer;
    int mask = 0;
    int writeIndex = 0;
    float delay = 0.0f;
    float targetDelay = 100.0f;
    float delayCoef = 0.01f;
    float feedback = 0.0f;
    float inputGain = 1.0f;
    float dampState = 0.0f;
    float energy = 0.0f;
    bool held = false;
    float stretch = 1.0f;
    float dampCoef = 0.35f;
    int retuneRemaining = 0;
    int retuneLength = 1;
    float pendingFrequency = 0.0f;
};
} // namespace orvanth
