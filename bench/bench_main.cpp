/*
 * Parses group names from the command line and runs the benchmark group for each name given, or
 * every group when there are none. Groups always run in the fixed order below, whatever order the
 * arguments come in.
 */
#include "Bench.h"

#include <juce_events/juce_events.h>

#include <cstring>

// Usage: orvanth_bench [group...]; with no argument every group runs. Groups: processor,
// ensemble, effects, finishing, rooms, strings, halo, glow, editor, voice, presets, reverb.
int main (int argc, char** argv)
{
    // Sets up JUCE's message and GUI systems for the whole run, before any group builds a
    // processor or editor components.
    juce::ScopedJuceInitialiser_GUI juceInit;

    // True for every group when no argument is given; otherwise true only for an exact,
    // case-sensitive match, so a misspelt name runs nothing.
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
    if (wanted ("effects"))
        orvbench::runEffectBenchmarks();
    if (wanted ("finishing"))
        orvbench::runFinishingBenchmarks();
    if (wanted ("rooms"))
        runRoomBenchmarks();
    if (wanted ("strings"))
        orvbench::runStringsBenchmarks();
    if (wanted ("halo"))
        orvbench::runHaloBenchmarks();
    if (wanted ("glow"))
        orvbench::runGlowBenchmarks();
    if (wanted ("editor"))
        orvbench::runEditorBenchmarks();
    if (wanted ("voice"))
        orvbench::runVoiceBenchmarks();
    if (wanted ("presets"))
        runReverbPresetBenchmarks();
    if (wanted ("reverb"))
        orvbench::runReverbRoomBenchmarks();
    // Always returns 0, whichever groups ran.
    return 0;
}
