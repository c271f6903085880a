/*
 * Times the legacy and the modern ensemble, each with fixed mix and modulation settings, over ten
 * seconds at three sample rates. Both go through runEnsemble, which prepares the ensemble itself,
 * so each measurement starts freshly prepared.
 */
#include "Bench.h"

#include "dsp/EnsembleChorusV3.h"
#include "dsp/LegacyEnsemble.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace orvbench
{
namespace
{
constexpr double kSeconds = 10.0;
constexpr int kBlock = 512;

/** Real-time factor of one ensemble over kSeconds of a stereo chord-like signal. */
template <typename Ensemble>
double runEnsemble (Ensemble& ensemble, double sampleRate)
{
    ensemble.prepare (sampleRate);

    // The dry input and the output are separate buffers. Process reads the same 220/330 Hz block
    // every time and never overwrites it.
    std::vector<float> dryL (kBlock), dryR (kBlock), outL (kBlock), outR (kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        const double t = i / sampleRate;
        dryL[(size_t) i] = (float) (0.3 * std::sin (2.0 * 3.14159265 * 220.0 * t));
        dryR[(size_t) i] = (float) (0.3 * std::sin (2.0 * 3.14159265 * 330.0 * t));
    }

    // Rounded down to whole blocks. At 96 kHz, 960000 / 512 = 1875 exactly; at 48 kHz, 937.5
    // becomes 937.
    const int blocks = (int) (kSeconds * sampleRate / kBlock);
    return realTimeFactor ((double) blocks * kBlock / sampleRate,
                           [&]
                           {
                               for (int b = 0; b < blocks; ++b)
                                   ensemble.process (dryL.data(), dryR.data(), outL.data(), outR.data(), kBlock);
                           });
}

void reportStage (const char* stage, double sampleRate, double rtf)
{
    // A zero factor prints 0 ns rather than dividing by zero.
    const double nsPerSample = rtf > 0.0 ? 1.0e9 / (rtf * sampleRate) : 0.0;
    std::printf ("%-44s %6.1f kHz  %8.1fx real time  %6.1f ns/sample\n", stage, sampleRate / 1000.0, rtf, nsPerSample);
    std::fflush (stdout);
}
} // namespace

void runEnsembleBenchmarks()
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        // New ensembles are built for each rate, so no state carries over from the previous rate.
        orvanth::LegacyEnsemble legacy;
        legacy.mix = 0.6f;
        reportStage ("legacy ensemble, mix 0.6", sr, runEnsemble (legacy, sr));

        orvanth::EnsembleChorusV3 modern;
        modern.mix = 0.74f;
        modern.slowRateScale = 0.72f;
        modern.slowDepthScale = 1.07f;
        modern.fastDepthScale = 0.72f;
        reportStage ("modern ensemble (EnsembleChorusV3), mix 0.74", sr, runEnsemble (modern, sr));
    }
}
} // namespace orvbench
