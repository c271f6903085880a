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

    std::atomic<bool> running{true};

    std::thread audio (
        [&]
        {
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

    // What the editor's timer reads must always be a value the processor could publish: a
    // counter that only grows, a program index, glow levels the panel can show, parameter
    // values inside their ranges.
    std::atomic<int> badReads{0};
    std::thread editor (
        [&]
        {
            int lastCounter = 0;
            const std::pair<const char*, float> ranges[] = {
                {"synmode", 2.0f},   {"room", 3.0f},   {"reverbmute", 1.0f}, {"eco", 1.0f},
                {"bendrange", 5.0f}, {"legacy", 1.0f}, {"orvanth", 1.0f}};
            while (running)
            {
                const int counter = processor.getProgramChangeCounter();
                const int program = processor.getCurrentProgram();
                bool good = counter >= lastCounter && program >= 0 && program < 10;
                lastCounter = counter;
                for (int k = 0; k < OrvanthAudioProcessor::kNumVoices; ++k)
                {
                    const float glow = processor.getGlowLevel (k);
                    good = good && std::isfinite (glow) && glow >= 0.0f && glow < 4.0f;
                }
                for (const auto& [id, top] : ranges)
                {
                    const float v = processor.apvts.getRawParameterValue (id)->load();
                    good = good && v >= 0.0f && v <= top;
                }
                badReads += good ? 0 : 1;
            }
        });

    auto& params = processor.getParameters();
    int step = 0, programLoads = 0;
    while (running)
    {
        params[step % params.size()]->setValueNotifyingHost ((float) (step % 7) / 6.0f);
        if (step % 50 == 0)
        {
            processor.setCurrentProgram (step / 50 % 10);
            ++programLoads;
        }
        ++step;
        std::this_thread::yield();
    }

    audio.join();
    editor.join();
    EXPECT_EQ (badReads.load(), 0);
    EXPECT_EQ (processor.getProgramChangeCounter(), programLoads);
}
