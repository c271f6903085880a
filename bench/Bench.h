#pragma once

/** Prints the cost of one reverb room (feedback delay network) per sample and its real-time
    factor at common sample rates. */
void runRoomBenchmarks();
