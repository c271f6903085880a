#pragma once

#include <initializer_list>
#include <utility>

namespace orvbench
{
/** Plain parameter values applied before preparing, e.g. { { "eco", 1.0f } }. */
using Settings = std::initializer_list<std::pair<const char*, float>>;

/** The held chord every processor scenario plays: eight notes, 10 s, blocks of 512. */
inline constexpr int kHeldChord[] = {48, 52, 55, 59, 62, 64, 67, 71};
inline constexpr double kHeldChordSeconds = 10.0;
inline constexpr int kHeldChordBlock = 512;

struct HeldChordRun
{
    double realTimeFactor = 0.0;
    /** CPU time of the slowest block as a share of the block's own length (1 or more is a dropout). */
    double slowestBlock = 0.0;
};

/** The whole processor holding the chord with these settings. When roomChangeSeconds is above 0,
    the room choice steps on by one every that many seconds, and the rebuild runs between blocks
    as the message thread would. */
HeldChordRun runHeldChordTimed (double sampleRate, Settings settings, double roomChangeSeconds = 0.0);

/** Prints the run's real-time factor and its slowest block. */
void report (const char* scenario, double sampleRate, bool eco, const HeldChordRun& run);

/** Real-time factor of the whole processor holding the chord with these settings. */
inline double runHeldChord (double sampleRate, Settings settings)
{
    return runHeldChordTimed (sampleRate, settings).realTimeFactor;
}
} // namespace orvbench
