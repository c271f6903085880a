#include "Parameters.h"
#include "ProcessorFixture.h"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

using namespace orvtest;
namespace ids = orvanth::ids;

// A held chord through a change of mode or scene: the largest one-sample step in the
// 300 ms after the change may stand at most 3 dB above the chord's own largest step. The
// chord's own material is what it plays in the 0.5 s before the change and, since a new
// setting may simply be brighter or louder, what it plays once that setting has settled
// (0.5 to 1 s after the change).

namespace
{
constexpr double kBoundDb = 3.0;
const int kChord[] = {48, 55, 60, 64};
constexpr float kVelocity = 100.0f / 127.0f;
constexpr double kSweepSeconds = 0.3;

using SetUp = std::function<void (OrvanthAudioProcessor&)>;

struct Change
{
    const char* name;
    double sampleRate;
    int blockSize;
    SetUp before; // before the chord
    SetUp change;
    /** For a jump of "Effect": the values it jumps between. The same chord turned slowly
        through the scenes between them (over 0.3 s) shows what those scenes themselves
        play on the way, and joins the chord's own material. */
    std::optional<std::pair<float, float>> effect = {};
};

SetUp params (std::vector<std::pair<const char*, float>> values)
{
    return [values] (OrvanthAudioProcessor& p)
    {
        for (const auto& [id, value] : values)
            setParameter (p, id, value);
    };
}

SetUp program (int index, bool noVerb)
{
    return [index, noVerb] (OrvanthAudioProcessor& p)
    {
        p.setCurrentProgram (index);
        setParameter (p, ids::reverbmute, noVerb ? 1.0f : 0.0f);
    };
}

/** Renders the chord and makes the change between the blocks around `at` (or, with a
    sweep, turns "Effect" from there on); returns the output and the first changed sample. */
std::pair<RenderResult, int> renderChange (const Change& c, unsigned seed, int at, int length, bool sweep)
{
    auto processor = std::make_unique<OrvanthAudioProcessor>();
    c.before (*processor);

    Script script;
    for (int note : kChord)
        script.noteOn (0, note, kVelocity);

    RenderOptions options;
    options.sampleRate = c.sampleRate;
    options.blockSize = options.preparedBlockSize = c.blockSize;
    const int first = (at + c.blockSize - 1) / c.blockSize * c.blockSize;
    options.afterBlock = [&] (int start)
    {
        // A timer tick of the message thread: room changes happen as in a live session.
        processor->getReverbEngine().serviceRequests();
        const int next = start + c.blockSize;
        if (sweep && next >= first)
        {
            const float t = (float) std::min (1.0, (next - first) / (kSweepSeconds * c.sampleRate));
            setParameter (*processor, ids::effect, c.effect->first + t * (c.effect->second - c.effect->first));
        }
        else if (next == first)
        {
            c.change (*processor);
        }
    };

    // Both sources of variation: the thread's (per note and preparation) and each voice's own
    // stop phases, so a case renders the same every time.
    orvanth::seedThreadRandom (seed);
    for (int k = 0; k < OrvanthAudioProcessor::kNumVoices; ++k)
        const_cast<orvanth::OrvanthVoice*> (processor->getVoice (k))->seedStopPhases (seed + (unsigned) k);
    return {render (*processor, script, length, options), first};
}

/** Worst step after the change over the chord's own largest step, in dB. */
double stepOverChordDb (const Change& c, unsigned seed, double changeSeconds)
{
    const double sr = c.sampleRate;
    const int length = samplesOf (changeSeconds + 1.0, sr);
    const auto [out, change] = renderChange (c, seed, samplesOf (changeSeconds, sr), length, false);
    EXPECT_TRUE (allFinite (out.left()) && allFinite (out.right()));

    const auto after = (std::size_t) (change + samplesOf (0.3, sr));
    double own = 0.0, worst = 0.0;
    for (const auto* ch : {&out.left(), &out.right()})
    {
        own = std::max (own, largestJump (*ch, (std::size_t) (change - samplesOf (0.5, sr)), (std::size_t) change));
        own = std::max (own, largestJump (*ch, (std::size_t) (change + samplesOf (0.5, sr)), (std::size_t) length));
        worst = std::max (worst, largestJump (*ch, (std::size_t) change, after));
    }

    if (c.effect)
    {
        const auto swept = renderChange (c, seed, samplesOf (changeSeconds, sr), length, true).first;
        for (const auto* ch : {&swept.left(), &swept.right()})
            own = std::max (own, largestJump (*ch, (std::size_t) change, after));
    }
    return toDb (worst / own);
}

/** changeSeconds: when the change comes; by 1 s the chord has passed its attack. */
void expectNoStep (const std::vector<Change>& cases, double changeSeconds = 1.0)
{
    for (const auto& c : cases)
        for (unsigned seed : {11u, 12u})
            EXPECT_LE (stepOverChordDb (c, seed, changeSeconds), kBoundDb) << c.name << ", seed " << seed;
}
} // namespace

