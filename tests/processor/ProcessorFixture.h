#pragma once

#include "PluginProcessor.h"
#include "dsp/ThreadRandom.h"
#include "support/Analysis.h"
#include "support/Render.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvtest
{
/** A fresh processor per render, with the audio thread's variation seeded so two
    renders of the same script are sample-identical. */
inline RenderResult renderFresh (const Script& script, int numSamples, RenderOptions options = {},
                                 const std::function<void (OrvanthAudioProcessor&)>& setUp = {})
{
    auto processor = std::make_unique<OrvanthAudioProcessor>();
    if (setUp)
        setUp (*processor);
    orvanth::seedThreadRandom (1234);
    return render (*processor, script, numSamples, options);
}

/** What every whole-processor render owes: nothing allocated after warm-up, a finite output,
    and no growth hidden behind the finishing stage's clip. `finishingInputBound` is the test's own:
    about 1.4 times the largest level its renders bring to the finishing stage, so a render twice
    as loud (or a runaway) fails. */
inline void expectRealTimeSafe (const RenderResult& r, float finishingInputBound)
{
    EXPECT_EQ (r.allocationsAfterWarmUp, 0u);
    EXPECT_TRUE (allFinite (r.left()) && allFinite (r.right()));
    EXPECT_LT (r.finishingInputPeak, finishingInputBound);
}
} // namespace orvtest
