/*
 * Checks two invariants for the effect stages: a reset leaves nothing ringing, and at 44.1, 48 and
 * 96 kHz each stage gives only finite output with no heap allocation from its first sample. The
 * reset cases sit in a table of rows. Each row builds its stage through makeStage, behind
 * AnyStage's two callables, so one loop drives every kind. The allocation test builds each stage
 * directly and passes it to expectFiniteWithoutAllocation.
 */
#include "StereoRig.h"
#include "dsp/EffectScene.h"
#include "dsp/PanTremolo.h"
#include "dsp/Phaser.h"
#include "dsp/ShimmerLayer.h"
#include "dsp/TapeAge.h"
#include "dsp/TapeAgeV2.h"
#include "dsp/TiltWidth.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace stereotest;

namespace
{
/** Runs a stage, freshly prepared, over a second of full-scale noise, counting the heap
    allocations from its very first sample on. */
template <typename Stage>
void expectFiniteWithoutAllocation (Stage& stage, double sampleRate, const char* name)
{
    // One second of samples, truncated: 44100.0 gives 44100.
    const auto length = (std::size_t) sampleRate;
    // Different seeds give the two channels different noise.
    const auto left = noise (length, 31), right = noise (length, 32);
    Stereo out{left, right};
    {
        // The scope wraps only the processing loop, so the allocations that build the input
        // signals are not counted.
        orvtest::AllocationScope scope (orvtest::AllocationScope::Allocators::newAndMalloc);
        for (std::size_t n = 0; n < length; ++n)
            stage.process (out.left[n], out.right[n]);
        EXPECT_EQ (scope.count(), 0u) << name << " at " << sampleRate;
    }
    // The finiteness scan runs after the scope closes, so anything it allocates is not counted.
    EXPECT_TRUE (orvtest::allFinite (out.left) && orvtest::allFinite (out.right)) << name << " at " << sampleRate;
}

/** A stage behind a uniform face, so one table can hold every kind. */
struct AnyStage
{
    // Both callables capture the same shared stage, so a copied AnyStage still drives one
    // instance.
    std::function<void (float&, float&)> process;
    std::function<void()> reset;
};

template <typename Stage, typename Setup>
AnyStage makeStage (double sampleRate, Setup setup)
{
    // A shared pointer lets the stage outlive makeStage and be shared by both lambdas.
    auto stage = std::make_shared<Stage>();
    stage->prepare (sampleRate);
    // Setup runs after prepare. The reset lambda keeps a copy of setup so it can apply it again.
    setup (*stage);
    return {[stage] (float& l, float& r) { stage->process (l, r); },
            [stage, setup]
            {
                stage->reset();
                setup (*stage); // a reset may drop the targets; the stage must stay audible
            }};
}

struct ResetRow
{
    const char* name;
    double sampleRate;
    // The factory takes the row's own sample rate, so rows can differ: the phaser runs at 48 kHz,
    // the others at 44.1 kHz.
    std::function<AnyStage (double)> make;
};

const ResetRow resetRows[] = {
    {"phaser", 48000.0,
     [] (double sr)
     {
         return makeStage<orvanth::Phaser> (sr,
                                            [] (orvanth::Phaser& p)
                                            {
                                                p.amountTarget = 1.0f;
                                                p.rateTarget = 3.0f;
                                                p.feedbackTarget = 0.9f;
                                            });
     }},
    {"legacy tape", 44100.0,
     [] (double sr) { return makeStage<orvanth::TapeAge> (sr, [] (orvanth::TapeAge& t) { t.setAmount (1.0f); }); }},
    {"modern tape", 44100.0,
     [] (double sr) { return makeStage<orvanth::TapeAgeV2> (sr, [] (orvanth::TapeAgeV2& t) { t.setAmount (1.0f); }); }},
    {"modern shimmer", 44100.0,
     [] (double sr)
     {
         return makeStage<orvanth::ShimmerLayer> (sr,
                                                  [] (orvanth::ShimmerLayer& s)
                                                  {
                                                      s.setAmount (1.0f);
                                                      s.setLegacyMode (false);
                                                  });
     }},
    {"legacy shimmer", 44100.0,
     [] (double sr)
     {
         return makeStage<orvanth::ShimmerLayer> (sr,
                                                  [] (orvanth::ShimmerLayer& s)
                                                  {
                                                      s.setAmount (1.0f);
                                                      s.setLegacyMode (true);
                                                  });
     }},
};
} // namespace

