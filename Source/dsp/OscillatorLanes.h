#pragma once

#include "dsp/BlepOscillator.h"
#include "simd/Float4.h"

namespace orvanth
{
/** Four band-limited oscillators stepped together, one per lane, each with its own
    phase, increment and wave shape. A lane computes exactly what one oscillator computes
    alone: saw := 2·ps − 1 − blep (ps) with ps the offset phase; pulse := ±1 + blep (p)
    − blep (p − width) − dc; value := ws·saw + wp·pulse; then the phase advances and wraps.
    The voice runs its three main oscillators and the sub in one group and the four stop
    oscillators in another, so a sub-sample costs two vector steps instead of eight calls. */
class OscillatorLanes
{
public:
    /** One lane's oscillator. bandLimited false drops the pulse's edge corrections
        (the first version's plain square sub). */
    struct Lane
    {
        OscState* osc = nullptr;
        WaveShape shape;
        bool bandLimited = true;
    };

    /** Takes the four oscillators' phases and increments and the shapes for one range. */
    void begin (const Lane (&lanes)[4]) noexcept
    {
        float v[10][4];
        wideSteps = false;
        for (int i = 0; i < 4; ++i)
        {
            const auto& l = lanes[i];
            v[0][i] = l.osc->phase;
            v[1][i] = l.osc->increment;
            v[2][i] = 1.0f - l.osc->increment;
            v[3][i] = l.shape.sawWeight;
            v[4][i] = l.shape.pulseWeight;
            v[5][i] = l.shape.sawOffset;
            v[6][i] = l.shape.width;
            v[7][i] = l.shape.pulseDc;
            v[8][i] = l.bandLimited ? 1.0f : 0.0f;
            v[9][i] = 1.0f - 4.0f * l.osc->increment - kQuietMargin;
            wideSteps = wideSteps || l.osc->increment >= 1.0f;
            oscs[i] = l.osc;
        }
        phase = Float4::load (v[0]);
        increment = Float4::load (v[1]);
        oneMinusIncrement = Float4::load (v[2]);
        sawWeight = Float4::load (v[3]);
        pulseWeight = Float4::load (v[4]);
        sawOffset = Float4::load (v[5]);
        width = Float4::load (v[6]);
        pulseDc = Float4::load (v[7]);
        pulseBlepGain = Float4::load (v[8]);
        quietCeiling = Float4::load (v[9]);
    }

    /** Writes the advanced phases back into the oscillators. */
    void end() const noexcept
    {
        float p[4];
        phase.store (p);
        for (int i = 0; i < 4; ++i)
            oscs[i]->phase = p[i];
    }

    /** True when some increment reaches a whole cycle: then next<true> must be used. */
    bool needsWideWrap() const noexcept { return wideSteps; }

    /** Four samples of each lane, advancing the phases; Wide adds the rest of the wrap
        for increments of a cycle or more. */
    template <bool Wide>
    ORVANTH_INLINE void next4 (Float4& a, Float4& b, Float4& c, Float4& d) noexcept
    {
        // A correction differs from zero only within one increment of an edge: a few
        // percent of the samples of most notes. When no phase can come that close within
        // the next four steps, the steps skip their own tests.
        if (quietForFourSteps())
        {
            a = step<Wide, false>();
            b = step<Wide, false>();
            c = step<Wide, false>();
            d = step<Wide, false>();
        }
        else
        {
            a = step<Wide, true>();
            b = step<Wide, true>();
            c = step<Wide, true>();
            d = step<Wide, true>();
        }
    }

    /** One sample of each lane. */
    template <bool Wide>
    ORVANTH_INLINE Float4 next() noexcept
    {
        return step<Wide, true>();
    }

private:
    static constexpr float kQuietMargin = 1.0f / (1 << 20); // rounding of four steps is below 2^-22

    /** The offset saw phase and the phase after the pulse's falling edge. */
    struct EdgePhases
    {
        Float4 saw, fall;
    };

    ORVANTH_INLINE EdgePhases edgePhases (Float4 p) const noexcept
    {
        const auto one = Float4::fill (1.0f);
        Float4 ps = p + sawOffset;
        ps = ps - (atLeast (ps, one) & one);
        Float4 p2 = p - width;
        p2 = p2 + (lessThan (p2, Float4::fill (0.0f)) & one);
        return {ps, p2};
    }

    /** Whether every phase stays at least one increment from 0 and from 1 for four steps:
        the phases rise by 4·increment at most, plus a margin far above their rounding. */
    ORVANTH_INLINE bool quietForFourSteps() const noexcept
    {
        const auto [ps, p2] = edgePhases (phase);
        const Float4 lowest = min (min (ps, phase), p2);
        const Float4 highest = max (max (ps, phase), p2);
        return !anyLane (lessThan (lowest, increment) | greaterThan (highest, quietCeiling));
    }

    /** One sample of each lane, advancing the phases. Test false: the caller knows no
        phase is within one increment of an edge, so every correction is zero. */
    template <bool Wide, bool Test>
    ORVANTH_INLINE Float4 step() noexcept
    {
        const auto one = Float4::fill (1.0f);
        const Float4 p = phase;
        const auto [ps, p2] = edgePhases (p);

        Float4 saw = (ps + ps) - one;
        Float4 pulse = flipSign (one, atLeast (p, width)); // +1 below the width, −1 from it on

        if (Test)
        {
            const Float4 lowest = min (min (ps, p), p2);
            const Float4 highest = max (max (ps, p), p2);
            if (anyLane (lessThan (lowest, increment) | greaterThan (highest, oneMinusIncrement)))
            {
                saw = saw - blep (ps);
                pulse = (pulse + pulseBlepGain * blep (p)) - pulseBlepGain * blep (p2);
            }
        }
        pulse = pulse - pulseDc;

        Float4 q = p + increment;
        q = q - (atLeast (q, one) & one);
        if (Wide)
            q = wrapWide (q);
        phase = q;

        return sawWeight * saw + pulseWeight * pulse;
    }

    /** The polyBLEP of each lane (see blep in BlepOscillator.h), with the same operations. */
    Float4 blep (Float4 t) const noexcept
    {
        const auto one = Float4::fill (1.0f);
        const Float4 low = lessThan (t, increment);
        const Float4 high = greaterThan (t, oneMinusIncrement);
        const Float4 x = select (low, t, t - one) / increment;
        const Float4 rising = x + x - x * x - one;
        const Float4 falling = x * x + x + x + one;
        return select (low, rising, select (high, falling, Float4::fill (0.0f)));
    }

    /** The rest of the wrap of advancePhase, for increments of a cycle or more. */
    static Float4 wrapWide (Float4 q) noexcept
    {
        float p[4];
        q.store (p);
        for (auto& x : p)
            if (x >= 1.0f)
            {
                x -= std::floor (x);
                if (x >= 1.0f)
                    x = 0.0f;
            }
        return Float4::load (p);
    }

    Float4 phase{}, increment{}, oneMinusIncrement{};
    Float4 sawWeight{}, pulseWeight{}, sawOffset{}, width{}, pulseDc{}, pulseBlepGain{};
    Float4 quietCeiling{}; // highest phase from which four steps stay clear of the top edge
    bool wideSteps = false;
    OscState* oscs[4] = {};
};
} // namespace orvanth
