/*
 * Times the whole processor holding a chord, block by block, on the calling thread's CPU clock.
 * Settings are applied before preparing. Notes go into the first block only and no note-off
 * follows. The room parameter can be cycled through its four choices at a fixed interval. The
 * result holds the real-time factor and the slowest block as a fraction of its duration.
 */
#include "HeldChord.h"
#include "Bench.h"

#include "PluginProcessor.h"
#include "dsp/ThreadRandom.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace orvbench
{
namespace
{
constexpr int kRoomChoices = 4;
}

HeldChordRun runHeldChordTimed (double sampleRate, Settings settings, double roomChangeSeconds)
{
    auto processor = std::make_unique<OrvanthAudioProcessor>();
    for (const auto& [id, plain] : settings)
        if (auto* p = processor->apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plain));

    // The same seed on every run, set before preparing.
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

    auto* room = processor->apvts.getParameter ("room");
    // Zero disables room changes; otherwise at least one block passes between changes.
    const int blocksPerRoom =
        roomChangeSeconds > 0.0 ? std::max (1, (int) (roomChangeSeconds * sampleRate / kHeldChordBlock)) : 0;
    const int blocks = (int) (kHeldChordSeconds * sampleRate / kHeldChordBlock);
    const double blockSeconds = kHeldChordBlock / sampleRate;
    double used = 0.0, slowest = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        if (blocksPerRoom > 0 && b > 0 && b % blocksPerRoom == 0)
        {
            // The plain value is the room index; the next one wraps from 3 back to 0.
            const int next = ((int) room->convertFrom0to1 (room->getValue()) + 1) % kRoomChoices;
            room->setValueNotifyingHost (room->convertTo0to1 ((float) next));
        }
        // Only processBlock is timed; any room build done in handleUpdateNowIfNeeded stays outside
        // the clock.
        const double start = threadCpuSeconds();
        processor->processBlock (buffer, b == 0 ? notes : none);
        const double spent = threadCpuSeconds() - start;
        used += spent;
        slowest = std::max (slowest, spent);
        processor->getReverbEngine().handleUpdateNowIfNeeded();
    }
    // Zero when no CPU time was measured.
    return {used > 0.0 ? blocks * blockSeconds / used : 0.0, slowest / blockSeconds};
}

void report (const char* scenario, double sampleRate, bool eco, const HeldChordRun& run)
{
    std::printf ("%-44s %6.1f kHz  eco %-3s  %8.1fx real time  slowest block %.3f of its length\n", scenario,
                 sampleRate / 1000.0, eco ? "on" : "off", run.realTimeFactor, run.slowestBlock);
    std::fflush (stdout);
}
} // namespace orvbench
