#include "Parameters.h"
#include "ProcessorFixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace orvtest;
namespace ids = orvanth::ids;

namespace
{
using Snapshot = OrvanthAudioProcessor::SceneSnapshot;

/** Renders a script and keeps the scene snapshot after every block, keyed by the
    sample index that follows the block. */
std::map<int, Snapshot> renderSnapshots (const Script& script, int numSamples, RenderOptions options,
                                         const std::function<void (OrvanthAudioProcessor&)>& setUp = {},
                                         RenderResult* result = nullptr)
{
    auto processor = std::make_unique<OrvanthAudioProcessor>();
    if (setUp)
        setUp (*processor);

    std::map<int, Snapshot> snapshots;
    options.afterBlock = [&] (int start)
    { snapshots[std::min (start + options.blockSize, numSamples)] = processor->getSceneSnapshot(); };

    orvanth::seedThreadRandom (77);
    auto out = render (*processor, script, numSamples, options);
    if (result != nullptr)
        *result = std::move (out);
    return snapshots;
}

} // namespace

TEST (EffectSceneProcessor, SceneSettlesTheSameAtEveryBlockSize)
{
    // The same automation at 44.1 kHz in blocks of 64, 512 and 8192 samples: effect,
    // mod wheel and "No Verb" jump, are held, and jump back.
    const int hold = 6 * 8192;
    Script script;
    script.noteOn (0, 57).noteOn (0, 64);
    script.param (0, ids::effect, 0.1f).controller (0, 1, 127).param (0, ids::reverbmute, 1.0f);
    script.param (hold, ids::effect, 0.9f).controller (hold, 1, 0).param (hold, ids::reverbmute, 0.0f);

    std::map<int, std::map<int, Snapshot>> byBlock;
    for (int block : {64, 512, 8192})
    {
        RenderOptions options;
        options.sampleRate = 44100.0;
        options.blockSize = block;
        options.preparedBlockSize = block;
        RenderResult out;
        byBlock[block] = renderSnapshots (script, 2 * hold, options, {}, &out);
        EXPECT_TRUE (allFinite (out.left()) && allFinite (out.right())) << block;
    }

    for (int block : {64, 512, 8192})
    {
        const auto& first = byBlock[block].at (hold);
        EXPECT_NEAR (first.effect, 0.1f, 1.0e-5f) << block;
        EXPECT_NEAR (first.modWheel, 1.0f, 1.0e-5f) << block;
        EXPECT_NEAR (first.mute, 1.0f, 1.0e-5f) << block;
        EXPECT_NEAR (first.outputGain, 0.7f, 1.0e-5f) << block;
        EXPECT_NEAR (first.wetLevel, 0.0f, 1.0e-5f) << block;
        EXPECT_FALSE (first.flags.reverb) << block;

        const auto& second = byBlock[block].at (2 * hold);
        EXPECT_NEAR (second.effect, 0.9f, 1.0e-5f) << block;
        EXPECT_NEAR (second.modWheel, 0.0f, 1.0e-5f) << block;
        EXPECT_NEAR (second.mute, 0.0f, 1.0e-5f) << block;
        EXPECT_GT (second.outputGain, 1.0f) << block << ": this scene lifts its level";
        EXPECT_NEAR (second.wetLevel, 0.73f, 1.0e-4f) << block;

        // Same scene row, same stages on, same hand-over values as with small blocks.
        for (int at : {hold, 2 * hold})
        {
            const auto& s = byBlock[block].at (at);
            const auto& ref = byBlock[64].at (at);
            EXPECT_NEAR (s.outputGain, ref.outputGain, 1.0e-4f) << block;
            EXPECT_NEAR (s.settings.ensembleMix, ref.settings.ensembleMix, 1.0e-4f) << block;
            EXPECT_NEAR (s.settings.phaserAmount, ref.settings.phaserAmount, 1.0e-4f) << block;
            EXPECT_NEAR (s.settings.shimmerAmount, ref.settings.shimmerAmount, 1.0e-4f) << block;
            EXPECT_NEAR (s.settings.tiltDb, ref.settings.tiltDb, 1.0e-4f) << block;
            EXPECT_EQ (s.flags.phaser, ref.flags.phaser) << block;
            EXPECT_EQ (s.flags.shimmer, ref.flags.shimmer) << block;
            EXPECT_EQ (s.flags.tiltWidth, ref.flags.tiltWidth) << block;
            EXPECT_EQ (s.flags.panTremolo, ref.flags.panTremolo) << block;
        }
    }
}

