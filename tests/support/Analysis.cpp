/*
 * Builds test signals and measures them for assertions: levels, click size, envelopes, decay time,
 * single-frequency amplitude, spectra, pitch and tone phase. The spectral measures all go through
 * powerSpectrum, which Hann-windows the first 2^order samples and zero-pads the rest. Each caller
 * picks the order from the signal length within its own floor and cap. Every function is a pure
 * computation on a const Signal.
 */
#include "support/Analysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace orvtest
{
Signal sine (double frequency, double sampleRate, std::size_t length, double amplitude)
{
    Signal x (length);
    for (std::size_t n = 0; n < length; ++n)
        x[n] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * frequency * (double) n / sampleRate));
    return x;
}

Signal noise (std::size_t length, unsigned seed, float scale)
{
    // Seeded engine, so the same seed reproduces the same samples.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-scale, scale);
    Signal x (length);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

Signal slice (const Signal& x, std::size_t start, std::size_t length)
{
    if (start >= x.size())
        return {};
    // The end is clamped, so a length that overruns is cut. For example, size 10, start 8 and
    // length 5 gives samples 8 and 9.
    const auto end = std::min (x.size(), start + length);
    return Signal (x.begin() + (long) start, x.begin() + (long) end);
}

double rms (const Signal& x)
{
    if (x.empty())
        return 0.0;
    double sum = 0.0;
    for (auto v : x)
        sum += (double) v * v;
    return std::sqrt (sum / (double) x.size());
}

double peak (const Signal& x)
{
    double m = 0.0;
    for (auto v : x)
        m = std::max (m, (double) std::abs (v));
    return m;
}

// The floor turns a zero gain into -600 dB instead of minus infinity.
double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }

bool allFinite (const Signal& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

double largestJump (const Signal& x) { return largestJump (x, 0, x.size()); }

double largestJump (const Signal& x, std::size_t from, std::size_t to)
{
    double m = 0.0;
    // Starts at index 1 because each step needs the previous sample; an empty range or from >= to
    // returns 0.
    for (std::size_t i = std::max<std::size_t> (from, 1); i < to && i < x.size(); ++i)
        m = std::max (m, (double) std::abs (x[i] - x[i - 1]));
    return m;
}

long firstAbove (const Signal& x, double threshold)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (long) i;
    return -1;
}

std::vector<double> windowedRms (const Signal& x, std::size_t window)
{
    std::vector<double> out;
    // A trailing partial window is dropped. For example, 10 samples with a window of 4 give two
    // values, over samples 0–3 and 4–7.
    for (std::size_t i = 0; i + window <= x.size(); i += window)
        out.push_back (rms (slice (x, i, window)));
    return out;
}

double decayTimeT60 (const Signal& x, double sampleRate, double dropDb)
{
    std::vector<double> energy (x.size() + 1, 0.0);
    // energy[i] is the sum of squares from i to the end (Schroeder backward integration), and
    // energy[size] stays 0.
    for (std::size_t i = x.size(); i-- > 0;)
        energy[i] = energy[i + 1] + (double) x[i] * x[i];

    // An all-zero or empty signal has no decay to measure.
    if (energy[0] <= 0.0)
        return -1.0;

    long t5 = -1, tEnd = -1;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double db = 10.0 * std::log10 (std::max (energy[i] / energy[0], 1.0e-30));
        // t5 is the first index at or below -5 dB of total energy; tEnd is the first at or below
        // -(5 + dropDb).
        if (t5 < 0 && db <= -5.0)
            t5 = (long) i;
        if (db <= -5.0 - dropDb)
        {
            tEnd = (long) i;
            break;
        }
    }

    if (t5 < 0 || tEnd < 0)
        return -1.0;

    // Scales the measured drop to 60 dB. For example, 20 dB over 4800 samples at 48 kHz is 0.1 s,
    // times 3, giving 0.3 s.
    return (double) (tEnd - t5) / sampleRate * (60.0 / dropDb);
}

double goertzelAmplitude (const Signal& x, double frequency, double sampleRate)
{
    if (x.empty())
        return 0.0;
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (auto v : x)
    {
        // Goertzel recurrence: a second-order resonator at w whose final two states give the DFT
        // magnitude at that frequency.
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    // The power is the squared DFT magnitude; 2·sqrt / N turns it into sine amplitude, which is
    // exact for whole periods.
    return 2.0 * std::sqrt (std::max (power, 0.0)) / (double) x.size();
}

std::vector<double> powerSpectrum (const Signal& x, int fftOrder)
{
    const int size = 1 << fftOrder;
    juce::dsp::FFT fft (fftOrder);
    // Twice the FFT size, because JUCE's in-place frequency-only transform needs 2·size floats of
    // workspace.
    std::vector<float> data ((size_t) size * 2, 0.0f);
    const auto n = std::min ((std::size_t) size, x.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i /
                                               (double) std::max<std::size_t> (n - 1, 1));
        data[i] = (float) (x[i] * w);
    }
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    std::vector<double> power ((size_t) size / 2 + 1);
    for (std::size_t i = 0; i < power.size(); ++i)
        power[i] = (double) data[i] * data[i];
    return power;
}

