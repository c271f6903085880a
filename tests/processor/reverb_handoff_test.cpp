#include "Parameters.h"
#include "ProcessorFixture.h"
#include "dsp/ReverbHandOff.h"
#include "rooms/ReverbPresets.h"
#include "support/AllocationCounter.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace orvtest;
namespace ids = orvanth::ids;

//==============================================================================
// What the hand-off pushes, recorded by a stand-in engine.

namespace
{
struct RecordingEngine
{
    std::vector<std::string> calls;

    void log (const char* what, double value)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%s %g", what, value);
        calls.emplace_back (text);
    }

    void setRoom (int p) { log ("room", p); }
    void prepare (double sr) { log ("prepare", sr); }
    void setSpace (float v) { log ("space", v); }
    void setRoomSize (float v) { log ("size", v); }
    void setRoomDecay (float v) { log ("decay", v); }
    void setHighCut (float v) { log ("highcut", v); }
    void setLowCut (float v) { log ("lowcut", v); }
    void setBrightness (float v) { log ("brightness", v); }
    void setFlow (float v) { log ("flow", v); }
    void setPreDelay (float v) { log ("predelay", v); }
    void setWidth (float v) { log ("width", v); }

    std::vector<std::string> take() { return std::exchange (calls, {}); }
};

using Calls = std::vector<std::string>;

orvanth::ReverbBlockValues modern (float room, float size, float decay, float wet)
{
    return {false, room, size, decay, wet};
}

orvanth::ReverbBlockValues legacy (float wet) { return {true, 0.0f, 0.0f, 0.0f, wet}; }
} // namespace

TEST (ReverbHandOffPushes, PreparationBuildsTheLegacyRoomWithTheStartSettings)
{
    RecordingEngine engine;
    orvanth::ReverbPushCache cache{1.35f, 2, 0.4f, 0.7f};
    orvanth::prepareReverb (engine, 48000.0, cache);

    EXPECT_EQ (engine.take(), (Calls{"room 2", "prepare 48000", "space 0", "size 0.5", "decay 0.6", "highcut 0.55",
                                     "lowcut 0.1", "brightness 0.55", "flow 0.2", "predelay 0.05"}));
    EXPECT_EQ (cache.pushedWidth, -1.0f);
    EXPECT_EQ (cache.pushedRoom, -1);
    EXPECT_EQ (cache.pushedSize, -1.0f);
    EXPECT_EQ (cache.pushedDecay, -1.0f);
}

TEST (ReverbHandOffPushes, ModernBlocksPushChangesAndTheWetLevelAlways)
{
    RecordingEngine engine;
    orvanth::ReverbPushCache cache;

    // The defaults ("Abyss", size 0.5, decay 0.6, "Space" 0.73).
    orvanth::pushReverbSettings (engine, cache, modern (3.0f, 0.5f, 0.6f, 0.73f));
    EXPECT_EQ (engine.take(),
               (Calls{"room 2", "size 0.5", "decay 0.6", "width 1.35", "lowcut 0.1", "flow 0.2", "space 0.73"}));

    orvanth::pushReverbSettings (engine, cache, modern (3.0f, 0.5f, 0.6f, 0.73f));
    EXPECT_EQ (engine.take(), (Calls{"space 0.73"}));

    orvanth::pushReverbSettings (engine, cache, modern (2.0f, 0.5f, 0.61f, 0.5f));
    EXPECT_EQ (engine.take(), (Calls{"room 9", "decay 0.61", "space 0.5"}));

    orvanth::pushReverbSettings (engine, cache, modern (2.0f, 0.50001f, 0.61f, 0.0f));
    EXPECT_EQ (engine.take(), (Calls{"size 0.50001", "space 0"}));
}

TEST (ReverbHandOffPushes, RoomChoiceRoundsAndClampsOntoFourPresets)
{
    const std::pair<float, int> cases[] = {{0.0f, 6}, {1.0f, 5}, {2.0f, 9},  {3.0f, 2}, {2.4f, 9},
                                           {0.6f, 5}, {7.0f, 2}, {-1.0f, 6}, {NAN, 6}};
    for (const auto& [value, preset] : cases)
    {
        RecordingEngine engine;
        orvanth::ReverbPushCache cache;
        orvanth::pushReverbSettings (engine, cache, modern (value, 0.5f, 0.6f, 0.5f));
        ASSERT_FALSE (engine.calls.empty());
        EXPECT_EQ (engine.calls.front(), "room " + std::to_string (preset)) << value;
    }
}

