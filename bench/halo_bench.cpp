/*
 * Compares the cost of the processor's three synthesis modes while it holds the chord at three
 * sample rates, and times the chord halo on its own with 24 strings held. The halo-alone run uses
 * a fixed block of low-level noise as input. After each rate it prints how much slower Halo mode
 * is than Strings mode.
 */
#include "Bench.h"
#include "HeldChord.h"

#include "PluginProcessor.h"
#include "dsp/ChordHalo.h"
#include "dsp/ThreadRandom.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace orvbench
{
namespace
{
constexpr double kSeconds = 10.0;
constexpr int kBlock = 512;
/** Eight notes whose harmonics fill all 24 halo strings. */
constexpr int kChord[] = {36, 40, 43, 47, 50, 53, 57, 60};

/** Eight held notes through the whole processor in one mode. */
double runProcessor (double sampleRate, float synmode)
{
    // The synmode values 0, 1 and 2 are Strings, Halo and Couple, matching the labels printed
    // below.
    return runHeldChord (sampleRate, { { "synmode", synmode } });
}

/** The halo alone with all 24 strings held, driven by noise. */
double runHaloAlone (double sampleRate)
{
    orvanth::ChordHalo halo;
    halo.prepare (sampleRate);

    // A fixed seed of 1 gives the same noise on every run; the values fall between -0.01 and 0.01.
    juce::Random random (1);
    std::vector<float> input (kBlock), left (kBlock), right (kBlock);
    for (auto& x : input)
        x = random.nextFloat() * 0.02f - 0.01f;

    const int blocks = (int) (kSeconds * sampleRate / kBlock);
    const double rtf =
        realTimeFactor ((double) blocks * kBlock / sampleRate,
                        [&]
                        {
                            for (int b = 0; b < blocks; ++b)
                            {
                                // setNotes is called before every block, so its cost is counted in
                                // the timing.
                                halo.setNotes (kChord, 8, 3.0f);
                                // The same noise block feeds both inputs.
                                halo.process (input.data(), input.data(), left.data(), right.data(), kBlock, 1.9f);
                            }
                        });
    // Reads one output sample and prints only on one exact value, so the rendered result is still
    // used after timing.
    if (left[0] == 12345.0f)
        std::printf (" ");
    return rtf;
}
} // namespace

void runHaloBenchmarks()
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        const double strings = runProcessor (sr, 0.0f);
        const double halo = runProcessor (sr, 1.0f);
        const double couple = runProcessor (sr, 2.0f);
        report ("processor, 8 notes, Strings (default)", sr, false, strings);
        report ("processor, 8 notes, Halo (24 strings)", sr, false, halo);
        report ("processor, 8 notes, Couple", sr, false, couple);
        report ("chord halo alone, 24 held strings", sr, false, runHaloAlone (sr));
        // Real-time factors are inversely proportional to time. For example, Strings at 200x and
        // Halo at 160x gives 200 / 160 - 1 = 25 % more time in Halo mode.
        std::printf ("  Halo mode's cost over Strings: %.1f %% of the Strings-mode processor\n",
                     100.0 * (strings / halo - 1.0));
    }
}
} // namespace orvbench
