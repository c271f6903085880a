/*
 * Times the finishing stage, in modern and legacy mode, on a loud stereo signal at three sample
 * rates. The whole input is generated before timing starts. The timed loop only copies a slice
 * into the working buffers and calls process, and report prints the result with eco off.
 */
#include "Bench.h"

#include "dsp/FinishingStage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvbench
{
namespace
{
constexpr double kSeconds = 10.0;
constexpr int kBlock = 512;

/** A loud two-note pair per side, so that the limiter works and the clipper bends. */
std::vector<float> chord (double sampleRate, int numSamples, double f1, double f2)
{
    // The two amplitudes add to at most 0.6 + 0.4 = 1.0, so peaks can reach full scale.
    std::vector<float> x ((size_t) numSamples);
    const double w1 = juce::MathConstants<double>::twoPi * f1 / sampleRate;
    const double w2 = juce::MathConstants<double>::twoPi * f2 / sampleRate;
    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = (float) (0.6 * std::sin (w1 * i) + 0.4 * std::sin (w2 * i));
    return x;
}

double runStage (double sampleRate, bool legacy)
{
    orvanth::FinishingStage stage;
    stage.prepare (sampleRate, kBlock);
    // Legacy mode is chosen after prepare, on the already prepared stage.
    stage.setLegacyMode (legacy);

    const int blocks = (int) (kSeconds * sampleRate / kBlock);
    // Each side gets a different pair of frequencies, so the two channels are never identical.
    const auto left = chord (sampleRate, blocks * kBlock, 220.0, 331.0);
    const auto right = chord (sampleRate, blocks * kBlock, 221.0, 443.0);
    std::vector<float> l (kBlock), r (kBlock);

    // Denormals are flushed to zero for the timed run.
    juce::ScopedNoDenormals noDenormals;
    return realTimeFactor ((double) blocks * kBlock / sampleRate,
                           [&]
                           {
                               for (int b = 0; b < blocks; ++b)
                               {
                                   // Each block's slice is copied into l and r, so left and right
                                   // stay unchanged whatever process writes into those buffers.
                                   std::copy_n (left.begin() + b * kBlock, kBlock, l.begin());
                                   std::copy_n (right.begin() + b * kBlock, kBlock, r.begin());
                                   stage.process (l.data(), r.data(), kBlock);
                               }
                           });
}
} // namespace

void runFinishingBenchmarks()
{
    // Every sample rate is run in both modes, modern first.
    for (double sr : {44100.0, 48000.0, 96000.0})
        for (bool legacy : {false, true})
            report (legacy ? "finishing stage, legacy, loud chord" : "finishing stage, modern, loud chord", sr, false,
                    runStage (sr, legacy));
}
} // namespace orvbench
