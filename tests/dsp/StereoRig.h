#pragma once

#include "support/Analysis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>

namespace stereotest
{
using orvtest::Signal;

struct Stereo
{
    Signal left, right;
};

using orvtest::noise;
using orvtest::sine;

/** Runs a stereo pair through anything with process (float& left, float& right). */
template <typename Stage>
Stereo run (Stage& stage, const Signal& left, const Signal& right)
{
    Stereo out{left, right};
    for (std::size_t n = 0; n < left.size(); ++n)
        stage.process (out.left[n], out.right[n]);
    return out;
}

template <typename Stage>
Stereo runMono (Stage& stage, const Signal& x)
{
    return run (stage, x, x);
}

/** Envelope as RMS per window, as a signal at sampleRate / window. */
inline Signal envelope (const Signal& x, std::size_t window)
{
    Signal e;
    for (double v : orvtest::windowedRms (x, window))
        e.push_back ((float) v);
    return e;
}

inline Signal minusMean (Signal x)
{
    double mean = 0.0;
    for (auto v : x)
        mean += v;
    mean /= (double) std::max<std::size_t> (x.size(), 1);
    for (auto& v : x)
        v -= (float) mean;
    return x;
}

/** Pearson correlation of a[i + lag] with b[i] over their overlap. */
inline double correlationAtLag (const Signal& a, const Signal& b, std::size_t lag)
{
    double sab = 0.0, saa = 0.0, sbb = 0.0, ma = 0.0, mb = 0.0;
    const std::size_t n = std::min (a.size() - std::min (lag, a.size()), b.size());
    if (n == 0)
        return 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        ma += a[i + lag];
        mb += b[i];
    }
    ma /= (double) n;
    mb /= (double) n;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double da = a[i + lag] - ma, db = b[i] - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    return saa > 0.0 && sbb > 0.0 ? sab / std::sqrt (saa * sbb) : 0.0;
}

/** The lag in [lo, hi] at which a[i + lag] best matches b[i]. */
inline std::size_t bestLag (const Signal& a, const Signal& b, std::size_t lo, std::size_t hi)
{
    std::size_t best = lo;
    double bestValue = -2.0;
    for (std::size_t lag = lo; lag <= hi; ++lag)
    {
        const double c = correlationAtLag (a, b, lag);
        if (c > bestValue)
        {
            bestValue = c;
            best = lag;
        }
    }
    return best;
}
} // namespace stereotest
