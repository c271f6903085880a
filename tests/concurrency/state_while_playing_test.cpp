#include "../processor/ProcessorFixture.h"

#include <atomic>
#include <thread>

using namespace orvtest;

// Hosts save and restore state, and load programs, on the message thread while
// the audio thread keeps rendering: both sides must stay consistent and finite.
TEST (Concurrent, StateSaveRestoreAndProgramsWhileAudioRuns)
{
    OrvanthAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    OrvanthAudioProcessor source;
    source.setCurrentProgram (7);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < 1500; ++b)
        {
            midi.clear();
            if (b % 30 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (b / 30) % 36, 0.9f), 0);
            if (b % 30 == 25)
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (b / 30) % 36), 0);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;
        }
        running = false;
    });

    int round = 0;
    while (running)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        EXPECT_GT (state.getSize(), 8u);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        processor.setCurrentProgram (round++ % 10);
        std::this_thread::yield();
    }

    audio.join();
    EXPECT_TRUE (finite);
}
