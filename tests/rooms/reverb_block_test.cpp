#include "rooms/CorridorReverbEngine.h"
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

// A block through the reverb must give exactly the samples that the same input one sample at a
// time gives: the block path only reorders work, never arithmetic.

namespace
{
constexpr double kRate = 44100.0;
constexpr std::array<int, 7> kBlockSizes{1, 17, 64, 65, 200, 512, 3};

struct Output
{
    std::vector<float> left, right;
    std::vector<bool> widening; // sample by sample only: whether the widening ran at each sample
};

/** A noise burst, then a ringing tail; the width is moved to the narrow side and back, so the
    widening fades out, switches off (about 12,200 samples after narrowing at 44.1 kHz) and
    switches on again while rooms run a stretch at a time. */
struct Script
{
    std::size_t length = 30000;
    std::size_t burst = 6000;
    std::size_t narrowAt = 9000;
    std::size_t wideAt = 26000;

    float input (std::size_t n) const
    {
        static const auto noise = orvtest::noise (6000, 11, 0.5f);
        return n < burst ? noise[n] : 0.0f;
    }

    void settle (Morrowhall::CorridorReverbEngine& engine, std::size_t n) const
    {
        if (n == narrowAt)
            engine.setWidth (0.6f);
        if (n == wideAt)
            engine.setWidth (1.8f);
    }
};

Output sampleBySample (Morrowhall::CorridorReverbEngine& engine, const Script& script)
{
    Output out{std::vector<float> (script.length), std::vector<float> (script.length),
               std::vector<bool> (script.length)};
    for (std::size_t n = 0; n < script.length; ++n)
    {
        script.settle (engine, n);
        const float x = script.input (n);
        const auto& graph = engine.getGraph();
        out.widening[n] = graph.width > 1.0f || graph.widthAmount > 1.0e-6f; // the widening's own rule
        engine.process (x, 0.5f * x, out.left[n], out.right[n]);
    }
    return out;
}

/** Blocks of changing sizes; the script's changes land on block edges, as host parameter
    changes do. */
Output inBlocks (Morrowhall::CorridorReverbEngine& engine, const Script& script)
{
    Output out{std::vector<float> (script.length), std::vector<float> (script.length), {}};
    for (std::size_t n = 0; n < script.length; ++n)
    {
        out.left[n] = script.input (n);
        out.right[n] = 0.5f * script.input (n);
    }

    std::size_t start = 0, b = 0;
    while (start < script.length)
    {
        auto size = static_cast<std::size_t> (kBlockSizes[b++ % kBlockSizes.size()]);
        size = std::min (size, script.length - start);
        for (const auto at : {script.narrowAt, script.wideAt})
            if (at > start && at < start + size)
                size = at - start; // end the block at the change
        script.settle (engine, start);
        engine.processBlock (out.left.data() + start, out.right.data() + start, static_cast<int> (size));
        start += size;
    }
    return out;
}
} // namespace

TEST (ReverbBlocks, EveryPresetGivesTheSameSamplesInBlocksAsOneAtATime)
{
    const Script script;
    bool sawLoop = false, sawChain = false;
    for (int preset = 0; preset < Morrowhall::CorridorReverbEngine::kNumPresets; ++preset)
    {
        auto blocks = roomstest::makeEngine (preset, {}, kRate);
        auto single = roomstest::makeEngine (preset, {}, kRate);
        (blocks->getGraph().isAcyclic() ? sawChain : sawLoop) = true;

        const auto a = inBlocks (*blocks, script);
        const auto b = sampleBySample (*single, script);

        // The script's edges happen: widening until it narrows, off for a stretch before it
        // widens again, then on.
        const auto offAt = std::find (b.widening.begin() + (long) script.narrowAt, b.widening.end(), false);
        ASSERT_TRUE (b.widening[script.narrowAt - 1]) << "preset " << preset;
        ASSERT_LT (offAt, b.widening.begin() + (long) script.wideAt) << "preset " << preset;
        ASSERT_TRUE (b.widening[script.wideAt + 1]) << "preset " << preset;

        ASSERT_TRUE (a.left == b.left && a.right == b.right) << "preset " << preset;
    }
    // Both ways through the graph were taken.
    EXPECT_TRUE (sawLoop);
    EXPECT_TRUE (sawChain);
}

TEST (ReverbBlocks, ARoomChangeOfflineFadesAndRebuildsAtTheSameSampleInBlocks)
{
    // The fade and the rebuild fall inside blocks of every size.
    Script script;
    script.length = 20000;
    auto blocks = roomstest::makeEngine (6, {}, kRate);
    auto single = roomstest::makeEngine (6, {}, kRate);
    for (auto* engine : {blocks.get(), single.get()})
        engine->setOfflineRendering (true);

    Output a{std::vector<float> (script.length), std::vector<float> (script.length), {}}, b = a;
    std::size_t start = 0, k = 0;
    while (start < script.length)
    {
        const auto size =
            std::min (static_cast<std::size_t> (kBlockSizes[k++ % kBlockSizes.size()]), script.length - start);
        if (start <= 4000 && 4000 < start + size)
        {
            blocks->setRoom (9);
            single->setRoom (9);
        }
        for (std::size_t n = start; n < start + size; ++n)
        {
            a.left[n] = a.right[n] = script.input (n);
            single->process (script.input (n), script.input (n), b.left[n], b.right[n]);
        }
        blocks->processBlock (a.left.data() + start, a.right.data() + start, static_cast<int> (size));
        start += size;
    }

    EXPECT_EQ (blocks->getCurrentPreset(), 9);
    EXPECT_TRUE (a.left == b.left && a.right == b.right);
}

TEST (ReverbBlocks, WhileARebuildHoldsTheLockABlockPassesOnlyTheDryPart)
{
    auto engine = roomstest::makeEngine (2, {}, kRate);
    std::vector<float> left (256, 0.25f), right (256, -0.5f);
    engine->processBlock (left.data(), right.data(), 256); // the dry gain settles
    std::fill (left.begin(), left.end(), 0.25f);
    std::fill (right.begin(), right.end(), -0.5f);

    const float dry = engine->getGraph().getDryGainNow();
    {
        const juce::SpinLock::ScopedLockType hold (engine->getLockForTesting());
        engine->processBlock (left.data(), right.data(), 256);
    }
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        ASSERT_EQ (left[n], dry * 0.25f);
        ASSERT_EQ (right[n], dry * -0.5f);
    }
}
