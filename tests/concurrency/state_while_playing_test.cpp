#include "../processor/ProcessorFixture.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

using namespace orvtest;

// Hosts save and restore state, and load programs, on the message thread while the audio thread
// keeps rendering: every state saved on the way holds, for each parameter, a value that the
// restored state or one of the programs gave it (no torn or invented value); afterwards the
// parameters are exactly the last program's; the audio plays and stays finite throughout.
TEST (Concurrent, StateSaveRestoreAndProgramsWhileAudioRuns)
{
    OrvanthAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    OrvanthAudioProcessor source;
    source.setCurrentProgram (7);
    setParameter (source, "eco", 1.0f); // a value no program writes
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    // The values each parameter may hold: the defaults it starts with, the restored state's, and
    // each program's.
    std::map<juce::String, std::set<float>> allowed;
    auto allow = [&allowed] (OrvanthAudioProcessor& p)
    {
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                allowed[ranged->getParameterID()].insert (
                    p.apvts.getRawParameterValue (ranged->getParameterID())->load());
    };
    OrvanthAudioProcessor fresh;
    allow (fresh);
    allow (source);
    for (int program = 0; program < 10; ++program)
    {
        OrvanthAudioProcessor loaded;
        loaded.setStateInformation (saved.getData(), (int) saved.getSize());
        loaded.setCurrentProgram (program);
        allow (loaded);
    }

    std::atomic<bool> running{true};
    std::atomic<bool> finite{true};
    std::atomic<float> loudest{0.0f};

    std::thread audio (
        [&]
        {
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
                    {
                        const float x = buffer.getSample (ch, i);
                        if (!std::isfinite (x))
                            finite = false;
                        else if (std::abs (x) > loudest.load())
                            loudest = std::abs (x);
                    }
            }
            running = false;
        });

    int round = 0;
    std::vector<juce::MemoryBlock> states;
    while (running)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        states.push_back (state);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        processor.setCurrentProgram (round++ % 10);
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_TRUE (finite);
    EXPECT_GT (loudest.load(), 0.01f) << "the notes played";
    ASSERT_GT (round, 0);

    std::size_t badValues = 0;
    for (const auto& state : states)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        for (auto* child : xml->getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");
            const auto& values = allowed[id];
            if (values.count ((float) child->getDoubleAttribute ("value")) == 0 && ++badValues <= 5)
                ADD_FAILURE() << id << " saved as " << child->getStringAttribute ("value");
        }
    }
    EXPECT_EQ (badValues, 0u);

    OrvanthAudioProcessor expected;
    expected.setStateInformation (saved.getData(), (int) saved.getSize());
    expected.setCurrentProgram ((round - 1) % 10);
    for (auto* parameter : expected.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& id = ranged->getParameterID();
            EXPECT_EQ (processor.apvts.getRawParameterValue (id)->load(),
                       expected.apvts.getRawParameterValue (id)->load())
                << id;
        }
    EXPECT_EQ (processor.getCurrentProgram(), (round - 1) % 10);
}
