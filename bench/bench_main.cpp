#include "Bench.h"

#include <juce_events/juce_events.h>

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    orvbench::runProcessorBenchmarks();
    orvbench::runFinishingBenchmarks();
    runRoomBenchmarks();
    orvbench::runStringsBenchmarks();
    orvbench::runGlowBenchmarks();
    return 0;
}
