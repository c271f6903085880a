#include "Bench.h"

#include <juce_events/juce_events.h>

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    orvbench::runProcessorBenchmarks();
    runRoomBenchmarks();
    runReverbPresetBenchmarks();
    return 0;
}
