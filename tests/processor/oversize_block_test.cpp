#include "ProcessorFixture.h"

using namespace orvtest;

namespace
{
/** Host blocks four times the prepared size run as prepared-sized slices: the output
    must match prepared-sized blocks sample for sample, with nothing allocated. */
void expectSlicesSoundLikePreparedBlocks (const Script& script, int numSamples, double sampleRate, int preparedBlock,
                                          double minRms, float finishingInputBound)
{
    SCOPED_TRACE (testing::Message() << sampleRate << " Hz, prepared block " << preparedBlock);
    RenderOptions prepared;
    prepared.sampleRate = sampleRate;
    prepared.preparedBlockSize = preparedBlock;
    prepared.blockSize = preparedBlock;
    const auto reference = renderFresh (script, numSamples, prepared);

    RenderOptions oversized = prepared;
    oversized.blockSize = 4 * preparedBlock;
    const auto out = renderFresh (script, numSamples, oversized);

    expectRealTimeSafe (out, finishingInputBound);
    ASSERT_GT (rms (reference.left()), minRms);
    for (size_t i = 0; i < reference.left().size(); ++i)
    {
        ASSERT_EQ (out.left()[i], reference.left()[i]) << "sample " << i;
        ASSERT_EQ (out.right()[i], reference.right()[i]) << "sample " << i;
    }
}
} // namespace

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

    expectSlicesSoundLikePreparedBlocks (script, 12288, 48000.0, 512, 1.0e-3, 0.02f); // reaches 0.013
}

TEST (OversizeBlocks, FinishingStageAndItsLegacySwitchRunInPreparedSlices)
{
    // Legacy switches on and off at host block boundaries, so the finishing stage's
    // switch falls inside a sliced block.
    Script script;
    for (int k = 0; k < 8; ++k)
        script.noteOn (37 * k, 40 + 3 * k, 1.0f);
    script.param (4096, "legacy", 1.0f).param (8192, "legacy", 0.0f).noteOff (10000, 40);

    for (double sampleRate : {44100.0, 96000.0})
        expectSlicesSoundLikePreparedBlocks (script, 16384, sampleRate, 128, 1.0e-2, 0.1f); // reaches 0.069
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