TEST (EffectSceneProcessor, NoVerbLowersOutputAndWetLevelTogether)
{
    for (bool legacy : {false, true})
    {
        Script script;
        script.noteOn (0, 60);
        // On from the second block: the first takes its values at once.
        script.param (480, ids::reverbmute, 1.0f).param (14400, ids::reverbmute, 0.0f);

        RenderOptions options;
        options.blockSize = 480;
        options.preparedBlockSize = 480;
        const auto snapshots = renderSnapshots (script, 2 * 14400, options,
                                                [legacy] (OrvanthAudioProcessor& p)
                                                { setParameter (p, ids::legacy, legacy ? 1.0f : 0.0f); });

        // Output gain and wet level glide together with the smoothed "No Verb": down while it
        // rises, back up while it falls, never past where they settle.
        float previousMute = 0.0f, previousGain = snapshots.begin()->second.outputGain;
        for (const auto& [end, s] : snapshots)
        {
            EXPECT_NEAR (s.wetLevel, (1.0f - s.mute) * s.settings.reverbAmount, 1.0e-6f) << end;
            if (end <= 14400)
            {
                EXPECT_GE (s.mute, previousMute) << end;
                EXPECT_LE (s.outputGain, previousGain + 1.0e-6f) << end;
            }
            else
            {
                EXPECT_LE (s.mute, previousMute) << end;
                EXPECT_GE (s.outputGain, previousGain - 1.0e-6f) << end;
            }
            EXPECT_GE (s.outputGain, 0.7f - 1.0e-4f) << end;
            EXPECT_LE (s.outputGain, (legacy ? 1.0f : 1.0956f) + 1.0e-4f) << end;
            previousMute = s.mute;
            previousGain = s.outputGain;
        }

        // 20 ms time constant: about half-way within the first 10 ms block, settled after 200 ms.
        EXPECT_NEAR (snapshots.at (960).mute, 0.5f, 0.02f);
        const auto& on = snapshots.at (9600);
        EXPECT_NEAR (on.outputGain, 0.7f, 1.0e-4f) << legacy;
        EXPECT_LT (on.wetLevel, 0.001f) << legacy;
        EXPECT_FALSE (on.flags.reverb) << legacy;

        const auto& off = snapshots.at (2 * 14400);
        EXPECT_NEAR (off.outputGain, legacy ? 1.0f : 1.0956f, 1.0e-4f) << legacy;
        EXPECT_NEAR (off.wetLevel, off.settings.reverbAmount, 1.0e-4f) << legacy;
        EXPECT_TRUE (off.flags.reverb) << legacy;
    }
}

TEST (EffectSceneProcessor, PreparationStartsFromTheCurrentSettingsWithoutFades)
{
    OrvanthAudioProcessor processor;
    setParameter (processor, ids::effect, 0.25f);
    setParameter (processor, ids::reverbmute, 1.0f);
    processor.prepareToPlay (48000.0, 256);

    const auto s = processor.getSceneSnapshot();
    EXPECT_FLOAT_EQ (s.effect, 0.25f);
    EXPECT_EQ (s.mute, 1.0f);
    EXPECT_FLOAT_EQ (s.outputGain, 0.7f);
    EXPECT_EQ (processor.getPhaser().rateTarget, orvanth::Phaser::kLegacyRateHz);
    EXPECT_EQ (processor.getPhaser().feedbackTarget, 0.55f);
    EXPECT_EQ (processor.getPhaser().amountTarget, 0.0f);
}

namespace
{
/** Settings a host hands over with the first block after preparing, as hosts restoring a
    session often do. */
struct FirstBlockSettings
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
    double boundDb; // how much louder the first note's first 50 ms may be than the same note later
};

void PrintTo (const FirstBlockSettings& c, std::ostream* os) { *os << c.name; }

class FirstBlockAfterPreparing : public testing::TestWithParam<FirstBlockSettings>
{
};

/** A first note at or below this level is inaudible whatever the same note gives later: where
    both sit near the noise floor, the floor's own changes decide nothing. */
constexpr double kInaudibleDb = -100.0;
} // namespace

