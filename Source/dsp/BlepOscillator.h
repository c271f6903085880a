#pragma once

#include <cmath>

namespace orvanth
{
/** One oscillator: phase in cycles [0, 1) and increment in cycles per (oversampled) sample. */
struct OscState
{
    float phase = 0.0f;
    float increment = 0.0f;
};

/** Two-sample polynomial correction of a unit step at phase 0 (polyBLEP): subtracting it
    from a falling edge, or adding it to a rising one, band-limits the discontinuity. */
inline float blep (float t, float dt) noexcept
{
    if (t < dt)
    {
        const float x = t / dt;
        return x + x - x * x - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt;
        return x * x + x + x + 1.0f;
    }
    return 0.0f;
}

/** Advances a phase by its increment and keeps it in [0, 1) even when the increment
    is a cycle or more (very high pitches at a low oversampled rate). */
inline void advancePhase (OscState& osc) noexcept
{
    float p = osc.phase + osc.increment;
    if (p >= 1.0f)
    {
        p -= 1.0f;
        if (p >= 1.0f)
        {
            p -= std::floor (p);
            if (p >= 1.0f) // floor of a value just below an integer can round up
                p = 0.0f;
        }
    }
    osc.phase = p;
}

/** The blend of a band-limited saw and pulse that every main and stop oscillator plays,
    fixed for one rendered range. */
struct WaveShape
{
    float sawWeight = 1.0f;   // ws
    float pulseWeight = 0.0f; // wp
    float sawOffset = 0.0f;   // phase offset of the saw in cycles, o
    float width = 0.5f;       // pulse duty cycle, u
    float pulseDc = 0.0f;     // removed from the pulse, v

    /** One sample of the oscillator; advances its phase. */
    float next (OscState& osc) const noexcept
    {
        const float p = osc.phase;
        const float dt = osc.increment;
        float value = 0.0f;

        if (sawWeight != 0.0f)
        {
            float ps = p + sawOffset;
            if (ps >= 1.0f)
                ps -= 1.0f;
            value += sawWeight * (2.0f * ps - 1.0f - blep (ps, dt));
        }

        if (pulseWeight != 0.0f)
        {
            float p2 = p - width;
            if (p2 < 0.0f)
                p2 += 1.0f;
            const float pulse = (p < width ? 1.0f : -1.0f) + blep (p, dt) - blep (p2, dt) - pulseDc;
            value += pulseWeight * pulse;
        }

        advancePhase (osc);
        return value;
    }
};

/** One sample of the square sub oscillator (duty 0.5), band-limited on request; advances its phase. */
inline float nextSub (OscState& osc, bool bandLimited) noexcept
{
    const float p = osc.phase;
    float b = p < 0.5f ? 1.0f : -1.0f;
    if (bandLimited)
    {
        float p3 = p - 0.5f;
        if (p3 < 0.0f)
            p3 += 1.0f;
        b += blep (p, osc.increment) - blep (p3, osc.increment);
    }
    advancePhase (osc);
    return b;
}
} // namespace orvanth
