#pragma once

#include <initializer_list>
#include <utility>

namespace orvbench
{
/** Plain parameter values applied before preparing, e.g. { { "eco", 1.0f } }. */
using Settings = std::initializer_list<std::pair<const char*, float>>;

/** The held chord every processor scenario plays: eight notes, 10 s, blocks of 512. */
inline constexpr int kHeldChord[] = { 48, 52, 55, 59, 62, 64, 67, 71 };
inline constexpr double kHeldChordSeconds = 10.0;
inline constexpr int kHeldChordBlock = 512;

/** Real-time factor of the whole processor holding the chord with these settings. */
double runHeldChord (double sampleRate, Settings settings);
} // namespace orvbench
