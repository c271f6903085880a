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

struct RoomChoice
{
    const char* scenario;
    float value; // the room parameter's index
};

constexpr RoomChoice kRooms[] = {
    {"processor, 8 notes, room Alcove (preset 6)", 0.0f},
    {"processor, 8 notes, room Cloud (preset 5)", 1.0f},
    {"processor, 8 notes, room Void (preset 9)", 2.0f},
    {"processor, 8 notes, room Abyss (preset 2)", 3.0f},
};

/** The whole processor with the room built and the reverb running ("Space" at its default). */
double runRoom (float room, double sampleRate)
{
    auto processor = std::make_unique<OrvanthAudioProcessor>();
    if (auto* p = processor->apvts.getParameter ("room"))
        p->setValueNotifyingHost (p->convertTo0to1 (room));

    orvanth::seedThreadRandom (1);
    processor->setRateAndBufferSizeDetails (sampleRate, kBlock);
    processor->prepareToPlay (sampleRate, kBlock);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer notes, none;
    for (int note : kHeldNotes)
        notes.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    // The first block asks for the room; this thread is the message thread and builds it.
    processor->processBlock (buffer, notes);
    processor->getReverbEngine().handleUpdateNowIfNeeded();

    const int blocks = (int) (kSeconds * sampleRate / kBlock);
    return realTimeFactor ((double) blocks * kBlock / sampleRate,
                           [&]
                           {
                               for (int b = 0; b < blocks; ++b)
                                   processor->processBlock (buffer, b == 0 ? notes : none);
                           });
}
} // namespace

void runReverbRoomBenchmarks()
{
    for (double sr : {44100.0, 96000.0})
        for (const auto& room : kRooms)
            report (room.scenario, sr, false, runRoom (room.value, sr));
}
} // namespace orvbench
