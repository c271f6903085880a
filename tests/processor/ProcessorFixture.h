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

/** Well above what the loudest chord and scene reach where the signal enters the finishing
    stage, and far below where a runaway ends up: past it the stage's clip would hide one. */
constexpr float kFinishingInputBound = 4.0f;

/** What every whole-processor render owes: nothing allocated after warm-up, a finite output,
    and no growth hidden behind the finishing stage's clip. */
inline void expectRealTimeSafe (const RenderResult& r, float bound = kFinishingInputBound)
{
    EXPECT_EQ (r.allocationsAfterWarmUp, 0u);
    EXPECT_TRUE (allFinite (r.left()) && allFinite (r.right()));
    EXPECT_LT (r.finishingInputPeak, bound);
}
} // namespace orvtest
