/*
 * Measures pitch once per cycle of the fundamental and analyses that track. cyclePitch produces a
 * CycleTrack of cycle midpoints and their pitch in cents. fastPitchRms and pitchModulationRate
 * read that track within a time range, and inharmonicDb works on the raw signal through
 * powerSpectrum.
 */
#include "support/VoiceAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace orvtest
{
CycleTrack cyclePitch (const Signal& x, double sampleRate, double nominalHz)
{
    constexpr double kBandQ = 2.0;
    const auto coefficients = juce::dsp::IIR::Coefficients<double>::makeBandPass (sampleRate, nominalHz, kBandQ);
    // Two band-passes with the same coefficients but separate state are cascaded for a steeper
    // skirt.
    juce::dsp::IIR::Filter<double> first (coefficients), second (coefficients);

    CycleTrack track;
    double previous = 0.0, lastCrossing = -1.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double y = second.processSample (first.processSample ((double) x[i]));
        if (i > 0 && previous < 0.0 && y >= 0.0)
        {
            // Interpolated crossing time in samples, as in zeroCrossingPitch.
            const double t = (double) (i - 1) + (-previous) / (y - previous);
            if (lastCrossing >= 0.0)
            {
                // The first crossing only sets lastCrossing, and each later one adds a cycle. For
                // example, a 109.09-sample period at 48 kHz is 440 Hz, which is 0 cents against a
                // nominal 440.
                track.seconds.push_back (0.5 * (t + lastCrossing) / sampleRate);
                track.cents.push_back (cents (sampleRate / (t - lastCrossing), nominalHz));
            }
            lastCrossing = t;
        }
        previous = y;
    }
    return track;
}

namespace
{
/** Track minus its centred moving average, for the cycles whose window fits in [from, to]. */
std::vector<double> fastPart (const CycleTrack& track, double from, double to, double halfWindow)
{
    std::vector<double> out;
    const auto& t = track.seconds;
    std::size_t lo = 0, hi = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < t.size(); ++i)
    {
        // A cycle is used only if its whole window fits in [from, to]. Because times increase, lo
        // and hi only advance, keeping a running sum over the window.
        if (t[i] - halfWindow < from || t[i] + halfWindow > to)
            continue;
        while (hi < t.size() && t[hi] <= t[i] + halfWindow)
            sum += track.cents[hi++];
        while (t[lo] < t[i] - halfWindow)
            sum -= track.cents[lo++];
        // The window always contains cycle i itself, so hi - lo is at least 1.
        out.push_back (track.cents[i] - sum / (double) (hi - lo));
    }
    return out;
}
} // namespace

double fastPitchRms (const CycleTrack& track, double from, double to, double halfWindow)
{
    const auto fast = fastPart (track, from, to, halfWindow);
    // -1 when no cycle's window fits in the range.
    if (fast.empty())
        return -1.0;
    double sum = 0.0;
    for (auto v : fast)
        sum += v * v;
    return std::sqrt (sum / (double) fast.size());
}

double pitchModulationRate (const CycleTrack& track, double from, double to, double loHz, double hiHz)
{
    // Cycles are (nearly) evenly spaced, so the track is treated as sampled at the mean cycle rate.
    Signal part;
    double first = -1.0, last = 0.0;
    for (std::size_t i = 0; i < track.seconds.size(); ++i)
    {
        if (track.seconds[i] < from || track.seconds[i] > to)
            continue;
        if (first < 0.0)
            first = track.seconds[i];
        last = track.seconds[i];
        part.push_back ((float) track.cents[i]);
    }
    // Fewer than 8 cycles are too few for a spectrum, and 0 is returned.
    if (part.size() < 8)
        return 0.0;
    double mean = 0.0;
    for (auto v : part)
        mean += v;
    mean /= (double) part.size();
    // Removing the mean keeps the constant offset in cents from dominating the low bins.
    for (auto& v : part)
        v -= (float) mean;
    // Mean cycle rate. For example, 100 cycles spanning 0.99 s give 100 Hz.
    const double rate = (double) (part.size() - 1) / (last - first);
    return peakFrequency (part, rate, loHz, hiHz, 14);
}

double inharmonicDb (const Signal& x, double sampleRate, double f)
{
    constexpr int kOrder = 16;
    constexpr double kRelativeTolerance = 0.01;
    constexpr double kAbsoluteToleranceHz = 30.0;
    const auto power = powerSpectrum (x, kOrder);
    const double binHz = sampleRate / (double) (1 << kOrder);

    double fundamental = 0.0, between = 0.0;
    for (std::size_t i = 0; i < power.size(); ++i)
    {
        const double hz = (double) i * binHz;
        if (hz < 20.0)
            continue;
        // Nearest harmonic number, at least 1. For example, f = 100 and 250 Hz give k = 3, and
        // |250 - 300| = 50 exceeds 3 + 30, so the bin counts as between harmonics.
        const double k = std::max (1.0, std::round (hz / f));
        const bool onHarmonic = std::abs (hz - k * f) <= k * f * kRelativeTolerance + kAbsoluteToleranceHz;
        if (!onHarmonic)
            between += power[i];
        else if (k == 1.0)
            fundamental += power[i];
    }
    // The floors keep the ratio finite when either sum is zero.
    return 10.0 * std::log10 (std::max (between, 1.0e-30) / std::max (fundamental, 1.0e-30));
}
} // namespace orvtest
