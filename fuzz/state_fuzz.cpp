// Restores an arbitrary state block into a fresh processor, plays one block of notes
// and traps on a non-finite output sample. Crashes and sanitizer reports end the run.

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr std::size_t kMaxStateBytes = 1 << 20;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The parameter tree needs a message manager. It is never shut down: at exit JUCE's
    // own statics may already be gone, and a scoped initialiser would free them twice.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxStateBytes)
        return -1;

    OrvanthAudioProcessor processor;
    processor.setStateInformation (data, (int) size);
    processor.prepareToPlay (kSampleRate, kBlockSize);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.9f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 100), 10);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 20);
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 300);

    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                __builtin_trap();

    return 0;
}
