#pragma once

#include <cstddef>
#include <vector>

namespace orvtest
{
using Signal = std::vector<float>;

// ---- Test signals -----------------------------------------------------------
/** A sine of the given amplitude starting at phase 0. */
Signal sine (double frequency, double sampleRate, std::size_t length, double amplitude = 1.0);
/** Uniform white noise in [-scale, scale], the same for the same seed. */
Signal noise (std::size_t length, unsigned seed = 1, float scale = 1.0f);

/** A sub-range [start, start + length) of a signal, clamped to its end. */
Signal slice (const Signal& x, std::size_t start, std::size_t length);

// ---- Levels ---------------------------------------------------------------
double rms (const Signal& x);
double peak (const Signal& x);
double toDb (double gain);
bool allFinite (const Signal& x);
/** Largest absolute difference between neighbouring samples (a click detector). */
double largestJump (const Signal& x);
/** Largest sample-to-sample step between samples from and to (to excluded), clipped to x. */
double largestJump (const Signal& x, std::size_t from, std::size_t to);
/** First index whose |x| exceeds threshold, or -1. */
long firstAbove (const Signal& x, double threshold);
/** Envelope: RMS over consecutive windows of the given length. */
std::vector<double> windowedRms (const Signal& x, std::size_t window);
/** Time in seconds for the backward-integrated energy (Schroeder curve) to fall from
    -5 dB to -(5 + dropDb) dB, extrapolated to 60 dB. Negative when it never falls that far. */
double decayTimeT60 (const Signal& x, double sampleRate, double dropDb = 20.0);

// ---- Spectra ---------------------------------------------------------------
/** Amplitude of the sinusoid at one frequency (Goertzel); a unit sine gives about 1. */
double goertzelAmplitude (const Signal& x, double frequency, double sampleRate);
/** Sum of the Hann-windowed power spectrum between lo and hi Hz. */
double bandEnergy (const Signal& x, double loHz, double hiHz, double sampleRate);
/** Hann-windowed power spectrum (length fftSize/2+1) of the first fftSize samples (zero-padded). */
std::vector<double> powerSpectrum (const Signal& x, int fftOrder);
/** Frequency of the strongest spectral peak between lo and hi Hz, refined by
    parabolic interpolation of the log magnitude; zero-pads to at least 2^fftOrder. */
double peakFrequency (const Signal& x, double sampleRate, double loHz = 20.0, double hiHz = 20000.0, int fftOrder = 18);
/** Power-weighted mean frequency of the Hann-windowed spectrum between lo and hi Hz.
    For a few close detuned partials (unresolved, beating) it gives their mean frequency
    where a peak pick would lock onto whichever one is strongest in the window. */
double spectralCentroid (const Signal& x, double sampleRate, double loHz, double hiHz);
/** Fundamental estimate from the mean period between rising zero crossings. */
double zeroCrossingPitch (const Signal& x, double sampleRate);
/** Unwrapped phase in radians of the tone near one frequency, one value per hop samples:
    x is moved to baseband by exp(-j 2 pi f n / sr) and averaged over window samples (a
    whole number of the tone's periods cancels its image and its harmonics). A tone
    delayed by a varying d(n) samples reads -2 pi f d / sr plus a constant. */
Signal tonePhase (const Signal& x, double frequency, double sampleRate, std::size_t window, std::size_t hop);
/** Difference in cents between two frequencies (f relative to reference). */
double cents (double f, double reference);
} // namespace orvtest
