/*
 * Checks the latency the processor reports to the host: zero before preparation and six samples
 * after `prepareToPlay` at every tested rate and block size. A listener attached to the processor
 * counts only the change notifications flagged as latency changes, so re-preparing at other rates
 * shows whether the host is told again when the figure stays the same.
 */
#include "ProcessorFixture.h"

using namespace orvtest;

namespace
{
// Ignores parameter callbacks and counts only the `audioProcessorChanged` calls whose details mark
// a latency change.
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
            // Nothing is reported before preparation.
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

    // The first preparation moves the latency from 0 to 6; the release and the two later
    // preparations keep it at 6, so one notification is expected.
    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (processor.getLatencySamples(), 6);
    processor.removeListener (&listener);
}
