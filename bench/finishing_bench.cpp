#include "Bench.h"

#include "dsp/FinishingStage.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double kSecondsOfAudio = 20.0;
constexpr int kBlockSize = 512;

/** Seconds of audio processed per second of CPU time for one mode at one rate. */
double realTimeFactor (double sampleRate, bool legacy)
{
    orvanth::FinishingStage stage;
    stage.prepare (sampleRate, kBlockSize);
    stage.setLegacyMode (legacy);

    // A loud chord, so the limiter works and the clipper evaluates its bend.
    std::vector<float> left (kBlockSize), right (kBlockSize);
    const int numBlocks = (int) std::ceil (kSecondsOfAudio * sampleRate / kBlockSize);
    const double twoPi = 2.0 * 3.141592653589793;

    juce::ScopedNoDenormals noDenormals;
    double elapsed = 0.0;
    long long sample = 0;

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int i = 0; i < kBlockSize; ++i, ++sample)
        {
            const double t = (double) sample / sampleRate;
            left[(size_t) i] = (float) (0.6 * std::sin (twoPi * 220.0 * t) + 0.4 * std::sin (twoPi * 331.0 * t));
            right[(size_t) i] = (float) (0.6 * std::sin (twoPi * 221.0 * t) + 0.4 * std::sin (twoPi * 443.0 * t));
        }

        const auto start = std::chrono::steady_clock::now();
        stage.process (left.data(), right.data(), kBlockSize);
        elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    return (double) numBlocks * kBlockSize / sampleRate / elapsed;
}
} // namespace

void runFinishingBench()
{
    for (double sampleRate : {44100.0, 48000.0, 96000.0})
        for (bool legacy : {false, true})
            std::printf ("finishing stage  %6.0f Hz  %-6s  %8.1f x real time\n", sampleRate,
                         legacy ? "legacy" : "modern", realTimeFactor (sampleRate, legacy));
}
