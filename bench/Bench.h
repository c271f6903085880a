#pragma once

#include <ctime>
#include <cstdio>
#include <functional>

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
void runVoiceBenchmarks();
/** The whole processor with each of the four room choices built and the reverb running. */
void runReverbRoomBenchmarks();
} // namespace orvbench

/** Prints the cost of one reverb room (feedback delay network) per sample and its real-time
    factor at common sample rates. */
void runRoomBenchmarks();

/** Prints each reverb preset's processing time per second of audio. */
void runReverbPresetBenchmarks();