double bandEnergy (const Signal& x, double loHz, double hiHz, double sampleRate)
{
    int order = 10;
    // The order grows from 10 until 2^order covers the signal, capped at 20; longer signals are
    // measured over their first 2^20 samples. For example, 3000 samples give order 12.
    while ((1u << order) < x.size() && order < 20)
        ++order;
    const auto power = powerSpectrum (x, order);
    const double binHz = sampleRate / (double) (1 << order);
    double sum = 0.0;
    for (std::size_t i = 0; i < power.size(); ++i)
    {
        const double f = (double) i * binHz;
        // Both band edges are inclusive.
        if (f >= loHz && f <= hiHz)
            sum += power[i];
    }
    return sum;
}

double peakFrequency (const Signal& x, double sampleRate, double loHz, double hiHz, int fftOrder)
{
    int order = fftOrder;
    while ((1u << order) < x.size() && order < 22)
        ++order;
    const auto power = powerSpectrum (x, order);
    const double binHz = sampleRate / (double) (1 << order);
    const auto lo = (std::size_t) std::max (1.0, std::floor (loHz / binHz));
    // lo is at least 1 and hi at most size - 2, so the neighbours best - 1 and best + 1 used below
    // always exist.
    const auto hi = std::min (power.size() - 2, (std::size_t) std::ceil (hiHz / binHz));

    std::size_t best = lo;
    for (std::size_t i = lo; i <= hi; ++i)
        if (power[i] > power[best])
            best = i;

    const double a = std::log (std::max (power[best - 1], 1.0e-300));
    const double b = std::log (std::max (power[best], 1.0e-300));
    const double c = std::log (std::max (power[best + 1], 1.0e-300));
    const double denom = a - 2.0 * b + c;
    // Vertex of the parabola through the three log powers, in bins from best. Equal neighbours (a
    // == c) give an offset of 0.
    const double offset = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return ((double) best + offset) * binHz;
}

double spectralCentroid (const Signal& x, double sampleRate, double loHz, double hiHz)
{
    int order = 16;
    // Zero-pads to at least twice the signal length, and never below 2^16, for finer bin spacing,
    // capped at 2^22.
    while ((1u << order) < x.size() * 2 && order < 22)
        ++order;
    const auto power = powerSpectrum (x, order);
    const double binHz = sampleRate / (double) (1 << order);
    double sum = 0.0, weighted = 0.0;
    for (std::size_t i = 0; i < power.size(); ++i)
    {
        const double f = (double) i * binHz;
        if (f >= loHz && f <= hiHz)
        {
            sum += power[i];
            weighted += power[i] * f;
        }
    }
    // Returns 0 when the band holds no power.
    return sum > 0.0 ? weighted / sum : 0.0;
}

double zeroCrossingPitch (const Signal& x, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation of the crossing. For example, -0.25 followed by 0.75 puts it
            // 0.25 samples after i - 1.
            const double t = (double) (i - 1) + (double) (-x[i - 1]) / (double) (x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // crossings - 1 whole periods lie between the first and last crossing.
    return sampleRate * (double) (crossings - 1) / (last - first);
}

Signal tonePhase (const Signal& x, double frequency, double sampleRate, std::size_t window, std::size_t hop)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    // Prefix sums make each window's correlation a difference of two entries, so the cost does not
    // grow with window size.
    std::vector<double> sumCos (x.size() + 1, 0.0), sumSin (x.size() + 1, 0.0);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        sumCos[n + 1] = sumCos[n] + (double) x[n] * std::cos (w * (double) n);
        sumSin[n + 1] = sumSin[n] + (double) x[n] * std::sin (w * (double) n);
    }

    Signal phase;
    double previous = 0.0, unwrapped = 0.0;
    for (std::size_t start = 0; hop > 0 && start + window <= x.size(); start += hop)
    {
        // A cos (w n + p) averages to (A/2) cos p against cos and -(A/2) sin p against sin.
        const double c = sumCos[start + window] - sumCos[start];
        const double s = sumSin[start + window] - sumSin[start];
        // Follows from the averages above: c is proportional to cos p and s to -sin p.
        const double p = std::atan2 (-s, c);
        if (phase.empty())
            unwrapped = p;
        else
            unwrapped += std::remainder (p - previous, 2.0 * juce::MathConstants<double>::pi);
        previous = p;
        phase.push_back ((float) unwrapped);
    }
    return phase;
}

// For example, 880 against 440 gives 1200.
double cents (double f, double reference) { return 1200.0 * std::log2 (f / reference); }
} // namespace orvtest
