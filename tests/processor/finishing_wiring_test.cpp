#include "ProcessorFixture.h"

using namespace orvtest;

namespace
{
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++changes;
    }

    int changes = 0;
};
} // namespace

TEST (ProcessorLatency, IsSixSamplesAtEveryRateAndBlockSize)
{
    for (double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        for (int blockSize : {32, 512, 4096})
        {
            OrvanthAudioProcessor processor;
            EXPECT_EQ (processor.getLatencySamples(), 0);
            processor.prepareToPlay (sampleRate, blockSize);
            EXPECT_EQ (processor.getLatencySamples(), 6) << sampleRate << " Hz, block " << blockSize;
        }
    }
}

TEST (ProcessorLatency, HostHearsOfItOnlyWhenItChanges)
{
    OrvanthAudioProcessor processor;
    LatencyListener listener;
    processor.addListener (&listener);

    processor.prepareToPlay (44100.0, 512);
    processor.releaseResources();
    processor.prepareToPlay (96000.0, 32);
    processor.prepareToPlay (48000.0, 4096);

    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (processor.getLatencySamples(), 6);
    processor.removeListener (&listener);
}

TEST (OversizeBlocks, FinishingStageAndItsLegacySwitchRunInPreparedSlices)
{
    // Host blocks four times the prepared size, with legacy switched on and off at host
    // block boundaries: the sliced run must match prepared-sized blocks sample for sample.
    Script script;
    for (int k = 0; k < 8; ++k)
        script.noteOn (37 * k, 40 + 3 * k, 1.0f);
    script.param (4096, "legacy", 1.0f).param (8192, "legacy", 0.0f).noteOff (10000, 40);

    for (double sampleRate : {44100.0, 96000.0})
    {
        RenderOptions prepared;
        prepared.sampleRate = sampleRate;
        prepared.preparedBlockSize = 128;
        prepared.blockSize = 128;
        const auto reference = renderFresh (script, 16384, prepared);

        RenderOptions oversized = prepared;
        oversized.blockSize = 4 * 128;
        const auto out = renderFresh (script, 16384, oversized);

        EXPECT_EQ (out.allocationsAfterWarmUp, 0u);
        ASSERT_GT (rms (reference.left()), 1.0e-2);
        for (size_t i = 0; i < reference.left().size(); ++i)
        {
            ASSERT_EQ (out.left()[i], reference.left()[i]) << sampleRate << " Hz, sample " << i;
            ASSERT_EQ (out.right()[i], reference.right()[i]) << sampleRate << " Hz, sample " << i;
        }
    }
}
