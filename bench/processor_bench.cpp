#include "Bench.h"
#include "HeldChord.h"

namespace orvbench
{
void runProcessorBenchmarks()
{
    for (double sr : {44100.0, 48000.0, 96000.0})
        for (bool eco : {false, true})
            report ("whole processor, 8 held notes", sr, eco, runHeldChordTimed (sr, {{"eco", eco ? 1.0f : 0.0f}}));

    // Rebuilds meet the audio thread here: the slowest block is the one to watch.
    for (double sr : {48000.0, 96000.0})
        report ("whole processor, room changed every 2 s", sr, false, runHeldChordTimed (sr, {}, 2.0));
}
} // namespace orvbench
