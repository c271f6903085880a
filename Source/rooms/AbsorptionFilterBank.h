#pragma once

#include "simd/Float4.h"
#include "simd/Float8.h"

#include <array>
#include <cstddef>

namespace Morrowhall
{
/** Surface absorption for the eight delay lines of a room, one filter per line: a 250 Hz low
    shelf, a 1 kHz peak (Q 1.5) and a 2 kHz high shelf in series, each a biquad in transposed
    direct form II. The lines are stored side by side so one sample of all eight runs as
    vector arithmetic. Constructed, every line passes its signal unchanged. */
class AbsorptionFilterBank
{
public:
    static constexpr std::size_t kLines = 8;
    static constexpr float kLowShelfHz = 250.0f;
    static constexpr float kPeakHz = 1000.0f;
    static constexpr float kPeakQ = 1.5f;
    static constexpr float kHighShelfHz = 2000.0f;

    /** Stores the rate, precomputes the section corners' trigonometry and clears the states. */
    void prepare (double newSampleRate) noexcept;

    /** Zeroes every section state; the coefficients stay. */
    void reset() noexcept;

    /** Linear gains of one line's low shelf, peak and high shelf (Audio EQ Cookbook designs,
        shelf slope 1). The states are kept, so gains may change while the signal runs. */
    void setGains (std::size_t line, float lowGain, float midGain, float highGain) noexcept;

    /** Gives line `to` the coefficients of line `from`; its states are kept. */
    void copyGains (std::size_t from, std::size_t to) noexcept
    {
        for (auto& s : sections)
            for (auto* c : {&s.b0, &s.b1, &s.b2, &s.a1, &s.a2})
                (*c)[to] = (*c)[from];
    }

    /** Filters lines 0 to numLines - 1 of x in place, one sample each; the other lines and
        their states are left alone. */
    void process (std::array<float, kLines>& x, std::size_t numLines) noexcept
    {
        auto v = x; // a local copy: the compiler then knows x and the states do not overlap
        if (numLines == kLines)
        {
            for (auto& s : sections)
                for (std::size_t k = 0; k < kLines; ++k) // fixed count: vectorises
                    v[k] = s.process (k, v[k]);
        }
        else
        {
            for (auto& s : sections)
                for (std::size_t k = 0; k < numLines; ++k)
                    v[k] = s.process (k, v[k]);
        }
        x = v;
    }

    /** All eight lines at once, lines 0 to 3 in lo and 4 to 7 in hi, filtered in place; each
        lane rounds exactly as the one-line form above. */
    void process (orvanth::Float4& lo, orvanth::Float4& hi) noexcept
    {
        using orvanth::Float4;
        for (auto& s : sections)
        {
            auto run = [&s] (std::size_t k, Float4 v)
            {
                const Float4 y = Float4::load (&s.b0[k]) * v + Float4::load (&s.s1[k]);
                (Float4::load (&s.b1[k]) * v - Float4::load (&s.a1[k]) * y + Float4::load (&s.s2[k])).store (&s.s1[k]);
                (Float4::load (&s.b2[k]) * v - Float4::load (&s.a2[k]) * y).store (&s.s2[k]);
                return y;
            };
            lo = run (0, lo);
            hi = run (4, hi);
        }
    }

#if ORVANTH_FLOAT8_AVX
    /** All eight lines in one eight-wide vector, filtered in place; each lane rounds exactly as
        the one-line form. Only on processors with AVX2. */
    ORVANTH_AVX2_INLINE void process (orvanth::Float8& x) noexcept
    {
        using orvanth::Float8;
        for (auto& s : sections)
        {
            const Float8 y = Float8::load (&s.b0[0]) * x + Float8::load (&s.s1[0]);
            (Float8::load (&s.b1[0]) * x - Float8::load (&s.a1[0]) * y + Float8::load (&s.s2[0])).store (&s.s1[0]);
            (Float8::load (&s.b2[0]) * x - Float8::load (&s.a2[0]) * y).store (&s.s2[0]);
            x = y;
        }
    }
#endif

    double getSampleRate() const noexcept { return sampleRate; }

private:
    struct Sections
    {
        std::array<float, kLines> b0{}, b1{}, b2{}, a1{}, a2{}, s1{}, s2{};

        float process (std::size_t k, float v) noexcept
        {
            const float y = b0[k] * v + s1[k];
            s1[k] = b1[k] * v - a1[k] * y + s2[k];
            s2[k] = b2[k] * v - a2[k] * y;
            return y;
        }
    };

    struct Corner
    {
        double cosW0 = 1.0, alpha = 0.0;
    };

    static Sections passThrough() noexcept;

    std::array<Sections, 3> sections{passThrough(), passThrough(), passThrough()};
    std::array<Corner, 3> corners{};
    double sampleRate = 44100.0;
};
} // namespace Morrowhall
