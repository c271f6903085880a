#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace orvbench
{
/** CPU seconds used by the calling thread. */
inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

/** Runs work once and returns its real-time factor: audio seconds per CPU second. */
inline double realTimeFactor (double audioSeconds, const std::function<void()>& work)
{
    const double start = threadCpuSeconds();
    work();
    const double used = threadCpuSeconds() - start;
    return used > 0.0 ? audioSeconds / used : 0.0;
}

/** Uniform noise in [-0.5, 0.5), the same for the same seed. */
inline std::vector<float> noise (std::size_t length, unsigned seed)
{
    std::vector<float> samples (length);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (auto& v : samples)
        v = dist (rng);
    return samples;
}

/** Wall-clock seconds of the fastest of `repeats` runs of work: the machine may be busy with other work. */
inline double fastestSeconds (int repeats, const std::function<void()>& work)
{
    double seconds = 1.0e30;
    for (int repeat = 0; repeat < repeats; ++repeat)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        seconds = std::min (seconds, std::chrono::duration<double> (end - start).count());
    }
    return seconds;
}

inline void report (const char* scenario, double sampleRate, bool eco, double rtf)
{
    std::printf ("%-44s %6.1f kHz  eco %-3s  %8.1fx real time\n", scenario, sampleRate / 1000.0, eco ? "on" : "off",
                 rtf);
    std::fflush (stdout);
}

// Scenario groups, each in its own file.
void runProcessorBenchmarks();
void runEnsembleBenchmarks();
void runEffectBenchmarks();
void runFinishingBenchmarks();
void runHaloBenchmarks();
void runStringsBenchmarks();
void runGlowBenchmarks();
/** The editor's timer ticks and repaints, idle and with a chord held. */
void runEditorBenchmarks();
void runVoiceBenchmarks();
/** The whole processor with each of the four room choices built and the reverb running. */
void runReverbRoomBenchmarks();
} // namespace orvbench

/** Prints the cost of one reverb room (feedback delay network) per sample and its real-time
    factor at common sample rates. */
void runRoomBenchmarks();

/** Prints each reverb preset's processing time per second of audio. */
void runReverbPresetBenchmarks();
