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