TEST (ReverbHandOffPushes, LegacyForcesItsRoomOnceAndModernRestoresTheChoice)
{
    RecordingEngine engine;
    orvanth::ReverbPushCache cache;
    orvanth::pushReverbSettings (engine, cache, modern (2.0f, 0.8f, 0.9f, 0.5f));
    engine.take();

    orvanth::pushReverbSettings (engine, cache, legacy (0.3f));
    EXPECT_EQ (engine.take(),
               (Calls{"room 2", "size 0.5", "decay 0.6", "width 1", "lowcut 0.1", "flow 0.2", "space 0.3"}));

    orvanth::pushReverbSettings (engine, cache, legacy (0.35f));
    EXPECT_EQ (engine.take(), (Calls{"space 0.35"}));

    orvanth::pushReverbSettings (engine, cache, modern (2.0f, 0.8f, 0.9f, 0.5f));
    EXPECT_EQ (engine.take(),
               (Calls{"room 9", "size 0.8", "decay 0.9", "width 1.35", "lowcut 0.1", "flow 0.2", "space 0.5"}));
}

TEST (ReverbHandOffPushes, AFirstLegacyBlockAfterPreparingPushesOnlyTheWidth)
{
    RecordingEngine engine;
    orvanth::ReverbPushCache cache;
    orvanth::pushReverbSettings (engine, cache, legacy (0.3f));
    EXPECT_EQ (engine.take(), (Calls{"width 1", "space 0.3"}));
}

//==============================================================================
// Through the processor.

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

/** A prepared processor driven block by block, with the message thread's rebuild run on demand. */
struct Rig
{
    std::unique_ptr<OrvanthAudioProcessor> processor = std::make_unique<OrvanthAudioProcessor>();
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
    std::size_t lastAllocations = 0;

    explicit Rig (const std::function<void (OrvanthAudioProcessor&)>& setUp = {})
    {
        if (setUp)
            setUp (*processor);
        orvanth::seedThreadRandom (99);
        processor->setRateAndBufferSizeDetails (kRate, kBlock);
        processor->prepareToPlay (kRate, kBlock);
    }

    Morrowhall::CorridorReverbEngine& reverb() { return processor->getReverbEngine(); }

    void set (const char* id, float value) { setParameter (*processor, id, value); }

    void block (const std::vector<int>& notesOn = {}, const std::vector<int>& notesOff = {})
    {
        midi.clear();
        for (int note : notesOn)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 0);
        for (int note : notesOff)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        buffer.clear();
        AllocationScope scope;
        processor->processBlock (buffer, midi);
        lastAllocations = scope.count();
    }

    void blocks (int n)
    {
        for (int i = 0; i < n; ++i)
            block();
    }

    /** What the message thread does when it gets round to it: its first step asks for the wet
        fade, the blocks after it fade out, and a later step rebuilds. */
    void runRebuild()
    {
        reverb().serviceRequests();
        for (int b = 0; b < 100 && reverb().getPendingPreset() != reverb().getCurrentPreset(); ++b)
        {
            block();
            reverb().serviceRequests();
        }
    }
};

const std::vector<int> kChord{48, 55, 60, 64};
} // namespace

