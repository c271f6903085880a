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
} // namespace orvtest
