#include "Parameters.h"
#include "PluginProcessor.h"
#include "ProcessorFixture.h"
#include "dsp/FactoryPrograms.h"
#include "dsp/ReverbHandOff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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
                      engine.serviceRequests();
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

namespace
{
/** A room request taken back while its fade runs, offline: the change and its undo land on two
    blocks in a row, 10 ms apart. */
struct TakenBack
{
    const char* name;
    const char* id; // parameter that asks for another room, and then gives the request back
    float away, back;
    double toleranceDb; // leaving legacy mode restarts the ensemble's sweeps, which moves the level a little
};

void PrintTo (const TakenBack& c, std::ostream* os) { *os << c.name; }

class OfflineRequestTakenBack : public testing::TestWithParam<TakenBack>
{
};
} // namespace

TEST_P (OfflineRequestTakenBack, BringsTheWetBackWithinTheFade)
{
    // A held chord in "Void": the request fades the wet out, the room asked for again before the
    // fade ends leaves nothing to build, and the wet must come back, as it does live. It turns
    // back at the undo, never falling below where it stood then (left to end, the fade would
    // reach silence before the wet came back), and from 30 ms after the undo on, the output is
    // the chord's with nothing changed.
    const auto& c = GetParam();
    constexpr int block = 512;
    const int changeAt = samplesOf (1.0, kRate);
    const int length = samplesOf (2.0, kRate);
    std::vector<std::pair<int, float>> wetScales; // after each block, by its first sample
    auto renderWith = [&] (bool change)
    {
        OrvanthAudioProcessor processor;
        processor.setNonRealtime (true);
        setParameter (processor, ids::room, 2.0f);
        setParameter (processor, ids::stop16, 0.0f);
        setParameter (processor, ids::stop4, 0.0f);
        Script script;
        for (int note : {48, 55, 60, 64, 67})
            script.noteOn (0, note, 0.8f);
        if (change)
            script.param (changeAt, c.id, c.away).param (changeAt + block, c.id, c.back);
        RenderOptions options;
        options.sampleRate = kRate;
        options.blockSize = options.preparedBlockSize = block;
        options.afterBlock = [&] (int start)
        { wetScales.emplace_back (start, processor.getReverbEngine().getGraph().wetScale); };
        orvanth::seedThreadRandom (5);
        wetScales.clear();
        auto result = render (processor, script, length, options);
        EXPECT_EQ (processor.getReverbEngine().getCurrentPreset(), 9);
        return result;
    };
    const auto control = renderWith (false);
    const auto changed = renderWith (true);

    // The request lands at the start of the block that holds it, the undo at the next one's.
    const int requestBlock = changeAt / block * block;
    float atUndo = 1.0f, lowestAfter = 1.0f;
    for (const auto& [start, wetScale] : wetScales)
    {
        if (start == requestBlock)
            atUndo = wetScale;
        else if (start > requestBlock)
            lowestAfter = std::min (lowestAfter, wetScale);
    }
    EXPECT_LT (atUndo, 1.0f) << "the request never faded the wet";
    EXPECT_GE (lowestAfter, atUndo) << "the wet went on fading after the undo, from " << atUndo;

    const auto from = (std::size_t) (changeAt + block + samplesOf (0.03, kRate));
    const auto span = (std::size_t) length - from;
    auto level = [&] (const RenderResult& r)
    { return std::hypot (rms (slice (r.left(), from, span)), rms (slice (r.right(), from, span))); };
    EXPECT_NEAR (toDb (level (changed) / level (control)), 0.0, c.toleranceDb);
}

INSTANTIATE_TEST_SUITE_P (RoomAndLegacy, OfflineRequestTakenBack,
                          testing::Values (TakenBack{"AbyssAndBack", ids::room, 3.0f, 2.0f, 0.5},
                                           TakenBack{"LegacyOnAndOff", ids::legacy, 1.0f, 0.0f, 1.5}),
                          [] (const testing::TestParamInfo<TakenBack>& p) { return std::string (p.param.name); });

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

namespace
{
/** A setting of the reverb: a room choice and decay on the defaults, or a factory program. */
struct TailCase
{
    const char* name;
    int program; // -1: the defaults with the room and decay below
    float room;
    float decay;
    float size = 0.5f;
};

void PrintTo (const TailCase& c, std::ostream* os) { *os << c.name; }

class ProcessorTail : public testing::TestWithParam<TailCase>
{
};
} // namespace

