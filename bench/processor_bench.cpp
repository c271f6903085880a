#include "Bench.h"

#include "PluginProcessor.h"
#include "dsp/ThreadRandom.h"

#include <memory>

namespace orvbench
{
namespace
{
constexpr double kSeconds = 10.0;
constexpr int kBlock = 512;
constexpr int kHeldNotes[] = {48, 52, 55, 59, 62, 64, 67, 71};

double runHeldChord (double sampleRate, bool eco)
{
    auto processor = std::make_unique<OrvanthAudioProcessor>();
    if (auto* p = processor->apvts.getParameter ("eco"))
        p->setValueNotifyingHost (eco ? 1.0f : 0.0f);

    orvanth::seedThreadRandom (1);
    processor->setRateAndBufferSizeDetails (sampleRate, kBlock);
    processor->prepareToPlay (sampleRate, kBlock);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer notes, none;
    for (int note : kHeldNotes)
        notes.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    const int blocks = (int) (kSeconds * sampleRate / kBlock);
    return realTimeFactor ((double) blocks * kBlock / sampleRate,
                           [&]
                           {
                               for (int b = 0; b < blocks; ++b)
                                   processor->processBlock (buffer, b == 0 ? notes : none);
                           });
}
} // namespace

void runProcessorBenchmarks()
{
    for (double sr : {44100.0, 48000.0, 96000.0})
        for (bool eco : {false, true})
            report ("whole processor, 8 held notes", sr, eco, runHeldChord (sr, eco));
}
} // namespace orvbench
