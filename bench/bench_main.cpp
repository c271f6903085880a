#include "Bench.h"

#include <juce_events/juce_events.h>

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    orvbench::runProcessorBenchmarks();
    orvbench::runEnsembleBenchmarks();
    orvbench::runEffectBenchmarks();
    orvbench::runFinishingBenchmarks();
    runRoomBenchmarks();
    orvbench::runStringsBenchmarks();
    orvbench::runHaloBenchmarks();
    orvbench::runGlowBenchmarks();
    orvbench::runVoiceBenchmarks();
    runReverbPresetBenchmarks();
    orvbench::runReverbRoomBenchmarks();
    return 0;
}
