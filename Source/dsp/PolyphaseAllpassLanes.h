#pragma once

#include "simd/Float4.h"

#include <utility>

namespace orvanth
{
/** Both branches of a halfband polyphase filter for both channels at once: a cascade of
    first-order all-passes y = a·x + s, s' = x − a·y per lane, with the lanes
    [direct left, direct right, delayed left, delayed right].

    The direct branch may hold one section more than the delayed one. That last section
    runs only in the direct lanes; the delayed lanes pass it unchanged (a section with a
    zero coefficient is a unit delay, not a pass-through). Each lane performs the same
    operations in the same order as its scalar cascade, so it gives the same bits. */
template <int directSections, int delayedSections>
struct PolyphaseAllpassLanes
{
    static_assert (delayedSections >= 1 && (directSections == delayedSections || directSections == delayedSections + 1),
                   "the direct branch has as many sections as the delayed one, or one more");

    static constexpr int kDirect = directSections;
    static constexpr int kDelayed = delayedSections;
    static constexpr bool kDirectOnlyLast = directSections > delayedSections;

    /** The two branches' coefficients, each in the order its signal meets them. */
    void setCoefficients (const float* direct, const float* delayed) noexcept
    {
        for (int n = 0; n < delayedSections; ++n)
            coefficient[n] = Float4::of (direct[n], direct[n], delayed[n], delayed[n]);

        if constexpr (kDirectOnlyLast)
            coefficient[directSections - 1] =
                Float4::of (direct[directSections - 1], direct[directSections - 1], 0.0f, 0.0f);

        directLanes = lessThan (Float4::of (0.0f, 0.0f, 1.0f, 1.0f), Float4::fill (0.5f));
    }

    void reset() noexcept
    {
        for (auto& s : state)
            s = Float4::fill (0.0f);
    }

    /** One sample per lane through its branch. */
    ORVANTH_INLINE Float4 process (Float4 x) noexcept
    {
        x = sections (x, std::make_integer_sequence<int, delayedSections>());

        if constexpr (kDirectOnlyLast)
            x = select (directLanes, section (directSections - 1, x), x);

        return x;
    }

    /** Zeroes every state whose magnitude is not above 1e-8 (and any NaN), as denormal
        protection between blocks. */
    void snapToZero() noexcept
    {
        const Float4 threshold = Float4::fill (kSnapThreshold);
        const Float4 negativeThreshold = Float4::fill (-kSnapThreshold);

        for (auto& s : state)
            s = s & (lessThan (s, negativeThreshold) | greaterThan (s, threshold));
    }

    static constexpr float kSnapThreshold = 1.0e-8f;

    Float4 coefficient[static_cast<unsigned> (directSections)]{};
    Float4 state[static_cast<unsigned> (directSections)]{};
    Float4 directLanes{}; // mask of the two direct lanes

private:
    // Unrolled, so that a local copy's states can live in registers.
    template <int... n>
    ORVANTH_INLINE Float4 sections (Float4 x, std::integer_sequence<int, n...>) noexcept
    {
        ((x = section (n, x)), ...);
        return x;
    }

    ORVANTH_INLINE Float4 section (int n, Float4 x) noexcept
    {
        const Float4 y = coefficient[n] * x + state[n];
        state[n] = x - coefficient[n] * y;
        return y;
    }
};
} // namespace orvanth
