#pragma once

#include "rooms/NetworkGraph.h"

namespace Morrowhall
{
/** Seconds for a graph's output to fall from full scale below anything a host could still play
    once its input stops, from the settings applied to its rooms and pipes now; infinite where
    the rooms hold their sound. Requires a graph prepared at a positive rate. Allocates nothing. */
double estimateTailSeconds (const NetworkGraph& graph) noexcept;
} // namespace Morrowhall
