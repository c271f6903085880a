#include "Bench.h"

#include <juce_events/juce_events.h>

#include <cstring>

// Usage: orvanth_bench [group...]; with no argument every group runs. Groups: processor,
// ensemble, finishing, rooms, strings, voice, presets.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    auto wanted = [argc, argv] (const char* group)
    {
        if (argc < 2)
            return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp (argv[i], group) == 0)
                return true;
        return false;
    };

    if (wanted ("processor"))
        orvbench::runProcessorBenchmarks();
    if (wanted ("ensemble"))
        orvbench::runEnsembleBenchmarks();
    if (wanted ("finishing"))
        orvbench::runFinishingBenchmarks();
    if (wanted ("rooms"))
        runRoomBenchmarks();
    if (wanted ("strings"))
        orvbench::runStringsBenchmarks();
    if (wanted ("voice"))
        orvbench::runVoiceBenchmarks();
    if (wanted ("presets"))
        runReverbPresetBenchmarks();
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
