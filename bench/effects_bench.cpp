/*
 * Measures the effect chain's cost in two ways. First the whole processor holds the chord at
 * Effect 1, in modern and legacy mode, at three sample rates. Then each stage is timed alone at 48
 * kHz through runStage, which drives the stage's per-sample process call. reportStage prints the
 * real-time factor and the cost per sample.
 */
#include "Bench.h"
#include "HeldChord.h"

#include "PluginProcessor.h"
#include "dsp/EffectScene.h"
#include "dsp/PanTremolo.h"
#include "dsp/Phaser.h"
#include "dsp/ShimmerLayer.h"
#include "dsp/TapeAge.h"
#include "dsp/TapeAgeV2.h"
#include "dsp/ThreadRandom.h"
#include "dsp/TiltWidth.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace orvbench
{
namespace
{
constexpr double kSeconds = 10.0;
constexpr int kBlock = 512;

/** The whole processor with eight held notes at one "Effect" setting. */
double runProcessorAt (double sampleRate, float effect, bool legacy)
{
    // The legacy flag becomes a 1 or 0 parameter value, applied together with "effect" before the
    // processor is prepared.
    return runHeldChord (sampleRate, { { "effect", effect }, { "legacy", legacy ? 1.0f : 0.0f } });
}

/** One stage alone over kSeconds of a stereo chord-like signal, block by block. */
template <typename Stage>
double runStage (Stage& stage, double sampleRate)
{
    // One block of a 220 Hz left and 330 Hz right sine is built once. Every timed block starts
    // again from this same input.
    std::vector<float> inL (kBlock), inR (kBlock), l (kBlock), r (kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        const double t = i / sampleRate;
        inL[(size_t) i] = (float) (0.3 * std::sin (2.0 * 3.14159265 * 220.0 * t));
        inR[(size_t) i] = (float) (0.3 * std::sin (2.0 * 3.14159265 * 330.0 * t));
    }

    // Denormals are flushed to zero for the whole timed run, including the stage's decaying tails.
    juce::ScopedNoDenormals noDenormals;
    // The block count is rounded down, for example 44100 * 10 / 512 = 861.3 becomes 861. The timed
    // length is then 861 * 512 samples, about 9.996 s, so the factor matches the audio actually
    // processed.
    const int blocks = (int) (kSeconds * sampleRate / kBlock);
    return realTimeFactor ((double) blocks * kBlock / sampleRate,
                           [&]
                           {
                               for (int b = 0; b < blocks; ++b)
                               {
                                   // The input is copied back before each block, so the stage
                                   // never reprocesses its own output.
                                   l = inL;
                                   r = inR;
                                   for (int i = 0; i < kBlock; ++i)
                                       stage.process (l[(size_t) i], r[(size_t) i]);
                               }
                           });
}

void reportStage (const char* stage, double sampleRate, double rtf)
{
    // At 48 kHz a factor of 100 gives 1e9 / 4.8e6, about 208.3 ns per sample. A factor of 0 prints
    // 0 instead of dividing by zero.
    const double nsPerSample = rtf > 0.0 ? 1.0e9 / (rtf * sampleRate) : 0.0;
    std::printf ("%-44s %6.1f kHz  %8.1fx real time  %6.1f ns/sample\n", stage, sampleRate / 1000.0, rtf, nsPerSample);
    std::fflush (stdout);
}

} // namespace

void runEffectBenchmarks()
{
    // Modern row 11 runs every stage of the per-sample chain (pan, phaser, tape,
    // shimmer, tilt/width, reverb); legacy row 11 runs phaser, legacy tape and shimmer.
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        report ("whole processor, 8 notes, effect 1 (every stage)", sr, false, runProcessorAt (sr, 1.0f, false));
        report ("whole processor, 8 notes, legacy, effect 1", sr, false, runProcessorAt (sr, 1.0f, true));
    }

    const double sr = 48000.0;
    // The scene settings are computed once, then passed to the PanTremolo and TiltWidth
    // constructors below.
    const auto scene = orvanth::computeSceneSettings (1.0f, 0.0f, false, 0.73f);
    {
        orvanth::Phaser p;
        p.amountTarget = 1.0f;
        p.rateTarget = 2.0f;
        p.feedbackTarget = 0.6f;
        p.prepare (sr);
        p.amountTarget = 1.0f;
        reportStage ("phaser, amount 1", sr, runStage (p, sr));
    }
    {
        auto tape = std::make_unique<orvanth::TapeAge>();
        tape->prepare (sr);
        tape->setAmount (0.4f);
        reportStage ("legacy tape (TapeAge), amount 0.4", sr, runStage (*tape, sr));
    }
    // The modern tape is timed at amount 0 and at amount 0.1, each on a freshly prepared instance.
    for (float amount : {0.0f, 0.1f})
    {
        auto tape = std::make_unique<orvanth::TapeAgeV2>();
        tape->prepare (sr);
        tape->setAmount (amount);
        reportStage (amount == 0.0f ? "modern tape (TapeAgeV2), amount 0" : "modern tape (TapeAgeV2), amount 0.1", sr,
                     runStage (*tape, sr));
    }
    for (bool legacy : {false, true})
    {
        auto shimmer = std::make_unique<orvanth::ShimmerLayer>();
        shimmer->prepare (sr);
        shimmer->setAmount (0.35f);
        shimmer->setLegacyMode (legacy);
        reportStage (legacy ? "shimmer, legacy (no low-pass)" : "shimmer, modern", sr, runStage (*shimmer, sr));
    }
    {
        // Bundles the auto-pan and tilt/width into one object, so runStage's per-sample call runs
        // pan first and then tilt.
        struct Block
        {
            orvanth::PanTremolo pan;
            orvanth::TiltWidth tilt;
            void process (float& l, float& r) noexcept
            {
                pan.process (l, r);
                tilt.process (l, r);
            }
        } steps{orvanth::PanTremolo (scene, sr, 0.0f, 0.0f), orvanth::TiltWidth (scene, sr, 0.0f, 0.0f)};
        reportStage ("auto-pan plus tilt/width, modern row 11", sr, runStage (steps, sr));
    }
}
} // namespace orvbench