TEST (SwitchClicks, LeavingHaloStepsNoMoreThanTheChordItself)
{
    // The halo's ringing strings leave, the voices' channel gain rises and the bus comes
    // back, by the mode parameter at several rates and block sizes and by a program.
    // "No Verb" keeps the room's own answer to a program's room settings out of it.
    const auto halo = params ({{ids::synmode, 1.0f}});
    const auto strings = params ({{ids::synmode, 0.0f}});
    expectNoStep ({
        {"Halo to Strings, 44.1 kHz in blocks of 32", 44100.0, 32, halo, strings},
        {"Halo to Strings, 48 kHz in blocks of 512", 48000.0, 512, halo, strings},
        {"Halo to Strings, 96 kHz in blocks of 4096", 96000.0, 4096, halo, strings},
        {"Halo to Couple", 48000.0, 512, halo, params ({{ids::synmode, 2.0f}})},
        {"Halo to Strings, \"No Verb\" on", 48000.0, 512, params ({{ids::synmode, 1.0f}, {ids::reverbmute, 1.0f}}),
         strings},
        {"\"Cathedral Choir\" to \"Glass Harp\"", 48000.0, 512, program (2, true), program (8, true)},
        {"\"Event Horizon\" to \"Glass Harp\"", 48000.0, 512, program (7, true), program (8, true)},
        {"\"Orbit\" to \"Night Drive\"", 48000.0, 512, program (5, true), program (9, true)},
    });
}

TEST (SwitchClicks, ProgramsWithTheirRoomsStepNoMoreThanTheChordItself)
{
    // With the reverb on, a program brings its own room, size and decay: "Glass Harp" rebuilds
    // the room behind a fade, and "Monolith" keeps "Abyss", whose rooms shrink while they ring.
    expectNoStep ({
        {"\"Cathedral Choir\" to \"Glass Harp\", reverb on", 48000.0, 512, program (2, false), program (8, false)},
        {"\"Orbit\" to \"Night Drive\", reverb on", 48000.0, 512, program (5, false), program (9, false)},
        {"\"Cathedral Choir\" to \"Monolith\", reverb on", 48000.0, 512, program (2, false), program (0, false)},
    });
}

TEST (SwitchClicks, EffectJumpsIntoTheTopScenesStepNoMoreThanTheChordItself)
{
    // While "Effect" travels, stages come and go with the scene rows and the modulated
    // delays change their depth. A dark timbre keeps the chord's own steps small, so a
    // stage that steps shows. The change comes at 1.5 s, where the tape's 0.5 Hz wow holds
    // its delay at the shortest: a depth that stepped as the amount rose would jump the
    // read position forward.
    const auto jump = [] (const char* name, double sr, int block, float from, float to) -> Change
    {
        return {name,
                sr,
                block,
                params ({{ids::effect, from}, {ids::form, 1.0f}, {ids::reverbmute, 1.0f}}),
                params ({{ids::effect, to}}),
                std::pair{from, to}};
    };
    expectNoStep (
        {
            jump ("0.45 to 0.91", 48000.0, 512, 0.45f, 0.91f),
            jump ("0.36 to 0.91", 48000.0, 512, 0.36f, 0.91f),
            jump ("0.55 to 0.91", 48000.0, 512, 0.55f, 0.91f),
            jump ("0 to 0.91", 48000.0, 512, 0.0f, 0.91f),
            jump ("0.18 to 0.91", 48000.0, 512, 0.18f, 0.91f),
            jump ("0.45 to 1", 48000.0, 512, 0.45f, 1.0f),
            jump ("0.45 to 0.91, 96 kHz in blocks of 4096", 96000.0, 4096, 0.45f, 0.91f),
            jump ("0.64 to 0.91, 44.1 kHz in blocks of 32", 44100.0, 32, 0.64f, 0.91f),
            {"\"Phase Ritual\" to \"Event Horizon\"", 48000.0, 512, program (6, true), program (7, true)},
            {"\"Phase Ritual\" to \"Event Horizon\", reverb on", 48000.0, 512, program (6, false), program (7, false)},
            {"\"Glass Harp\" to \"Event Horizon\"", 48000.0, 512, program (8, true), program (7, true)},
            {"\"Tape Memory\" to \"Cathedral Choir\"", 48000.0, 512, program (3, true), program (2, true)},
        },
        1.5);
}