TEST_P (ProcessorTail, CoversWhatCanBeHeardAfterTheLastNoteAndNoMore)
{
    // An eight-note chord at full velocity, released after 0.9 s: the host must not cut the
    // output while it is above -100 dBFS, nor process twice as long as it lasts. Where the rooms
    // hold their sound the tail is infinite, and the render confirms that it holds.
    const auto& c = GetParam();
    OrvanthAudioProcessor processor;
    if (c.program >= 0)
        processor.setCurrentProgram (c.program);
    else
    {
        setParameter (processor, ids::room, c.room);
        setParameter (processor, ids::roomdecay, c.decay);
        setParameter (processor, ids::roomsize, c.size);
    }
    processor.setNonRealtime (true); // the room is built on the rendering thread, with no message loop
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);
    orvanth::seedThreadRandom (99);

    const int noteOn = samplesOf (0.1, kRate);
    const int noteOff = samplesOf (1.0, kRate);
    const int notes[] = {48, 52, 55, 59, 60, 64, 67, 71};
    constexpr float kAudible = 1.0e-5f; // -100 dBFS
    juce::AudioBuffer<float> buffer (2, kBlock);
    double tail = -1.0;
    int lastAudible = -1;
    const int holdCheck = noteOff + samplesOf (20.0, kRate);
    for (int start = 0;; start += kBlock)
    {
        juce::MidiBuffer midi;
        for (int note : notes)
        {
            if (noteOn >= start && noteOn < start + kBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), noteOn - start);
            if (noteOff >= start && noteOff < start + kBlock)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), noteOff - start);
        }
        buffer.clear();
        processor.processBlock (buffer, midi);
        if (tail < 0.0)
            tail = processor.getTailLengthSeconds(); // once the first block has pushed the room
        for (int i = 0; i < kBlock; ++i)
            if (std::max (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i))) > kAudible)
                lastAudible = start + i;

        const int quietFor = start + kBlock - 1 - lastAudible;
        if (!std::isfinite (tail) && start >= holdCheck)
            break;
        if (std::isfinite (tail) && start > noteOff && quietFor > samplesOf (2.0, kRate))
            break;
        if (std::isfinite (tail) && start > noteOff + samplesOf (tail + 2.0, kRate))
            break; // heard past the tail: the check below fails
    }

    const double heard = static_cast<double> (lastAudible - noteOff) / kRate;
    if (!std::isfinite (tail))
    {
        EXPECT_GT (tail, 0.0);
        EXPECT_GE (lastAudible, holdCheck) << "an infinite tail where the sound died after " << heard << " s";
        return;
    }
    EXPECT_GE (tail, heard);
    EXPECT_LE (tail, 2.0 * heard + 2.0) << "heard for " << heard << " s";
}

INSTANTIATE_TEST_SUITE_P (
    RoomsAndPrograms, ProcessorTail,
    testing::Values (TailCase{"Alcove0", -1, 0.0f, 0.0f}, TailCase{"Alcove05", -1, 0.0f, 0.5f},
                     TailCase{"Alcove09", -1, 0.0f, 0.9f}, TailCase{"Alcove1", -1, 0.0f, 1.0f},
                     TailCase{"Cloud0", -1, 1.0f, 0.0f}, TailCase{"Cloud05", -1, 1.0f, 0.5f},
                     TailCase{"Cloud09", -1, 1.0f, 0.9f}, TailCase{"Cloud1", -1, 1.0f, 1.0f},
                     TailCase{"Void0", -1, 2.0f, 0.0f}, TailCase{"Void05", -1, 2.0f, 0.5f},
                     TailCase{"Void09", -1, 2.0f, 0.9f}, TailCase{"Void1", -1, 2.0f, 1.0f},
                     TailCase{"Abyss0", -1, 3.0f, 0.0f}, TailCase{"Abyss05", -1, 3.0f, 0.5f},
                     TailCase{"Abyss09", -1, 3.0f, 0.9f}, TailCase{"Abyss1", -1, 3.0f, 1.0f},
                     // Small rooms ring out even at the top of the decay.
                     TailCase{"SmallVoid1", -1, 2.0f, 1.0f, 0.0f}, TailCase{"SmallCloud1", -1, 1.0f, 1.0f, 0.0f},
                     TailCase{"SmallerVoid1", -1, 2.0f, 1.0f, 0.3f}, TailCase{"Program0", 0, 0, 0},
                     TailCase{"Program1", 1, 0, 0}, TailCase{"Program2", 2, 0, 0}, TailCase{"Program3", 3, 0, 0},
                     TailCase{"Program4", 4, 0, 0}, TailCase{"Program5", 5, 0, 0}, TailCase{"Program6", 6, 0, 0},
                     TailCase{"Program7", 7, 0, 0}, TailCase{"Program8", 8, 0, 0}, TailCase{"Program9", 9, 0, 0}),
    [] (const testing::TestParamInfo<TailCase>& p) { return std::string (p.param.name); });
