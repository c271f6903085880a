#include "ProcessorFixture.h"

using namespace orvtest;

TEST (OversizeBlocks, LongHostBlocksSoundLikePreparedSizedBlocks)
{
    Script script;
    script.noteOn (0, 60)
        .noteOn (700, 64)
        .controller (1500, 1, 100)
        .pitchWheel (2047, 12000)
        .noteOn (2048, 67)
        .noteOff (5000, 60)
        .noteOn (6143, 72)
        .noteOff (9000, 64);

    RenderOptions prepared;
    prepared.preparedBlockSize = 512;
    prepared.blockSize = 512;
    const auto reference = renderFresh (script, 12288, prepared);

    RenderOptions oversized = prepared;
    oversized.blockSize = 4 * 512;
    const auto out = renderFresh (script, 12288, oversized);

    EXPECT_EQ (out.allocationsAfterWarmUp, 0u);
    ASSERT_GT (rms (reference.left()), 1.0e-3);
    for (size_t i = 0; i < reference.left().size(); ++i)
    {
        ASSERT_EQ (out.left()[i], reference.left()[i]) << i;
        ASSERT_EQ (out.right()[i], reference.right()[i]) << i;
    }
}

TEST (OversizeBlocks, DenseMidiInLongHostBlocksNeverAllocates)
{
    // Long host blocks over a small prepared size, each with thousands of events packed
    // into a few slices, some all on one sample: the slices' MIDI must fit its room.
    constexpr int kPrepared = 64;
    constexpr int kHostBlock = 8192;
    constexpr int kBlocks = 7;

    // The first blocks (the render's warm-up) carry notes only; after them each block is
    // denser than the last, so a buffer that grew once would have to grow again.
    Script script;
    for (int b = 0; b < kBlocks; ++b)
    {
        const int at = b * kHostBlock;
        const int dense = b < 4 ? 0 : 1500 * (b - 3);
        for (int i = 0; i < dense; ++i)
            script.controller (at + 100 + i / 50, 7, i % 128);
        for (int i = 0; i < dense; ++i)
            script.controller (at + 4000, 1, i % 128);
        script.noteOn (at + 5000, 48 + b).noteOff (at + 7000, 48 + b);
    }

    RenderOptions options;
    options.preparedBlockSize = kPrepared;
    options.blockSize = kHostBlock;
    const auto out = renderFresh (script, kBlocks * kHostBlock, options);

    EXPECT_EQ (out.allocationsAfterWarmUp, 0u);
    for (float v : out.left())
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_GT (rms (out.left()), 1.0e-4);
}
