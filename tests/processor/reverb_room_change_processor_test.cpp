#include "Parameters.h"
#include "PluginProcessor.h"
#include "ProcessorFixture.h"
#include "dsp/FactoryPrograms.h"
#include "dsp/ReverbHandOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

using namespace orvtest;
namespace ids = orvanth::ids;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** Stands in for the message thread: serves the reverb's room requests while audio renders. */
class MessageThreadStandIn
{
public:
    explicit MessageThreadStandIn (Morrowhall::CorridorReverbEngine& engine)
        : thread (
              [this, &engine]
              {
                  orvanth::seedThreadRandom (7); // rooms built here vary as they would in a session, but reproducibly
                  while (!stop)
                  {
                      engine.handleUpdateNowIfNeeded();
                      std::this_thread::sleep_for (std::chrono::milliseconds (1));
                  }
              })
    {
    }

    ~MessageThreadStandIn()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

} // namespace

//==============================================================================
// Preparing builds the room the first block asks for.

TEST (ReverbRoomPreparation, PreparingBuildsTheRoomTheParametersSelect)
{
    struct Case
    {
        float room;
        bool legacy;
        int preset;
    };
    const Case cases[] = {{0.0f, false, 6}, {1.0f, false, 5}, {2.0f, false, 9}, {3.0f, false, 2}, {2.0f, true, 2}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "room " << c.room << (c.legacy ? ", legacy" : ""));
        OrvanthAudioProcessor processor;
        setParameter (processor, ids::room, c.room);
        setParameter (processor, ids::legacy, c.legacy ? 1.0f : 0.0f);
        processor.prepareToPlay (kRate, kBlock);

        auto& reverb = processor.getReverbEngine();
        EXPECT_EQ (reverb.getCurrentPreset(), c.preset);
        EXPECT_FALSE (reverb.isUpdatePending());

        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_FALSE (reverb.isUpdatePending()) << "the first block asked for another room";
        EXPECT_EQ (reverb.getCurrentPreset(), c.preset);
    }
}

TEST (ReverbRoomPreparation, AnOfflineRenderBuildsARoomChangeWithoutTheMessageThread)
{
    OrvanthAudioProcessor processor;
    processor.setNonRealtime (true);
    Script script;
    script.noteOn (0, 60, 0.8f).noteOff (samplesOf (0.3, kRate), 60);
    script.param (samplesOf (0.5, kRate), ids::room, 2.0f); // "Void"
    RenderOptions options;
    options.sampleRate = kRate;
    render (processor, script, samplesOf (1.0, kRate), options);

    EXPECT_EQ (processor.getReverbEngine().getCurrentPreset(), 9);
    EXPECT_FALSE (processor.getReverbEngine().isUpdatePending());
}

//==============================================================================
// Program switches under a held chord.

class ProgramSwitch : public testing::TestWithParam<int>
{
protected:
    /** Holds a chord on program `from`, calls `change` at the block edge nearest 1 s and
        checks the largest sample step in the 50 ms after it against the 50 ms before. */
    static void expectNoStepAfter (int from, const std::function<void (OrvanthAudioProcessor&)>& change,
                                   bool offline = false)
    {
        OrvanthAudioProcessor processor;
        processor.setCurrentProgram (from);
        processor.setNonRealtime (offline);
        if (offline)
        {
            // The stops' phases are drawn unseeded at each note: off, the render repeats exactly.
            setParameter (processor, ids::stop16, 0.0f);
            setParameter (processor, ids::stop4, 0.0f);
        }
        const int switchAt = samplesOf (1.0, kRate);
        const int length = switchAt + samplesOf (0.3, kRate);

        Script script;
        for (int note : {48, 55, 60, 64})
            script.noteOn (0, note, 0.7f);

        RenderOptions options;
        options.sampleRate = kRate;
        int switchedAt = -1;
        options.afterBlock = [&] (int start)
        {
            if (switchedAt < 0 && start + kBlock >= switchAt)
            {
                change (processor);
                switchedAt = start + kBlock;
            }
        };

        orvanth::seedThreadRandom (99);
        RenderResult result;
        {
            processor.setRateAndBufferSizeDetails (kRate, kBlock);
            processor.prepareToPlay (kRate, kBlock);
            std::optional<MessageThreadStandIn> messageThread;
            if (!offline)
                messageThread.emplace (processor.getReverbEngine());
            options.prepare = false;
            result = render (processor, script, length, options);
        }

        const auto window = static_cast<std::size_t> (samplesOf (0.05, kRate));
        const auto at = static_cast<std::size_t> (switchedAt);
        for (const auto* channel : {&result.left(), &result.right()})
        {
            const double before = orvtest::largestJump (*channel, at - window, at);
            const double after = orvtest::largestJump (*channel, at, at + window);
            EXPECT_GT (before, 1.0e-4) << "the chord should be sounding";
            EXPECT_LE (after, 2.0 * before) << "from program " << from;
        }
    }

