#include "Parameters.h"
#include "PluginProcessor.h"
#include "ProcessorFixture.h"
#include "dsp/FactoryPrograms.h"
#include "rooms/DecayMapping.h"

#include <gtest/gtest.h>

using namespace orvtest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kFlow = 0.2f; // what the processor gives the reverb with every width

class ProgramReverb : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P (ProgramReverb, RingsWithTheDecayMappingAsWritten)
{
    // The factory programs stay below the top of the decay, where nothing may bend the mapping:
    // every room's loop gain and every pipe's gains are the mapping's own.
    const int index = GetParam();
    const auto& program = orvanth::kPresets[static_cast<std::size_t> (index)];
    ASSERT_LE (program.roomdecay, 0.9f);

    OrvanthAudioProcessor processor;
    processor.setCurrentProgram (index);
    processor.setNonRealtime (true); // the program's room is built at its first block
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    const auto expected = roomstest::writtenDecay (program.roomsize, program.roomdecay, kFlow);
    const auto& graph = processor.getReverbEngine().getGraph();
    ASSERT_GT (graph.getNumConnections(), 0u);
    for (std::size_t i = 0; i < graph.getNumRooms(); ++i)
        EXPECT_NEAR (graph.getRoom (i).network.getFeedbackTarget(), expected.networkFeedback, 1.0e-6f) << "room " << i;
    for (std::size_t c = 0; c < graph.getNumConnections(); ++c)
    {
        EXPECT_NEAR (graph.getConnection (c).inputGain, expected.pipeGain, 1.0e-6f) << "pipe " << c;
        EXPECT_NEAR (graph.getConnection (c).outputGain, expected.pipeGain, 1.0e-6f) << "pipe " << c;
    }
}

// The programs in the long rooms, with the highest decays: "Cathedral Choir", "Orbit",
// "Event Horizon" and "Glass Harp"; and the default sound.
INSTANTIATE_TEST_SUITE_P (LongRooms, ProgramReverb, testing::Values (2, 5, 7, 8, 0),
                          [] (const testing::TestParamInfo<int>& p)
                          {
                              auto name = juce::String (orvanth::kPresets[(std::size_t) p.param].name);
                              return name.removeCharacters (" ").toStdString();
                          });
