#pragma once

#include <algorithm>

namespace orvanth
{
/** A value set once per block that moves to a new value along a straight line of fixed
    length instead of stepping at the block's first sample. While it holds still its value
    is exactly the last target, so steady settings see the same numbers as without it.

    The first target after prepare is taken at once (there is nothing to glide from). */
class LinearGlide
{
public:
    /** Glide length in samples (at least 1); the next target is taken at once. */
    void prepare (int lengthInSamples) noexcept
    {
        length = std::max (1, lengthInSamples);
        reset();
    }

    /** Stops any glide and forgets the value: the next target is taken at once. */
    void reset() noexcept
    {
        remaining = 0;
        primed = false;
    }

    /** A new target starts a glide from the current value; the same target changes nothing. */
    void setTarget (float newTarget) noexcept { setTarget (newTarget, length); }

    /** The same, along lengthInSamples (at least 1) instead of the prepared length. */
    void setTarget (float newTarget, int lengthInSamples) noexcept
    {
        if (!primed)
        {
            value = target = newTarget;
            remaining = 0;
            primed = true;
            return;
        }
        if (newTarget == target)
            return;
        const int steps = std::max (1, lengthInSamples);
        target = newTarget;
        step = (target - value) / (float) steps;
        remaining = steps;
    }

    /** Value and target at once, without gliding; whether the next target glides stays as it was. */
    void jumpTo (float newValue) noexcept
    {
        value = target = newValue;
        remaining = 0;
    }

    /** One sample: the value moves a step; it lands exactly on the target at the end. */
    float next() noexcept
    {
        if (remaining > 0)
            value = --remaining == 0 ? target : value + step;
        return value;
    }

    bool isGliding() const noexcept { return remaining > 0; }
    float getValue() const noexcept { return value; }

private:
    float value = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int length = 1;
    int remaining = 0;
    bool primed = false;
};
} // namespace orvanth
