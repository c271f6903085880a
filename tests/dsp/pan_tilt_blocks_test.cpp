#include "Parameters.h"
#include "PluginProcessor.h"
#include "StereoRig.h"
#include "dsp/EffectScene.h"
#include "dsp/PanTremolo.h"
#include "dsp/TiltWidth.h"
#include "support/Render.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace stereotest;

namespace
{
constexpr double kRate = 48000.0;

/** Cycles from a to b, wrapped into [-0.5, 0.5). */
double phaseStep (double a, double b)
{
    const double d = b - a;
    return d - std::floor (d + 0.5);
}
} // namespace

TEST (PanTiltBlocks, ManySmallBlocksSoundAsOneLongBlock)
{
    // The steps are rebuilt every block from the state the last block handed back; cut
    // into uneven blocks, a tone comes out as it does in one piece.
    const auto left = sine (110.0, kRate, (std::size_t) (2.0 * kRate));
    const auto right = noise (left.size(), 3, 0.5f);
    const int blocks[] = {1, 7, 64, 333, 512, 2048};

    for (float row : {2.0f, 8.69f, 11.0f})
    {
        const auto scene = orvanth::computeSceneSettings (row / 11.0f, 0.0f, false, 0.73f);
        SCOPED_TRACE (testing::Message() << "row " << row);

        orvanth::PanTremolo wholePan (scene, kRate, 0.0f, 0.0f);
        orvanth::TiltWidth wholeTilt (scene, kRate, 0.0f, 0.0f);
        Stereo whole{left, right};
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            wholePan.process (whole.left[i], whole.right[i]);
            wholeTilt.process (whole.left[i], whole.right[i]);
        }

        Stereo cut{left, right};
        float tremoloPhase = 0.0f, panPhase = 0.0f, lowLeft = 0.0f, lowRight = 0.0f;
        std::size_t start = 0;
        for (int b = 0; start < left.size(); ++b)
        {
            const auto n = std::min ((std::size_t) blocks[b % 6], left.size() - start);
            orvanth::PanTremolo pan (scene, kRate, tremoloPhase, panPhase);
            orvanth::TiltWidth tilt (scene, kRate, lowLeft, lowRight);
            for (std::size_t i = start; i < start + n; ++i)
            {
                pan.process (cut.left[i], cut.right[i]);
                tilt.process (cut.left[i], cut.right[i]);
            }
            tremoloPhase = pan.getTremoloPhase();
            panPhase = pan.getPanPhase();
            lowLeft = tilt.lowLeft;
            lowRight = tilt.lowRight;
            start += n;
        }

        double worst = 0.0;
        for (std::size_t i = 0; i < left.size(); ++i)
            worst = std::max ({worst, (double) std::abs (whole.left[i] - cut.left[i]),
                               (double) std::abs (whole.right[i] - cut.right[i])});
        EXPECT_LT (worst, 2.0e-5);
    }
}

TEST (PanTiltBlocks, LfosRunOnAcrossBlocksAndResumeAfterALegacyStretch)
{
    // The processor keeps the tremolo and pan phases and the tilt filter between blocks:
    // each modern block moves the phases on by its length times the scene's rates, from
    // where the last one left them; a legacy stretch stops them and the filter, and the
    // first modern block after it goes on from there.
    using namespace orvtest;
    namespace ids = orvanth::ids;
    constexpr int block = 333;
    const int legacyFrom = 60 * block, legacyTo = 100 * block;

    for (float effect : {2.0f / 11.0f, 0.79f})
    {
        SCOPED_TRACE (testing::Message() << "effect " << effect);
        Script script;
        script.noteOn (0, 45).noteOn (0, 64);
        script.param (legacyFrom, ids::legacy, 1.0f).param (legacyTo, ids::legacy, 0.0f);

        // Set before preparing, so the scene starts settled and each block is one piece.
        OrvanthAudioProcessor processor;
        setParameter (processor, ids::effect, effect);
        OrvanthAudioProcessor::SceneSnapshot before;
        int panBlocks = 0, legacyBlocks = 0, resumed = 0;
        double worstStep = 0.0;
        RenderOptions options;
        options.blockSize = block;
        options.afterBlock = [&] (int start)
        {
            const auto now = processor.getSceneSnapshot();
            if (start > 0)
            {
                const bool legacy = start >= legacyFrom && start < legacyTo;
                legacyBlocks += legacy ? 1 : 0;
                EXPECT_FALSE (legacy && (now.flags.panTremolo || now.flags.tiltWidth)) << start;

                if (now.flags.panTremolo)
                {
                    ++panBlocks;
                    resumed += start == legacyTo ? 1 : 0;
                    const double tremolo = phaseStep (before.tremoloPhase, now.tremoloPhase);
                    const double pan = phaseStep (before.panPhase, now.panPhase);
                    const double expectedTremolo = phaseStep (0.0, block * now.settings.tremoloRateHz / kRate);
                    const double expectedPan = phaseStep (0.0, block * now.settings.panRateHz / kRate);
                    worstStep =
                        std::max ({worstStep, std::abs (tremolo - expectedTremolo), std::abs (pan - expectedPan)});
                }
                else
                {
                    EXPECT_EQ (now.tremoloPhase, before.tremoloPhase) << start;
                    EXPECT_EQ (now.panPhase, before.panPhase) << start;
                }

                if (now.flags.tiltWidth)
                {
                    EXPECT_NE (now.tiltLowLeft, before.tiltLowLeft) << start;
                }
                else
                {
                    EXPECT_EQ (now.tiltLowLeft, before.tiltLowLeft) << start;
                    EXPECT_EQ (now.tiltLowRight, before.tiltLowRight) << start;
                }
            }
            before = now;
        };
        render (processor, script, 140 * block, options);

        EXPECT_EQ (legacyBlocks, 40);
        EXPECT_EQ (resumed, 1);
        EXPECT_GT (panBlocks, 80);
        EXPECT_LT (worstStep, 1.0e-5);
    }
}