TEST_P (FirstBlockAfterPreparing, MixesTheFirstNoteAsItMixesTheSameNoteLater)
{
    // A chord at 0 s and the same chord, alone, at 1 s: 5 to 50 ms after its start the first may
    // not be louder than the later one beyond what the scene's sweeps (starting at their own
    // phases) make of it. A level gliding from what preparing left to the host's first setting
    // shows here: the dry part leaking at "Space" 1, or the scene, its makeup and the "No Verb"
    // drop on their way from the values prepared with. The settings come with the first block
    // that has samples, straight after preparing or after a block of none (the VST3 wrapper
    // passes one on when a host flushes parameters).
    const auto& c = GetParam();
    constexpr double sr = 48000.0;
    constexpr int blockSize = 512;
    for (bool flushFirst : {false, true})
        for (unsigned seed : {1u, 2u})
        {
            double level[2];
            for (int late = 0; late < 2; ++late)
            {
                OrvanthAudioProcessor processor;
                processor.setNonRealtime (true);
                orvanth::seedThreadRandom (seed);
                processor.setRateAndBufferSizeDetails (sr, blockSize);
                processor.prepareToPlay (sr, blockSize);
                if (flushFirst)
                {
                    juce::AudioBuffer<float> none (2, 0);
                    juce::MidiBuffer noMidi;
                    processor.processBlock (none, noMidi);
                }

                Script script;
                script.param (0, ids::attack, 0.005f);
                for (const auto& [id, value] : c.values)
                    script.param (0, id, value);
                const int at = late ? samplesOf (1.0, sr) : 0;
                for (int note : {57, 64, 69})
                    script.noteOn (at, note, 0.8f);
                RenderOptions options;
                options.sampleRate = sr;
                options.blockSize = options.preparedBlockSize = blockSize;
                options.prepare = false;
                const auto out = render (processor, script, at + samplesOf (0.1, sr), options);
                const auto from = (std::size_t) (at + samplesOf (0.005, sr));
                const auto span = (std::size_t) samplesOf (0.045, sr);
                level[late] = toDb (
                    std::hypot (rms (slice (out.left(), from, span)), rms (slice (out.right(), from, span))) + 1.0e-12);
            }
            EXPECT_LE (level[0], std::max (kInaudibleDb, level[1] + c.boundDb))
                << (flushFirst ? "after a block of no samples" : "straight after preparing") << ", seed " << seed
                << ": " << level[0] << " dB against " << level[1];
        }
}

INSTANTIATE_TEST_SUITE_P (
    HostSettings, FirstBlockAfterPreparing,
    testing::Values (FirstBlockSettings{"SpaceAtFull", {{ids::space, 1.0f}}, 3.0},
                     FirstBlockSettings{"PhaserSceneWithNoVerb", {{ids::effect, 5.0f / 11.0f}, {ids::reverbmute, 1.0f}}, 2.0}),
    [] (const testing::TestParamInfo<FirstBlockSettings>& p) { return std::string (p.param.name); });

namespace
{
/** Largest difference between two renders, either channel, from sample from up to to. */
double largestDeparture (const RenderResult& a, const RenderResult& b, std::size_t from, std::size_t to)
{
    double largest = 0.0;
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t n = from; n < std::min (to, a.channels[ch].size()); ++n)
            largest = std::max (largest, (double) std::abs (a.channels[ch][n] - b.channels[ch][n]));
    return largest;
}
} // namespace

TEST (EffectSceneProcessor, TapeDepthGlidesFromTheSecondBlockAsItDoesLater)
{
    // The mod wheel, turned fully up with the second block after preparing, deepens the modern
    // tape's wow and flutter (the scene's tape amount rises by 0.14 to 0.2 within that block;
    // "Effect" would move it in slices too short to show). The depths glide along the block, as they
    // do for the same turn 2 s later, where the wow and flutter stand at the phases they started
    // from: the output leaves the course it takes without the turn gradually. Depths taken at once
    // would step the tape's read position by several samples at the block's first sample.
    // Measured: the largest departure from the unturned render in the first millisecond of the
    // block, against the chord's level in that block; what the voices make of the wheel is the
    // same both times.
    struct Case
    {
        double sampleRate;
        int blockSize; // divides 2 s
    };
    for (const auto& c : {Case{44100.0, 2205}, Case{48000.0, 4000}, Case{96000.0, 2000}})
    {
        const double sr = c.sampleRate;
        double departureDb[2];
        for (int late = 0; late < 2; ++late)
        {
            const int at = late ? samplesOf (2.0, sr) : 0;
            RenderResult out[2];
            for (int turned = 0; turned < 2; ++turned)
            {
                OrvanthAudioProcessor processor;
                processor.setNonRealtime (true);
                // Restored before preparing, so the first block is one piece; the row with the
                // deepest wheel-driven tape, without the reverb.
                setParameter (processor, ids::effect, 3.0f / 11.0f);
                setParameter (processor, ids::reverbmute, 1.0f);
                Script script;
                script.param (0, ids::attack, 0.005f);
                for (int note : {45, 52, 57})
                    script.noteOn (at, note, 0.8f);
                if (turned != 0)
                    script.controller (at + c.blockSize, 1, 127);
                RenderOptions options;
                options.sampleRate = sr;
                options.blockSize = options.preparedBlockSize = c.blockSize;
                orvanth::seedThreadRandom (5);
                out[turned] = render (processor, script, at + 2 * c.blockSize, options);
            }
            const auto from = (std::size_t) (at + c.blockSize);
            const auto level = std::hypot (rms (slice (out[0].left(), from, (std::size_t) c.blockSize)),
                                           rms (slice (out[0].right(), from, (std::size_t) c.blockSize)));
            departureDb[late] =
                toDb (largestDeparture (out[0], out[1], from, from + (std::size_t) samplesOf (0.001, sr)) / level);
        }
        EXPECT_LE (departureDb[0], departureDb[1] + 8.0)
            << sr << " Hz, blocks of " << c.blockSize << ": " << departureDb[0] << " dB against " << departureDb[1];
    }
}

