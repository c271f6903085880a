#include "Parameters.h"
#include "ProcessorFixture.h"

#include <cmath>

using namespace orvtest;
namespace ids = orvanth::ids;

TEST (EffectStagesProcessor, EverySceneRowIsFiniteAndAllocationFreeAtEachRate)
{
    // A loud chord walks through all twelve rows, the mod wheel up for the second half;
    // every per-sample stage of the mode has to have run somewhere on the way.
    for (double sr : {44100.0, 48000.0, 96000.0})
        for (bool legacy : {false, true})
        {
            SCOPED_TRACE (testing::Message() << sr << " Hz, " << (legacy ? "legacy" : "modern"));
            const int hold = samplesOf (0.15, sr);
            Script script;
            for (int k = 0; k < 8; ++k)
                script.noteOn (0, 36 + 5 * k, 1.0f);
            script.param (0, ids::legacy, legacy ? 1.0f : 0.0f).param (0, ids::space, 1.0f);
            for (int pass = 0; pass < 2; ++pass)
                for (int row = 0; row < orvanth::kNumSceneRows; ++row)
                    script.param ((pass * orvanth::kNumSceneRows + row) * hold, ids::effect, (float) row / 11.0f);
            script.controller (orvanth::kNumSceneRows * hold, 1, 127);

            orvanth::SceneRunFlags seen;
            auto processor = std::make_unique<OrvanthAudioProcessor>();
            RenderOptions options;
            options.sampleRate = sr;
            options.warmUpBlocks = 1;
            options.afterBlock = [&] (int)
            {
                const auto f = processor->getSceneSnapshot().flags;
                seen.panTremolo |= f.panTremolo;
                seen.phaser |= f.phaser;
                seen.modernTape |= f.modernTape;
                seen.legacyTape |= f.legacyTape;
                seen.shimmer |= f.shimmer;
                seen.tiltWidth |= f.tiltWidth;
            };
            orvanth::seedThreadRandom (21);
            const auto out = render (*processor, script, 2 * orvanth::kNumSceneRows * hold, options);

            expectRealTimeSafe (out, 0.35f); // the loudest case reaches 0.25
            EXPECT_GT (rms (out.left()), 1.0e-3);
            EXPECT_TRUE (seen.phaser);
            EXPECT_TRUE (seen.shimmer);
            EXPECT_EQ (seen.modernTape, !legacy);
            EXPECT_EQ (seen.legacyTape, legacy);
            EXPECT_EQ (seen.panTremolo, !legacy);
            EXPECT_EQ (seen.tiltWidth, !legacy);
        }
}

TEST (EffectStagesProcessor, AShimmerThatComesBackRestartsFromSilence)
{
    // Left out while its amount is at or below the threshold, the shimmer's rings keep the
    // audio of before; when the scene brings it back it restarts from silence. From the first
    // block on it needs no restart: the prepared rings hold the silence that came before.
    for (float from : {0.45f, 0.79f})
    {
        SCOPED_TRACE (from);
        Script script;
        for (int note : {48, 55, 60, 64})
            script.noteOn (0, note);
        script.param (24000, ids::effect, 0.91f);

        auto processor = std::make_unique<OrvanthAudioProcessor>();
        setParameter (*processor, ids::effect, from); // the scene starts there
        RenderOptions options;
        options.blockSize = options.preparedBlockSize = 32;
        bool ran = false;
        int starts = 0, restarts = 0;
        options.afterBlock = [&] (int)
        {
            const bool runs = processor->getSceneSnapshot().flags.shimmer;
            if (runs && !ran)
            {
                ++starts;
                restarts += processor->getShimmer().isRestarting() ? 1 : 0;
            }
            ran = runs;
        };
        orvanth::seedThreadRandom (5);
        render (*processor, script, 36000, options);

        EXPECT_EQ (starts, 1);
        EXPECT_EQ (restarts, from < 0.5f ? 1 : 0);
    }
}
