/*
 * Estimates what the tuned strings cost, at three rates. The whole processor holds eight notes
 * three ways: with orvanth at 0.83, with orvanth at 0, and with legacy on and orvanth at 0. Eight
 * tuned combs are also run alone on quiet noise. Each result goes through report, and the strings'
 * share is printed against both baselines.
 */
#include "Bench.h"
#include "HeldChord.h"

#include "PluginProcessor.h"
#include "dsp/ThreadRandom.h"
#include "dsp/TunedComb.h"

#include <cstdio>
#include <memory>

namespace orvbench
{
namespace
{
constexpr double kSeconds = 10.0;
constexpr int kBlock = 512;

/** Eight held notes through the whole processor at one `orvanth` value and mode. */
double runChord (double sampleRate, float orvanth, float synmode, bool legacy = false)
{
    // Legacy is always set explicitly, to 1 or 0, so a run without it does not inherit another
    // value.
    return runHeldChord (sampleRate, { { "orvanth", orvanth }, { "synmode", synmode }, { "legacy", legacy ? 1.0f : 0.0f } });
}

/** Eight held strings alone, driven by noise. */
double runStringsAlone (double sampleRate)
{
    std::array<orvanth::TunedComb, 8> combs;
    for (size_t k = 0; k < combs.size(); ++k)
    {
        combs[k].prepare (sampleRate);
        combs[k].setHeld (true);
        // Comb k is tuned to 110·(k + 1) Hz, from 110 Hz up to 880 Hz, and held so it keeps
        // ringing.
        combs[k].applyFrequency (110.0f * (float) (k + 1));
    }

    juce::Random random (1);
    std::vector<float> input (kBlock);
    for (auto& x : input)
        x = random.nextFloat() * 0.02f - 0.01f;

    // Whole blocks only. At 44100 Hz, 10 s is 861.3 blocks, truncated to 861, which is 440832
    // samples. The audio length passed on is recomputed from that count.
    const int blocks = (int) (kSeconds * sampleRate / kBlock);
    float sink = 0.0f;
    const double rtf = realTimeFactor ((double) blocks * kBlock / sampleRate,
                                       [&]
                                       {
                                           for (int b = 0; b < blocks; ++b)
                                               for (int i = 0; i < kBlock; ++i)
                                                   for (auto& comb : combs)
                                                       sink += comb.processSample (input[(size_t) i]).value;
                                       });
    // Reading the sink keeps the loop from being optimised away.
    if (sink == 12345.0f)
        std::printf (" ");
    return rtf;
}
} // namespace

void runStringsBenchmarks()
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        const double withStrings = runChord (sr, 0.83f, 0.0f);
        const double silentStrings = runChord (sr, 0.0f, 0.0f);
        const double noStrings = runChord (sr, 0.0f, 0.0f, true);
        report ("processor, 8 notes, orvanth 0.83 (default)", sr, false, withStrings);
        report ("processor, 8 notes, orvanth 0", sr, false, silentStrings);
        report ("processor, 8 notes, legacy, orvanth 0", sr, false, noStrings);
        report ("8 tuned combs alone", sr, false, runStringsAlone (sr));
        std::printf ("  strings' share of the default processor: %.1f %% vs orvanth 0, %.1f %% vs legacy "
                     "(no strings)\n",
                     100.0 * (1.0 - withStrings / silentStrings), 100.0 * (1.0 - withStrings / noStrings));
    }
}
} // namespace orvbench
