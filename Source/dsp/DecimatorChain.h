#pragma once

#include "simd/Float4.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <utility>

namespace orvanth
{
/** The decimation low-pass of one oversampling factor: an 8th-order Butterworth as four
    biquad sections, designed by the framework and run here in transposed direct form II
    (the framework's own per-sample filter call is too heavy for K calls per sample). */
class DecimatorChain
{
public:
    static constexpr int kSections = 4;
    static constexpr int kOrder = 2 * kSections;

    /** Designs the chain for a cutoff in Hz at the oversampled rate and zeroes its state. */
    void design (float cutoffHz, double oversampledRate)
    {
        const auto sections = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (
            cutoffHz, oversampledRate, kOrder);
        jassert (sections.size() == kSections);

        for (int k = 0; k < kSections; ++k)
        {
            // Normalised by the framework: b0, b1, b2, a1, a2 (a0 = 1).
            const auto* c = sections[k]->getRawCoefficients();
            for (int i = 0; i < 5; ++i)
                coefficients[i][k] = c[i];
        }
        reset();
    }

    void reset() noexcept
    {
        for (int k = 0; k < kSections; ++k)
            s0[k] = s1[k] = 0.0f;
    }

    /** One sample through the four sections. */
    float process (float x) noexcept
    {
        for (int k = 0; k < kSections; ++k)
        {
            const float y = coefficients[0][k] * x + s0[k];
            s0[k] = (coefficients[1][k] * x + s1[k]) - coefficients[3][k] * y;
            s1[k] = coefficients[2][k] * x - coefficients[4][k] * y;
            x = y;
        }
        return x;
    }

    /** Runs factor·numOut samples of in, each group of four first passed through shape
        (a Float4 → Float4 callable, called once per group in order; a last partial group
        is padded with its final sample), through the chain and hands the last of each
        group of factor to sink (a float callable), in order: the signal back at the output
        rate. Gives exactly what process would give sample by sample for the shaped samples.
        The sink is taken and returned by value: as a local of the loop its state can stay
        in registers, which a reference would forbid (its own output stores could alias it). */
    template <typename Shape, typename Sink>
    Sink processDecimating (const float* in, int numOut, int factor, Shape&& shape, Sink sink) noexcept
    {
        // The four sections run side by side in the lanes of one vector, each a sample
        // behind the one before it (a wavefront): at step t, section k filters sample
        // t − k, whose input section k − 1 produced at step t − 1. One vector step then
        // advances all four sections instead of four dependent scalar sections. The step
        // chain is bound by latency, so the shaping of the next four samples, which does
        // not depend on it, runs in its shadow, and so does the sink's own work.
        Wavefront<Sink> w (*this, std::move (sink), factor);
        const int total = numOut * factor;

        for (int base = 0; base < total; base += 4)
        {
            float v[4];
            const int count = std::min (4, total - base);
            if (count == 4)
            {
                shape (Float4::load (in + base)).store (v);
            }
            else
            {
                for (int k = 0; k < 4; ++k)
                    v[k] = in[base + std::min (k, count - 1)];
                shape (Float4::load (v)).store (v);
            }

            if (base >= kLag && count == 4)
            {
                // Written out so the wavefront stays in registers across the group.
                w.step (v[0], base);
                w.step (v[1], base + 1);
                w.step (v[2], base + 2);
                w.step (v[3], base + 3);
            }
            else
            {
                for (int k = 0; k < count; ++k) // filling: later sections wait
                    w.stepMasked (v[k], base + k, total);
            }
        }

        for (int t = total; t < total + kLag; ++t) // draining: earlier sections are done
            w.stepMasked (0.0f, t, total);

        w.sections.s0.store (s0);
        w.sections.s1.store (s1);
        return w.sink;
    }

    /** The shape that leaves the samples as they are. */
    struct Unshaped
    {
        Float4 operator() (Float4 x) const noexcept { return x; }
    };

    /** The same without shaping, writing the decimated samples to out. */
    void processDecimating (const float* in, float* out, int numOut, int factor) noexcept
    {
        processDecimating (in, numOut, factor, Unshaped{}, [out] (float x) mutable { *out++ = x; });
    }

private:
    /** The chain's coefficients and states as vectors, lanes = sections. */
    struct Sections
    {
        explicit Sections (const DecimatorChain& c) noexcept
            : b0 (Float4::load (c.coefficients[0]))
            , b1 (Float4::load (c.coefficients[1]))
            , b2 (Float4::load (c.coefficients[2]))
            , a1 (Float4::load (c.coefficients[3]))
            , a2 (Float4::load (c.coefficients[4]))
            , s0 (Float4::load (c.s0))
            , s1 (Float4::load (c.s1))
        {
        }

        /** Every section takes its input lane; the same operations as process. The
            feedback product comes last so only a multiply and a subtraction stand between
            one output and the state that the next output needs. */
        ORVANTH_INLINE Float4 step (Float4 x) noexcept
        {
            const Float4 y = b0 * x + s0;
            s0 = (b1 * x + s1) - a1 * y;
            s1 = b2 * x - a2 * y;
            return y;
        }

        /** A step in which only the sections holding a sample of 0 .. total − 1 advance. */
        ORVANTH_INLINE Float4 stepMasked (Float4 x, int t, int total) noexcept
        {
            const auto sample = Float4::fill ((float) t) - Float4::of (0.0f, 1.0f, 2.0f, 3.0f);
            const auto active = atLeast (sample, Float4::fill (0.0f)) & lessThan (sample, Float4::fill ((float) total));
            const Float4 keep0 = s0, keep1 = s1;
            const Float4 y = step (x);
            s0 = select (active, s0, keep0);
            s1 = select (active, s1, keep1);
            return y;
        }

        Float4 b0, b1, b2, a1, a2, s0, s1;
    };

    static constexpr int kLag = kSections - 1; // the last section filters the sample of step t − kLag

    /** The sections' vector, the samples in flight between them and where the last
        section's kept samples go. */
    template <typename Sink>
    struct Wavefront
    {
        Wavefront (const DecimatorChain& chain, Sink&& destination, int decimation) noexcept
            : sections (chain)
            , sink (std::move (destination))
            , factor (decimation)
            , nextOutput (decimation - 1 + kLag)
        {
        }

        /** Step t with x entering the first section. */
        ORVANTH_INLINE void step (float x, int t) noexcept
        {
            y = sections.step (Float4::shiftUp (y, x));
            emit (t);
        }

        /** Step t of a block of total samples while it fills or drains. */
        ORVANTH_INLINE void stepMasked (float x, int t, int total) noexcept
        {
            y = sections.stepMasked (Float4::shiftUp (y, x), t, total);
            emit (t);
        }

        ORVANTH_INLINE void emit (int t) noexcept
        {
            if (t == nextOutput) // the last sample of a group of factor leaves the chain
            {
                sink (y.last());
                nextOutput += factor;
            }
        }

        Sections sections;
        Float4 y = Float4::fill (0.0f);
        Sink sink;
        int factor;
        int nextOutput;
    };

    float coefficients[5][kSections] = {}; // b0, b1, b2, a1, a2; one column per section
    float s0[kSections] = {};
    float s1[kSections] = {};
};
} // namespace orvanth
