#include "Bench.h"
#include "HeldChord.h"

namespace orvbench
{
void runProcessorBenchmarks()
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (bool eco : { false, true })
            report ("whole processor, 8 held notes", sr, eco, runHeldChord (sr, { { "eco", eco ? 1.0f : 0.0f } }));
}
} // namespace orvbench
