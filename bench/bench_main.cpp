#include "Bench.h"

#include <juce_events/juce_events.h>

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    orvbench::runProcessorBenchmarks();
    orvbench::runEnsembleBenchmarks();
    orvbench::runFinishingBenchmarks();
    runRoomBenchmarks();
    orvbench::runStringsBenchmarks();
    orvbench::runHaloBenchmarks();
    orvbench::runVoiceBenchmarks();
    runReverbPresetBenchmarks();
    orvbench::runReverbRoomBenchmarks();
    return 0;
}