TEST (EffectSceneProcessor, StagesReceiveTheSceneOfTheirMode)
{
    OrvanthAudioProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    auto runFor = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            processor.processBlock (buffer, midi);
    };

    // Modern, halfway between rows 5 and 6.
    setParameter (processor, ids::effect, 0.5f);
    runFor (100);
    const auto& modern = processor.getModernEnsemble();
    const auto& phaser = processor.getPhaser();
    EXPECT_NEAR (modern.mix, 0.325f, 1.0e-5f);
    EXPECT_NEAR (processor.getLegacyEnsemble().mix, 0.325f, 1.0e-5f);
    EXPECT_NEAR (modern.slowRateScale, 0.9f, 1.0e-5f);
    EXPECT_NEAR (modern.slowDepthScale, 1.0f, 1.0e-5f);
    EXPECT_NEAR (modern.fastDepthScale, 1.0f, 1.0e-5f);
    EXPECT_NEAR (phaser.amountTarget, 0.45f, 1.0e-5f);
    EXPECT_NEAR (phaser.rateTarget, 0.32225f, 1.0e-5f);
    EXPECT_NEAR (phaser.feedbackTarget, 0.5f, 1.0e-5f);
    EXPECT_TRUE (processor.getSceneSnapshot().flags.phaser);

    // Legacy, at row 11: the legacy table sets the mixes and the phaser amount; the
    // phaser sweeps at the legacy rate and the modern ensemble keeps its scales.
    setParameter (processor, ids::legacy, 1.0f);
    setParameter (processor, ids::effect, 1.0f);
    runFor (1);
    EXPECT_NEAR (phaser.rateTarget, 0.347f, 1.0e-6f);
    EXPECT_EQ (phaser.feedbackTarget, 0.55f);
    runFor (100);
    EXPECT_NEAR (processor.getLegacyEnsemble().mix, 0.6f, 1.0e-5f);
    EXPECT_NEAR (modern.mix, 0.6f, 1.0e-5f);
    EXPECT_NEAR (phaser.amountTarget, 0.3f, 1.0e-5f);
    EXPECT_NEAR (phaser.rateTarget, 0.347f, 1.0e-6f);
    EXPECT_EQ (phaser.feedbackTarget, 0.55f);
    EXPECT_NEAR (modern.slowRateScale, 0.9f, 1.0e-5f);
    EXPECT_FALSE (processor.getSceneSnapshot().flags.modernTape);
    EXPECT_TRUE (processor.getSceneSnapshot().flags.legacyTape);

    // Back to modern: row 11 of the modern table takes over.
    setParameter (processor, ids::legacy, 0.0f);
    runFor (1);
    EXPECT_NEAR (modern.slowRateScale, 0.6f, 1.0e-5f);
    EXPECT_NEAR (phaser.rateTarget, 0.1985f, 1.0e-5f);
    EXPECT_NEAR (phaser.feedbackTarget, 0.5f, 1.0e-5f);
}

TEST (EffectSceneProcessor, FiniteAndAllocationFreeAt96kWithExtremeScenes)
{
    Script script;
    for (int k = 0; k < 8; ++k)
        script.noteOn (50 * k, 36 + 7 * k, 1.0f);
    script.param (0, ids::space, 1.0f).param (0, ids::effect, 1.0f).controller (0, 1, 127);
    script.param (20000, ids::effect, 0.0f).param (30000, ids::legacy, 1.0f).param (40000, ids::effect, 1.0f);
    script.param (50000, ids::reverbmute, 1.0f).param (60000, ids::legacy, 0.0f).param (70000, ids::effect, 0.5f);
    script.controller (80000, 1, 0).param (90000, ids::reverbmute, 0.0f).param (100000, ids::effect, 0.79f);
    script.param (110000, ids::legacy, 1.0f).param (120000, ids::legacy, 0.0f);

    for (int block : {512, 8192})
    {
        RenderOptions options;
        options.sampleRate = 96000.0;
        options.blockSize = block;
        options.preparedBlockSize = block;
        options.warmUpBlocks = 1;
        SCOPED_TRACE (testing::Message() << "block " << block);
        const auto out = renderFresh (script, 140000, options);
        expectRealTimeSafe (out, 0.22f); // reaches 0.155
        EXPECT_GT (rms (out.left()), 1.0e-3);
    }
}
