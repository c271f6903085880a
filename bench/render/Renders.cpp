/*
 * Builds lists of reproducible render cases and plays any one of them through a fresh processor
 * into a stereo buffer. The case builders only describe each render as data: rate, parameter
 * settings, program, length, release time, automation and wheel moves. fingerprintCases joins them
 * in program, reference, scene order. render loads the program and applies the case's settings and
 * then the extra ones. It seeds every voice and the thread's variation generator and prepares the
 * processor offline. It then walks the length block by block, placing each block's MIDI and
 * automation at their sample offsets before processing that block.
 */
#include "Renders.h"

#include "PluginProcessor.h"
#include "dsp/EffectSceneTables.h"
#include "dsp/ThreadRandom.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvrender
{
namespace
{
// The block size the processor is prepared with and the largest block ever processed; busy cases
// run shorter blocks inside it.
constexpr int kBlock = 512;
// Eight notes held by the default reference cases and struck late in the late-entry case.
constexpr int kChord[] = {48, 52, 55, 59, 62, 64, 67, 71};
constexpr float kChordVelocity = 0.8f;

// Busy cases process 100-sample blocks, so note-ons and note-offs land in many more separate
// blocks.
constexpr int kBusyBlock = 100;
constexpr int kBusyNotes = 30;
constexpr double kBusyStep = 0.1;   // seconds between note-ons
// Note j starts at 0.1·j s and stops 1.2 s later. In a 4 s render the last two notes' offs fall at
// 4.0 s and 4.1 s, at or past the end, so those notes are still held when it stops.
constexpr double kBusyLength = 1.2; // seconds each note is held: twelve at once, so voices are taken over

// Factory programs: the chord is held long enough for the slowest attack (2 s) to settle, and each
// render runs on until its tail lies below the fingerprint's floor, with room for a third more.
constexpr int kProgramChord[] = {48, 55, 60, 64, 67};
// Each program case's five notes all start at sample 0 with this velocity.
constexpr float kProgramVelocity = 0.8f;
// Every program case sends its note-offs at 3 s, whatever its total length.
constexpr double kProgramHold = 3.0;
// A factory program's render length in seconds; its position in kPrograms is the program number
// passed to setCurrentProgram.
struct ProgramLength
{
    const char* name;
    double seconds;
};
constexpr ProgramLength kPrograms[] = {
    {"monolith", 12.0},      {"velvet-section", 8.0}, {"cathedral-choir", 20.0}, {"tape-memory", 8.0},
    {"brass-monument", 9.0}, {"orbit", 36.0},         {"phase-ritual", 10.0},    {"event-horizon", 18.0},
    {"glass-harp", 16.0},    {"night-drive", 6.0},
};

// Scene walks: each row is held long enough for the 80 ms "Effect" smoothing to come within 1 % of
// it, and for three of its four 100 ms windows to be heard mostly on it.
constexpr double kSceneHold = 0.4; // s
// The top of the 0..127 controller range, sent on controller 1 once the scene walk turns back
// down.
constexpr int kWheelUp = 127;

// Seeds the thread's variation generator before every render, so two renders of one case draw the
// same values.
constexpr juce::int64 kVariationSeed = 2024;
// Voice k's stop phases are seeded with 77 + k, so voices differ from one another but repeat from
// run to run.
constexpr juce::int64 kStopPhaseSeed = 77;

// Converts a plain value into the parameter's 0..1 range and sets it. An id the tree does not hold
// is skipped without an error.
void apply (OrvanthAudioProcessor& processor, const std::string& id, float plain)
{
    if (auto* p = processor.apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
}
} // namespace

// Each case keeps Case's defaults unless set here: 4 s long with note-offs at 2.5 s.
std::vector<Case> referenceCases()
{
    auto at = [] (const char* name, double rate, Settings settings = {})
    {
        Case c;
        c.name = name;
        c.sampleRate = rate;
        c.settings = std::move (settings);
        return c;
    };
    std::vector<Case> cases{
        at ("defaults-44k", 44100.0),
        at ("defaults-48k", 48000.0),
        at ("defaults-96k", 96000.0),
        at ("eco-44k", 44100.0, {{"eco", 1.0f}}),
        at ("eco-48k", 48000.0, {{"eco", 1.0f}}),
        at ("eco-96k", 96000.0, {{"eco", 1.0f}}),
        at ("alcove-48k", 48000.0, {{"room", 0.0f}}),
        at ("cloud-48k", 48000.0, {{"room", 1.0f}}),
        at ("void-48k", 48000.0, {{"room", 2.0f}}),
        at ("void-96k", 96000.0, {{"room", 2.0f}}),
        at ("legacy-48k", 48000.0, {{"legacy", 1.0f}}),
        at ("legacy-96k", 96000.0, {{"legacy", 1.0f}}),
        at ("halo-48k", 48000.0, {{"synmode", 1.0f}}),
        at ("couple-48k", 48000.0, {{"synmode", 2.0f}}),
        at ("halo-eco-96k", 96000.0, {{"synmode", 1.0f}, {"eco", 1.0f}}),
        at ("late-entry-44k", 44100.0, {{"effect", 0.35f}, {"room", 1.0f}}),
        at ("busy-48k", 48000.0),
    };
    // Indices 15 and 16 are late-entry-44k and busy-48k in the list above. Inserting or reordering
    // entries before them moves these flags onto other cases.
    cases[15].lateEntry = true;
    cases[16].busy = true;
    return cases;
}

// Names take the form "program-7-event-horizon". Program numbers run 0..9 in kPrograms order, and
// every case releases at kProgramHold.
std::vector<Case> programCases()
{
    std::vector<Case> cases;
    int index = 0;
    for (const auto& p : kPrograms)
    {
        Case c;
        c.name = std::string ("program-") + std::to_string (index) + "-" + p.name;
        c.program = index++;
        c.seconds = p.seconds;
        c.releaseAt = kProgramHold;
        cases.push_back (c);
    }
    return cases;
}

std::vector<Case> sceneCases()
{
    constexpr int rows = orvanth::kNumSceneRows;
    // Spreads rows evenly over 0..1. With 12 rows, row 3 gives 3/11 ≈ 0.273 and the last row gives
    // 1.
    auto effectAt = [] (int row) { return (float) row / (float) (rows - 1); };
    std::vector<Case> cases;
    for (const bool legacy : {false, true})
    {
        Case c;
        c.name = legacy ? "scenes-legacy-48k" : "scenes-modern-48k";
        c.settings = {{"effect", effectAt (0)}, {"legacy", legacy ? 1.0f : 0.0f}};
        // Up through the rows with the wheel at rest, then down again with it fully up from the
        // top row on, so every row's offsets are heard as well as its amounts.
        for (int row = 1; row < rows; ++row)
            c.automation.push_back ({kSceneHold * row, "effect", effectAt (row)});
        // With 12 rows the walk reaches row 11 at 4.4 s. The wheel goes up at 4.8 s, row 10
        // follows at 5.2 s and row 0 at 9.2 s, and the render ends at 9.6 s.
        c.wheel.push_back ({kSceneHold * rows, kWheelUp});
        for (int row = rows - 2; row >= 0; --row)
            c.automation.push_back ({kSceneHold * (2 * rows - 1 - row), "effect", effectAt (row)});
        c.seconds = kSceneHold * 2 * rows;
        // Note-offs at sample total fall outside every block, so the chord is never released.
        c.releaseAt = c.seconds; // held to the end
        cases.push_back (c);
    }
    return cases;
}

std::vector<Case> fingerprintCases()
{
    auto cases = programCases();
    for (auto& c : referenceCases())
        cases.push_back (std::move (c));
    for (auto& c : sceneCases())
        cases.push_back (std::move (c));
    return cases;
}

Stereo render (const Case& c, const Settings& extra)
{
    auto processor = std::make_unique<OrvanthAudioProcessor>();
    // The program is loaded first, so case settings and extra settings override its values.
    if (c.program >= 0)
        processor->setCurrentProgram (c.program);
    for (const auto& [id, plain] : c.settings)
        apply (*processor, id, plain);
    // Extra settings come after the case's own, so they win when both name the same id.
    for (const auto& [id, plain] : extra)
        apply (*processor, id, plain);

    // The voices own their generators for the stop oscillators' start phases.
    for (int k = 0; k < OrvanthAudioProcessor::kNumVoices; ++k)
        const_cast<orvanth::OrvanthVoice*> (processor->getVoice (k))->seedStopPhases (kStopPhaseSeed + k);

    orvanth::seedThreadRandom (kVariationSeed);
    // Offline rendering means a requested room is built on this thread at the block that asks for
    // it, so the output does not depend on timing.
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (c.sampleRate, kBlock);
    // Busy cases are also prepared for 512-sample blocks and then process 100-sample ones, which
    // stays within the prepared maximum.
    processor->prepareToPlay (c.sampleRate, kBlock);

    // Example: 4 s at 44100 Hz gives 176400 samples, and a 2.5 s release gives sample 110250.
    const int total = (int) std::lround (c.seconds * c.sampleRate);
    const int releaseAt = (int) std::lround (c.releaseAt * c.sampleRate);
    const int lateAt = (int) std::lround (1.0 * c.sampleRate);
    Stereo out;
    out.sampleRate = c.sampleRate;
    out.left.resize ((size_t) total);
    out.right.resize ((size_t) total);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    const int block = c.busy ? kBusyBlock : kBlock;

    // The last block is shorter. At 176400 samples, 344 full blocks cover 176128, leaving 272.
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        midi.clear();
        // Every scheduled event is re-evaluated for every block. Only those whose sample falls in
        // [start, start + n) are added, at their offset within the block. Events at or past total
        // are never sent.
        auto at = [&] (int sample, const juce::MidiMessage& m)
        {
            if (sample >= start && sample < start + n)
                midi.addEvent (m, sample - start);
        };
        if (c.busy)
        {
            for (int j = 0; j < kBusyNotes; ++j)
            {
                // Note numbers run from 40 to 75. Since 7 and 36 share no factor, all 30 notes are
                // distinct: j = 0, 1, 5, 6 give 40, 47, 75, 46.
                const int note = 40 + (j * 7) % 36;
                const double on = kBusyStep * j;
                at ((int) std::lround (on * c.sampleRate),
                    juce::MidiMessage::noteOn (1, note, 0.5f + 0.015f * (float) j));
                at ((int) std::lround ((on + kBusyLength) * c.sampleRate), juce::MidiMessage::noteOff (1, note));
            }
        }
        else if (c.lateEntry)
        {
            // At 44100 Hz and a 2.5 s release, note 60 starts at sample 44137 and stops at 101250.
            // The chord starts at 106250 and is released at 110250.
            at (lateAt + 37, juce::MidiMessage::noteOn (1, 60, 0.7f));
            at (releaseAt - 9000, juce::MidiMessage::noteOff (1, 60));
            for (int note : kChord)
                at (releaseAt - 4000, juce::MidiMessage::noteOn (1, note, 0.6f));
            for (int note : kChord)
                at (releaseAt, juce::MidiMessage::noteOff (1, note));
        }
        else if (c.program >= 0)
        {
            for (int note : kProgramChord)
            {
                at (0, juce::MidiMessage::noteOn (1, note, kProgramVelocity));
                at (releaseAt, juce::MidiMessage::noteOff (1, note));
            }
        }
        else
        {
            for (int note : kChord)
            {
                at (0, juce::MidiMessage::noteOn (1, note, kChordVelocity));
                at (releaseAt, juce::MidiMessage::noteOff (1, note));
            }
        }
        for (const auto& w : c.wheel)
            at ((int) std::lround (w.at * c.sampleRate), juce::MidiMessage::controllerEvent (1, 1, w.value));
        for (const auto& s : c.automation)
        {
            // Settings take effect at the start of the block holding their moment. At 48000 Hz,
            // 0.4 s is sample 19200, inside the block starting at 18944, so the change is heard
            // 256 samples early.
            const int sample = (int) std::lround (s.at * c.sampleRate);
            if (sample >= start && sample < start + n)
                apply (*processor, s.id, s.plain);
        }

        // n never exceeds the allocated 512, so resizing keeps the existing storage. The buffer is
        // cleared because the processor receives silent input and writes its output in place.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        processor->processBlock (buffer, midi);

        std::copy_n (buffer.getReadPointer (0), n, out.left.begin() + start);
        std::copy_n (buffer.getReadPointer (1), n, out.right.begin() + start);
    }
    return out;
}
} // namespace orvrender
