#include "HeldChord.h"
#include "Bench.h"

#include "PluginProcessor.h"
#include "dsp/ThreadRandom.h"

#include <memory>

namespace orvbench
{
double runHeldChord (double sampleRate, Settings settings)
{
    auto processor = std::make_unique<OrvanthAudioProcessor>();
    for (const auto& [id, plain] : settings)
        if (auto* p = processor->apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plain));

    orvanth::seedThreadRandom (1);
    processor->setRateAndBufferSizeDetails (sampleRate, kHeldChordBlock);
    processor->prepareToPlay (sampleRate, kHeldChordBlock);

    juce::AudioBuffer<float> buffer (2, kHeldChordBlock);
    juce::MidiBuffer notes, none;
    for (int note : kHeldChord)
        notes.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    // A silent block asks the reverb for the chosen room; this thread is the message thread
    // and builds it before the clock starts.
    processor->processBlock (buffer, none);
    processor->getReverbEngine().handleUpdateNowIfNeeded();

    const int blocks = (int) (kHeldChordSeconds * sampleRate / kHeldChordBlock);
    return realTimeFactor ((double) blocks * kHeldChordBlock / sampleRate, [&] {
        for (int b = 0; b < blocks; ++b)
            processor->processBlock (buffer, b == 0 ? notes : none);
    });
}
} // namespace orvbench