TEST (ReverbHandOffProcessor, DefaultFirstBlockFindsItsRoomBuiltAndPushesTheRest)
{
    Rig rig;
    rig.block();

    auto& reverb = rig.reverb();
    EXPECT_FALSE (reverb.isUpdatePending()) << "\"Abyss\" is the room prepared: nothing to rebuild";
    EXPECT_EQ (reverb.getCurrentPreset(), 2);

    const auto s = reverb.getSettings();
    EXPECT_FLOAT_EQ (s.roomSize, 0.5f);
    EXPECT_FLOAT_EQ (s.roomDecay, 0.6f);
    EXPECT_EQ (s.width, 1.35f);
    EXPECT_EQ (s.lowCut, 0.1f);
    EXPECT_EQ (s.flow, 0.2f);
    EXPECT_NEAR (s.space, 0.73f, 1.0e-6f);
    EXPECT_EQ (s.highCut, 0.55f);
    EXPECT_EQ (s.brightness, 0.55f);
    EXPECT_EQ (s.preDelay, 0.05f);

    const auto& g = reverb.getGraph();
    EXPECT_EQ (g.width, 1.35f);
    EXPECT_NEAR (g.wet, std::sin (0.73f * 1.5707964f) * 1.4f, 1.0e-6f);
    EXPECT_NEAR (g.lowPassCutoff, 9440.0f, 0.01f);
    EXPECT_NEAR (g.highPassCutoff, 89.6f, 0.01f);

    // Other size and decay settings reach the rooms on the first block.
    Rig other (
        [] (OrvanthAudioProcessor& p)
        {
            setParameter (p, ids::roomsize, 0.3f);
            setParameter (p, ids::roomdecay, 0.9f);
        });
    other.block();
    const auto& room = other.reverb().getGraph().getRoom (0);
    EXPECT_FLOAT_EQ (other.reverb().getSettings().roomSize, 0.3f);
    EXPECT_FLOAT_EQ (other.reverb().getSettings().roomDecay, 0.9f);
    EXPECT_NEAR (room.geometry.scale, Morrowhall::mapSize (0.3f), 1.0e-5f);
}

TEST (ReverbHandOffProcessor, ChoosingVoidBuildsPresetNineAfterTheAsynchronousUpdate)
{
    Rig rig;
    rig.blocks (2);
    rig.set (ids::room, 2.0f); // "Void"
    rig.block (kChord);

    auto& reverb = rig.reverb();
    EXPECT_TRUE (reverb.isUpdatePending());
    EXPECT_EQ (reverb.getPendingPreset(), 9);
    EXPECT_EQ (reverb.getCurrentPreset(), 2) << "the old network sounds until the message thread rebuilds";
    EXPECT_EQ (reverb.getGraph().getNumRooms(), 5u);

    rig.runRebuild();
    EXPECT_EQ (reverb.getCurrentPreset(), 9);
    EXPECT_EQ (reverb.getGraph().getNumRooms(), 4u);
    EXPECT_EQ (reverb.getLoadedPreset().topology, Morrowhall::Chain);

    // No allocation in the blocks after the rebuild.
    for (int b = 0; b < 100; ++b)
    {
        rig.block (b == 0 ? kChord : std::vector<int>{});
        EXPECT_EQ (rig.lastAllocations, 0u) << "block " << b;
    }

    // The rebuilt rooms decay as "Void" built directly with the settings handed over.
    const auto s = reverb.getSettings();
    Morrowhall::CorridorReverbEngine direct;
    direct.setRoom (9);
    direct.prepare (kRate);
    direct.setSpace (s.space);
    direct.setRoomSize (s.roomSize);
    direct.setRoomDecay (s.roomDecay);
    direct.setLowCut (s.lowCut);
    direct.setHighCut (s.highCut);
    direct.setBrightness (s.brightness);
    direct.setFlow (s.flow);
    direct.setPreDelay (s.preDelay);
    direct.setWidth (s.width);

    const auto tail = [] (Morrowhall::CorridorReverbEngine& engine)
    {
        engine.reset();
        Signal out ((std::size_t) (2.5 * kRate));
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const float x = i == 0 ? 1.0f : 0.0f;
            float r = 0.0f;
            engine.process (x, x, out[i], r);
        }
        return slice (out, (std::size_t) (0.25 * kRate), (std::size_t) (2.0 * kRate));
    };
    const auto expected = tail (direct);
    const auto heard = tail (reverb);
    ASSERT_GT (rms (expected), 1.0e-5);
    ASSERT_GT (rms (heard), 1.0e-5);
    EXPECT_NEAR (decayTimeT60 (heard, kRate) / decayTimeT60 (expected, kRate), 1.0, 0.05);
}

TEST (ReverbHandOffProcessor, RoomChangesBackAndForthBeforeTheRebuildEndWithTheLast)
{
    Rig rig;
    rig.block();
    rig.set (ids::room, 2.0f);
    rig.block();
    rig.set (ids::room, 3.0f); // "Abyss" again, before the message thread ran
    rig.block();

    rig.runRebuild();
    EXPECT_EQ (rig.reverb().getCurrentPreset(), 2);
    EXPECT_FALSE (rig.reverb().isUpdatePending());
}

