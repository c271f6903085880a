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
    fixed for one rendered range. The square sub oscillator is the same pulse at width 0.5
    with no saw and no offset. */
struct WaveShape
{
    float sawWeight = 1.0f;   // ws
    float pulseWeight = 0.0f; // wp
    float sawOffset = 0.0f;   // phase offset of the saw in cycles, o
    float width = 0.5f;       // pulse duty cycle, u
    float pulseDc = 0.0f;     // removed from the pulse, v
};
} // namespace orvanth