TEST (EffectStageInvariants, ResetLeavesNothingRinging)
{
    // Long enough for the shimmer's delays to have filled and to have come round again.
    constexpr std::size_t length = 20000;
    for (const auto& row : resetRows)
    {
        // Each row gets a fresh stage, so no state carries from one row into the next.
        auto stage = row.make (row.sampleRate);
        auto primed = Stereo{noise (length, 1), noise (length, 2)};
        for (std::size_t n = 0; n < length; ++n)
            stage.process (primed.left[n], primed.right[n]);
        // Without a non-zero primed output, the silence checked after the reset would prove
        // nothing. ASSERT ends the whole test here, not just this row.
        ASSERT_GT (orvtest::peak (primed.left), 0.0) << row.name;

        // The reset path also reapplies the row's setup, so a silent result cannot come from
        // zeroed amounts.
        stage.reset();
        Stereo out{Signal (length, 0.0f), Signal (length, 0.0f)};
        for (std::size_t n = 0; n < length; ++n)
            stage.process (out.left[n], out.right[n]);
        // The comparison is exact with no tolerance: any leftover tail, however tiny, fails.
        EXPECT_EQ (orvtest::peak (out.left), 0.0) << row.name;
        EXPECT_EQ (orvtest::peak (out.right), 0.0) << row.name;
    }
}

TEST (EffectStageInvariants, FiniteAndAllocationFreeFromTheFirstSample)
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        {
            orvanth::Phaser p;
            p.prepare (sr);
            p.amountTarget = 1.0f;
            p.rateTarget = 5.0f;
            p.feedbackTarget = 0.9f;
            // The phaser is set straight through its target fields, while the other stages use
            // setAmount.
            expectFiniteWithoutAllocation (p, sr, "phaser");
        }
        {
            auto tape = std::make_unique<orvanth::TapeAge>();
            tape->prepare (sr);
            tape->setAmount (1.0f);
            expectFiniteWithoutAllocation (*tape, sr, "legacy tape");
        }
        {
            auto tape = std::make_unique<orvanth::TapeAgeV2>();
            tape->prepare (sr);
            tape->setAmount (1.0f);
            expectFiniteWithoutAllocation (*tape, sr, "modern tape");
        }
        // Both shimmer modes are covered at every rate.
        for (bool legacy : {false, true})
        {
            auto shimmer = std::make_unique<orvanth::ShimmerLayer>();
            shimmer->prepare (sr);
            shimmer->setAmount (1.0f);
            shimmer->setLegacyMode (legacy);
            expectFiniteWithoutAllocation (*shimmer, sr, legacy ? "legacy shimmer" : "modern shimmer");
        }
        for (int row = 0; row < orvanth::kNumSceneRows; ++row)
        {
            // Dividing the row index by 11 spreads the rows in steps of 1/11; row 11 would give
            // 1.0.
            const auto scene = orvanth::computeSceneSettings ((float) row / 11.0f, 1.0f, false, 1.0f);
            // These stages take the scene and rate in their constructors, with no separate prepare
            // call before processing.
            orvanth::PanTremolo pan (scene, sr, 0.0f, 0.0f);
            expectFiniteWithoutAllocation (pan, sr, "pan/tremolo");
            orvanth::TiltWidth tilt (scene, sr, 0.0f, 0.0f);
            expectFiniteWithoutAllocation (tilt, sr, "tilt/width");
        }
    }
}