TEST (ReverbHandOffProcessor, LegacyForcesItsRoomAndModernBringsTheChoiceBack)
{
    Rig rig (
        [] (OrvanthAudioProcessor& p)
        {
            setParameter (p, ids::room, 0.0f); // "Alcove"
            setParameter (p, ids::roomsize, 0.8f);
            setParameter (p, ids::roomdecay, 0.3f);
        });
    rig.block();
    rig.runRebuild();
    auto& reverb = rig.reverb();
    ASSERT_EQ (reverb.getCurrentPreset(), 6);

    rig.set (ids::legacy, 1.0f);
    rig.block();
    EXPECT_EQ (reverb.getPendingPreset(), 2);
    EXPECT_EQ (reverb.getSettings().roomSize, 0.5f);
    EXPECT_EQ (reverb.getSettings().roomDecay, 0.6f);
    EXPECT_EQ (reverb.getSettings().width, 1.0f);
    rig.runRebuild();
    EXPECT_EQ (reverb.getCurrentPreset(), 2);
    EXPECT_EQ (reverb.getGraph().width, 1.0f);

    // Room, size and decay knobs do nothing in legacy mode.
    rig.set (ids::room, 1.0f);
    rig.set (ids::roomsize, 0.2f);
    rig.blocks (2);
    EXPECT_FALSE (reverb.isUpdatePending());
    EXPECT_EQ (reverb.getSettings().roomSize, 0.5f);

    rig.set (ids::legacy, 0.0f);
    rig.block();
    EXPECT_EQ (reverb.getPendingPreset(), 5); // "Cloud", chosen while legacy held
    EXPECT_FLOAT_EQ (reverb.getSettings().roomSize, 0.2f);
    EXPECT_FLOAT_EQ (reverb.getSettings().roomDecay, 0.3f);
    EXPECT_EQ (reverb.getSettings().width, 1.35f);
    rig.runRebuild();
    EXPECT_EQ (reverb.getCurrentPreset(), 5);
}

TEST (ReverbHandOffProcessor, NoVerbFadesTheWetLevelThenFreezesTheTail)
{
    Rig rig;
    rig.block (kChord);
    rig.blocks (40);

    auto& reverb = rig.reverb();
    const auto& g = reverb.getGraph();
    rig.set (ids::reverbmute, 1.0f);

    // The wet level starts falling in the first block: about a quarter of the way in 5.3 ms
    // with a 20 ms glide.
    rig.block();
    const float firstWet = rig.processor->getSceneSnapshot().wetLevel;
    EXPECT_LT (firstWet, 0.8f * 0.73f);
    EXPECT_GT (firstWet, 0.65f * 0.73f);
    EXPECT_NEAR (reverb.getSettings().space, firstWet, 1.0e-6f);

    // Below a wet level of 0.001 the reverb runs on until the wet it passes has faded by its own
    // 10 ms smoothing (to -80 dB: about a tenth of a second), then stands still.
    int skippedBlocks = 0, fadingBlocks = 0;
    std::size_t frozenIndex = 0;
    std::array<float, 8> frozenLines{};
    for (int b = 0; b < 200; ++b)
    {
        rig.block();
        const auto snapshot = rig.processor->getSceneSnapshot();
        if (snapshot.wetLevel > 0.001f)
            EXPECT_TRUE (snapshot.flags.reverb);
        if (snapshot.flags.reverb)
        {
            fadingBlocks += snapshot.wetLevel <= 0.001f ? 1 : 0;
            EXPECT_EQ (skippedBlocks, 0) << "once skipped, the reverb stays skipped";
            continue;
        }
        EXPECT_TRUE (reverb.canBeSkipped());

        const auto index = g.preDelayLine.getWriteIndex();
        const auto lines = g.getRoom (0).network.getLineOutputs();
        if (skippedBlocks++ == 0)
        {
            frozenIndex = index;
            frozenLines = lines;
        }
        EXPECT_EQ (index, frozenIndex) << "a skipped reverb must stand still";
        EXPECT_EQ (lines, frozenLines);
    }
    EXPECT_GT (skippedBlocks, 100);
    EXPECT_LE (fadingBlocks * kBlock, samplesOf (0.15, kRate));
    const float tailEnergy = [&]
    {
        float e = 0.0f;
        for (float v : frozenLines)
            e += v * v;
        return e;
    }();
    EXPECT_GT (tailEnergy, 0.0f) << "the tail is kept, not cleared";

    // Off again: the rooms run on from where they stood.
    rig.set (ids::reverbmute, 0.0f);
    rig.block();
    EXPECT_TRUE (rig.processor->getSceneSnapshot().flags.reverb);
    EXPECT_NE (g.preDelayLine.getWriteIndex(), frozenIndex);
}

