#include "../processor/ProcessorFixture.h"

#include <atomic>
#include <thread>

using namespace orvtest;

// The editor's timer reads the publish points and raw parameter values while the
// audio thread renders and the host automates: run them together (and under
// ThreadSanitizer in CI) to show the sharing is race-free.
TEST (Concurrent, PublishPointsReadWhileAudioRunsAndHostAutomates)
{
    OrvanthAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < 2000; ++b)
        {
            midi.clear();
            if (b % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (b / 40) % 24, 0.8f), 0);
            if (b % 40 == 20)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (b / 40) % 24), 0);
            processor.processBlock (buffer, midi);
        }
        running = false;
    });

    std::thread editor ([&] {
        float sink = 0.0f;
        while (running)
        {
            sink += (float) processor.getProgramChangeCounter() + (float) processor.getCurrentProgram();
            for (int k = 0; k < OrvanthAudioProcessor::kNumVoices; ++k)
                sink += processor.getGlowLevel (k);
            for (const char* id : { "synmode", "room", "reverbmute", "eco", "bendrange", "legacy", "orvanth" })
                sink += processor.apvts.getRawParameterValue (id)->load();
        }
        EXPECT_TRUE (std::isfinite (sink));
    });

    auto& params = processor.getParameters();
    int step = 0;
    while (running)
    {
        params[step % params.size()]->setValueNotifyingHost ((float) (step % 7) / 6.0f);
        if (step % 50 == 0)
            processor.setCurrentProgram (step / 50 % 10);
        ++step;
        std::this_thread::yield();
    }

    audio.join();
    editor.join();
}