    /** Quick attacks: the chord has settled by the switch. */
    static int sourceFor (int target) { return target == 9 ? 3 : 9; }
};

TEST_P (ProgramSwitch, ItsReverbValuesMakeNoStepInTheFiftyMillisecondsAfterIt)
{
    // The program's space, room, size and decay all change at one block, as a program load
    // writes them; the effect scene's own stages are left where they are.
    const int target = GetParam();
    expectNoStepAfter (sourceFor (target),
                       [target] (OrvanthAudioProcessor& processor)
                       {
                           const auto& program = orvanth::kPresets[static_cast<std::size_t> (target)];
                           setParameter (processor, ids::space, program.space);
                           setParameter (processor, ids::room, static_cast<float> (program.room));
                           setParameter (processor, ids::roomsize, program.roomsize);
                           setParameter (processor, ids::roomdecay, program.roomdecay);
                       });
}

TEST_P (ProgramSwitch, ItsEffectSceneMakesNoStepInTheFiftyMillisecondsAfterIt)
{
    // "Effect" alone, the value that moves most scene stages at once; rendered offline with the
    // stops off, so the render repeats exactly.
    const int target = GetParam();
    expectNoStepAfter (
        sourceFor (target),
        [target] (OrvanthAudioProcessor& processor)
        { setParameter (processor, ids::effect, orvanth::kPresets[static_cast<std::size_t> (target)].effect); },
        true);
}

TEST_P (ProgramSwitch, TheWholeProgramMakesNoStepInTheFiftyMillisecondsAfterIt)
{
    // Every value of the program lands at one block, the effect scene's among them.
    const int target = GetParam();
    expectNoStepAfter (sourceFor (target),
                       [target] (OrvanthAudioProcessor& processor) { processor.setCurrentProgram (target); });
}

INSTANTIATE_TEST_SUITE_P (IntoEachProgram, ProgramSwitch, testing::Range (0, 10));

//==============================================================================
// Tail length as the host reads it.

TEST (ProcessorTail, CoversTheLongestTailOfTheSettingsAndStaysFiniteAtTheTop)
{
    OrvanthAudioProcessor processor;
    setParameter (processor, ids::release, 0.05f);
    setParameter (processor, ids::room, 0.0f); // "Alcove"
    Script script;
    for (int note : {48, 55, 60, 64})
        script.noteOn (0, note, 0.8f).noteOff (samplesOf (0.2, kRate), note);

    RenderOptions options;
    options.sampleRate = kRate;
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);
    options.prepare = false;
    const double tail = processor.getTailLengthSeconds();
    ASSERT_TRUE (std::isfinite (tail));

    const int length = samplesOf (0.2 + tail + 1.0, kRate);
    const auto result = render (processor, script, length, options);
    double peakLevel = 0.0;
    for (float x : result.left())
        peakLevel = std::max (peakLevel, (double) std::abs (x));
    std::size_t last = 0;
    for (std::size_t n = 0; n < result.left().size(); ++n)
        if (std::abs (result.left()[n]) > peakLevel * 3.1623e-5) // -90 dB
            last = n;
    const double measured = static_cast<double> (last) / kRate - 0.2;
    EXPECT_GE (tail, measured);
    EXPECT_GT (measured, 0.3) << "the reverb should ring past the notes";

    // A longer release lengthens it by the envelope's run to its floor.
    setParameter (processor, ids::release, 4.0f);
    EXPECT_GT (processor.getTailLengthSeconds(), tail + 4.0 * 1.8);

    // At the top of the decay the rooms ring far longer, once the block has applied it, but die away.
    const double beforeTop = processor.getTailLengthSeconds();
    setParameter (processor, ids::roomdecay, 1.0f);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    const double atTop = processor.getTailLengthSeconds();
    EXPECT_TRUE (std::isfinite (atTop));
    EXPECT_GT (atTop, beforeTop + 10.0);
}