namespace
{
/** Renders a chord; with holdReverbLock the reverb's lock is held throughout, so the reverb
    step passes every sample through: the output is that of the chain without a reverb. */
RenderResult renderChord (float space, int roomChoice, bool holdReverbLock)
{
    OrvanthAudioProcessor processor;
    setParameter (processor, ids::space, space);
    setParameter (processor, ids::room, (float) roomChoice);
    setParameter (processor, ids::roomdecay, 0.9f);
    orvanth::seedThreadRandom (4321); // the sympathy bus draws its delays when preparing
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);

    auto& lock = processor.getReverbEngine().getLockForTesting();
    if (holdReverbLock)
        lock.enter();

    Script script;
    for (int k = 0; k < 4; ++k)
        script.noteOn (0, kChord[(std::size_t) k]);
    script.noteOff (24000, 48).noteOff (24000, 55);

    RenderOptions options;
    options.sampleRate = kRate;
    options.preparedBlockSize = kBlock;
    options.blockSize = kBlock;
    options.prepare = false;
    // Held, the lock would keep a rebuild waiting for ever: run rebuilds only when free.
    if (!holdReverbLock)
        options.afterBlock = [&] (int) { processor.getReverbEngine().serviceRequests(); };

    auto result = render (processor, script, 48000, options);
    if (holdReverbLock)
    {
        lock.exit();
        processor.getReverbEngine().cancelPendingUpdate();
    }
    return result;
}

