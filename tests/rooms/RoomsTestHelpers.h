#pragma once

#include "support/Analysis.h"

#include <cmath>
#include <cstddef>
#include <random>

namespace roomstest
{
inline orvtest::Signal sine (double frequency, double sampleRate, std::size_t length, double amplitude = 1.0)
{
    orvtest::Signal x (length);
    for (std::size_t n = 0; n < length; ++n)
        x[n] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * frequency * (double) n / sampleRate));
    return x;
}

inline orvtest::Signal noise (std::size_t length, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    orvtest::Signal x (length);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

/** Runs x through a per-sample processor. */
template <typename Processor>
orvtest::Signal run (Processor& p, const orvtest::Signal& x)
{
    orvtest::Signal y (x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
        y[n] = p.process (x[n]);
    return y;
}

/** Steady-state gain of a processor at one frequency: a unit sine runs for settleSeconds, then
    the output RMS over one whole second (an integer number of cycles for integer Hz) is
    compared with the sine's. */
template <typename Processor>
double steadyGain (Processor& p, double frequency, double sampleRate, double settleSeconds = 0.5)
{
    const auto settle = (std::size_t) (settleSeconds * sampleRate);
    const auto window = (std::size_t) sampleRate;
    const auto y = run (p, sine (frequency, sampleRate, settle + window));
    return orvtest::rms (orvtest::slice (y, settle, window)) / std::sqrt (0.5);
}
} // namespace roomstest