bool bitEqual (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

TEST (ReverbHandOffProcessor, SpaceZeroLeavesTheDryChainBitForBit)
{
    // With the lock held throughout, the engine passes its dry part, all of it at space 0.
    const auto dryChain = renderChord (0.0f, 3, true);
    const auto reverberant = renderChord (0.73f, 3, false);
    ASSERT_FALSE (bitEqual (dryChain.left(), reverberant.left())) << "the reverb should be heard at 0.73";

    for (int room : {3, 2})
    {
        const auto spaceless = renderChord (0.0f, room, false);
        EXPECT_TRUE (bitEqual (spaceless.left(), dryChain.left())) << "room " << room;
        EXPECT_TRUE (bitEqual (spaceless.right(), dryChain.right())) << "room " << room;
    }
}

TEST (ReverbHandOffProcessor, BlocksAfterEachRoomRebuildAllocateNothing)
{
    Rig rig;
    rig.block (kChord);
    for (float choice : {0.0f, 1.0f, 2.0f, 3.0f, 1.0f})
    {
        SCOPED_TRACE (testing::Message() << "room choice " << choice);
        rig.set (ids::room, choice);
        rig.block();
        rig.runRebuild();
        // Size and decay reach the new rooms from the audio thread too.
        rig.set (ids::roomsize, 0.25f * choice);
        rig.set (ids::roomdecay, 0.2f * choice);
        for (int b = 0; b < 8; ++b)
        {
            rig.block (b == 0 ? kChord : std::vector<int>{});
            EXPECT_EQ (rig.lastAllocations, 0u) << "block " << b << " after the rebuild";
        }
    }
}

TEST (ReverbHandOffProcessor, ReleaseClearsTheReverbUnlessItsLockIsBusy)
{
    Rig rig;
    rig.block (kChord);
    rig.blocks (20);
    const auto& g = rig.reverb().getGraph();
    ASSERT_NE (g.preDelayLine.getWriteIndex(), 0u);

    auto& lock = rig.reverb().getLockForTesting();
    lock.enter();
    rig.processor->releaseResources();
    lock.exit();
    EXPECT_NE (g.preDelayLine.getWriteIndex(), 0u) << "cleared under someone else's lock";

    rig.processor->releaseResources();
    EXPECT_EQ (g.preDelayLine.getWriteIndex(), 0u);
}

TEST (ReverbHandOffProcessor, PreparingAgainWithATailRingingStartsFromSilence)
{
    // A host changing rate or block size, or reactivating, prepares again (after releasing, or
    // not) while the reverb's tail still rings: with no note played, nothing may be heard.
    for (float room : {0.0f, 1.0f, 2.0f, 3.0f})
        for (bool release : {true, false})
        {
            SCOPED_TRACE (testing::Message() << "room choice " << room << (release ? ", released" : ""));
            Rig rig (
                [room] (OrvanthAudioProcessor& p)
                {
                    setParameter (p, ids::room, room);
                    setParameter (p, ids::release, 0.05f);
                });
            rig.block (kChord);
            rig.blocks (19);
            rig.block ({}, kChord);
            rig.blocks (80);
            rig.block();
            const float ringing = rig.buffer.getMagnitude (0, kBlock);

            if (release)
                rig.processor->releaseResources();
            rig.processor->prepareToPlay (kRate, kBlock);
            float after = 0.0f;
            for (int b = 0; b < 20; ++b)
            {
                rig.block();
                after = std::max (after, rig.buffer.getMagnitude (0, kBlock));
            }
            EXPECT_GT (ringing, 1.0e-4f) << "no tail to leave behind";
            EXPECT_LT (after, 1.0e-6f) << "after a tail at " << juce::Decibels::gainToDecibels (ringing) << " dBFS";
        }
}

namespace
{
/** Largest third difference of either channel between samples from and to: a step in a signal
    or in its slope stands out from a held chord's own smooth waveform. */
double largestThirdDifference (const RenderResult& r, std::size_t from, std::size_t to)
{
    double largest = 0.0;
    for (const auto* x : {&r.left(), &r.right()})
        for (std::size_t n = std::max<std::size_t> (from, 3); n < std::min (to, x->size()); ++n)
            largest = std::max (largest, std::abs ((double) (*x)[n] - 3.0 * (*x)[n - 1] + 3.0 * (*x)[n - 2] -
                                                   (double) (*x)[n - 3]));
    return largest;
}

struct SpaceSteps
{
    const char* name;
    double sampleRate;
    int blockSize;
};

void PrintTo (const SpaceSteps& c, std::ostream* os) { *os << c.name; }

class SpaceToZeroAndBack : public testing::TestWithParam<SpaceSteps>
{
};
} // namespace

TEST_P (SpaceToZeroAndBack, ClicksNoMoreThanTheHeldChordItself)
{
    // "Space" stepped to 0 under a held chord, and back to 0.73 half a second later: the wet fades
    // out before the reverb is skipped, and its kept tail fades back in. The largest third
    // difference in the 20 ms after each step stays within 8 dB of the chord's own at 0.73,
    // before the first step and once the second has settled.
    const auto& c = GetParam();
    const double sr = c.sampleRate;
    const int down = samplesOf (1.0, sr), up = samplesOf (1.5, sr), length = samplesOf (2.5, sr);
    for (unsigned seed : {3u, 4u})
    {
        OrvanthAudioProcessor processor;
        processor.setNonRealtime (true);
        Script script;
        for (int note : {48, 55, 60, 64, 67})
            script.noteOn (0, note, 100.0f / 127.0f);
        script.param (down, ids::space, 0.0f).param (up, ids::space, 0.73f);
        RenderOptions options;
        options.sampleRate = sr;
        options.blockSize = options.preparedBlockSize = c.blockSize;
        orvanth::seedThreadRandom (seed);
        const auto out = render (processor, script, length, options);

        // The steps land at the block that holds them.
        const auto atBlock = [&] (int sample) { return (std::size_t) (sample / c.blockSize * c.blockSize); };
        const auto window = (std::size_t) samplesOf (0.02, sr);
        const double own = std::max (largestThirdDifference (out, (std::size_t) samplesOf (0.5, sr), atBlock (down)),
                                     largestThirdDifference (out, (std::size_t) samplesOf (1.8, sr), (std::size_t) length));
        for (const int step : {down, up})
            EXPECT_LE (toDb (largestThirdDifference (out, atBlock (step), atBlock (step) + window) / own), 8.0)
                << "the step at " << step / sr << " s, seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, SpaceToZeroAndBack,
                          testing::Values (SpaceSteps{"At48kHzInBlocksOf512", 48000.0, 512},
                                           SpaceSteps{"At44kHzInBlocksOf64", 44100.0, 64}),
                          [] (const testing::TestParamInfo<SpaceSteps>& p) { return std::string (p.param.name); });

namespace
{
struct RequestAtSpaceZero
{
    const char* name;
    bool offline;
};

void PrintTo (const RequestAtSpaceZero& c, std::ostream* os) { *os << c.name; }

class RoomRequestAsSpaceStepsToZero : public testing::TestWithParam<RequestAtSpaceZero>
{
};

double largestStep (const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double largest = 0.0;
    for (std::size_t n = std::max<std::size_t> (from, 1); n < std::min (to, x.size()); ++n)
        largest = std::max (largest, std::abs (x[n] - x[n - 1]));
    return largest;
}
} // namespace

TEST_P (RoomRequestAsSpaceStepsToZero, WaitsForTheWetToFadeInsteadOfCuttingIt)
{
    // The hand-off asks for another room at the block where "Space" steps to 0. Until the wet has
    // faded with the gains' own smoothing it is still heard, so the request waits for the wet fade
    // like any other (on the rendering thread offline, on the message thread in real time);
    // rebuilt at once, the wet would be cut within a sample. Measured on the difference from the
    // same blocks without the request, where the dry parts cancel: its largest step stays below
    // the held wet's own.
    const auto& c = GetParam();
    constexpr double sr = 48000.0;
    constexpr int kBlockSize = 512, kStepBlock = 94, kBlocks = kStepBlock + 10;
    constexpr float kSpace = 0.73f;
    constexpr double kChordHz[] = {130.81, 196.0, 261.63, 329.63, 392.0};

    struct Run
    {
        std::vector<double> out, wet; // the wet only while "Space" holds
        int preset = -1;
    };
    const auto run = [&] (bool request)
    {
        Morrowhall::CorridorReverbEngine engine;
        engine.setOfflineRendering (c.offline);
        orvanth::ReverbPushCache cache;
        orvanth::prepareReverb (engine, sr, cache, orvanth::kRoomPreset[3]);
        Run r;
        std::vector<float> left (kBlockSize), right (kBlockSize);
        for (int b = 0; b < kBlocks; ++b)
        {
            const bool stepped = b >= kStepBlock;
            orvanth::pushReverbSettings (
                engine, cache, modern (stepped && request ? 2.0f : 3.0f, 0.5f, 0.6f, stepped ? 0.0f : kSpace));
            if (b == 0)
                engine.jumpToSpace();
            const double dry = engine.getGraph().getDryGainNow();
            for (int n = 0; n < kBlockSize; ++n)
            {
                const double t = (double) (b * kBlockSize + n) / sr;
                double x = 0.0;
                for (double hz : kChordHz)
                    x += 0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t);
                left[(std::size_t) n] = right[(std::size_t) n] = (float) x;
            }
            const auto in = left;
            engine.processBlock (left.data(), right.data(), kBlockSize);
            if (!c.offline)
                engine.serviceRequests(); // the message thread, as soon as it can
            for (int n = 0; n < kBlockSize; ++n)
            {
                r.out.push_back (left[(std::size_t) n]);
                if (!stepped)
                    r.wet.push_back (left[(std::size_t) n] - dry * in[(std::size_t) n]);
            }
        }
        r.preset = engine.getCurrentPreset();
        return r;
    };

    const auto requested = run (true);
    const auto held = run (false);
    EXPECT_EQ (requested.preset, orvanth::kRoomPreset[2]) << "the request was not built";

    std::vector<double> difference (held.out.size());
    for (std::size_t n = 0; n < difference.size(); ++n)
        difference[n] = requested.out[n] - held.out[n];
    const auto at = (std::size_t) (kStepBlock * kBlockSize);
    const double own = largestStep (held.wet, (std::size_t) samplesOf (0.5, sr), at);
    const double around = largestStep (difference, at, difference.size());
    EXPECT_LT (around, own) << "the held wet's own largest step";
}

INSTANTIATE_TEST_SUITE_P (RealTimeAndOffline, RoomRequestAsSpaceStepsToZero,
                          testing::Values (RequestAtSpaceZero{"Offline", true}, RequestAtSpaceZero{"RealTime", false}),
                          [] (const testing::TestParamInfo<RequestAtSpaceZero>& p)
                          { return std::string (p.param.name); });
