/*
 * Drives the processor for tens of seconds with seeded random MIDI, block sizes and parameter
 * automation, then releases everything and renders a silent tail. One lambda renders each block:
 * it counts heap allocations inside processBlock, tracks the peaks of the output and of the
 * finishing stage's input, and clears the MIDI buffer for the next block. The run must stay
 * finite, stay under each case's bound into the finishing stage, allocate nothing after warm-up,
 * and fall below -120 dBFS in the tail's last second. Every random choice comes from seeded
 * generators, so a failing case repeats.
 */
#include "../processor/ProcessorFixture.h"
#include "support/AllocationCounter.h"

#include <random>

using namespace orvtest;

namespace
{
struct SoakCase
{
    double sampleRate;
    unsigned seed;
    // Where the signal enters the finishing stage, whose clip would hide a runaway: 1.4 times
    // the level this seeded run reaches, so twice the level fails.
    float finishingInputBound;
    double randomSeconds = 40.0; // shorter at the highest rates, to keep the run time modest
};

class Soak : public ::testing::TestWithParam<SoakCase>
{
};

// The block size given to prepareToPlay; random blocks run up to four times this.
constexpr int kPreparedBlock = 1024;
constexpr int kMaxBlock = 4096;         // four times the prepared size
constexpr double kTailSeconds = 14.0;   // longest release (6 s) ends after 1.81 x 6 s
constexpr double kSilence = 1.0e-6;     // -120 dBFS
} // namespace

TEST_P (Soak, RandomMidiAndAutomationStayFiniteBoundedAndAllocationFree)
{
    const auto param = GetParam();
    std::mt19937 rng (param.seed);
    auto uniform = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    auto chance = [&] (double p) { return std::uniform_real_distribution<double> (0.0, 1.0) (rng) < p; };

    OrvanthAudioProcessor processor;
    orvanth::seedThreadRandom (param.seed);
    // The voices' own generators for the octave stops' start phases: seeded too, so a run repeats.
    for (int k = 0; k < OrvanthAudioProcessor::kNumVoices; ++k)
        const_cast<orvanth::OrvanthVoice*> (processor.getVoice (k))->seedStopPhases (param.seed + (unsigned) k);
    processor.setRateAndBufferSizeDetails (param.sampleRate, kPreparedBlock);
    processor.prepareToPlay (param.sampleRate, kPreparedBlock);

    auto& params = processor.getParameters();
    // Allocated once at the largest block size; setSize below is told to avoid reallocating, so
    // shrinking it for smaller blocks adds no allocations.
    juce::AudioBuffer<float> buffer (2, kMaxBlock);
    juce::MidiBuffer midi;
    // MIDI storage is reserved once, up front, so adding events need not grow it.
    midi.ensureSize (4096);

    std::size_t allocations = 0;
    float largest = 0.0f;
    float largestIntoFinishing = 0.0f; // the finishing stage's clip would hide a runaway
    bool finite = true;
    int blocksRendered = 0;

    // count is false for the first eight blocks, so allocations made during warm-up are not held
    // against the processor.
    auto runBlock = [&] (int n, bool count) {
        buffer.setSize (2, n, false, false, true);
        {
            AllocationScope scope;
            processor.processBlock (buffer, midi);
            if (count)
                allocations += scope.count();
        }
        largestIntoFinishing = std::max (largestIntoFinishing, processor.getFinishingInputPeak());
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* data = buffer.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                finite = finite && std::isfinite (data[i]);
                largest = std::max (largest, std::abs (data[i]));
            }
        }
        midi.clear();
        ++blocksRendered;
    };

    // At 44100 Hz and 40 s this is 1764000 samples; the last block may overshoot it.
    const auto randomSamples = (long) (param.randomSeconds * param.sampleRate);
    for (long done = 0; done < randomSamples;)
    {
        // One block in ten is 1 to 8 samples long; the rest go up to 4096, past the prepared size.
        const int n = chance (0.1) ? uniform (1, 8) : uniform (1, kMaxBlock);

        for (int e = uniform (0, 6); e > 0; --e)
        {
            const int at = uniform (0, n - 1);
            const int channel = uniform (1, 16);
            // Ten outcomes: note-on takes three and note-off two, then pitch wheel, mod wheel,
            // sustain or sostenuto pedal, and all-notes-off or program change; the last outcome
            // adds nothing.
            switch (uniform (0, 9))
            {
                case 0: case 1: case 2:
                    midi.addEvent (juce::MidiMessage::noteOn (channel, uniform (0, 127), (juce::uint8) uniform (1, 127)), at);
                    break;
                case 3: case 4:
                    midi.addEvent (juce::MidiMessage::noteOff (channel, uniform (0, 127)), at);
                    break;
                case 5:
                    midi.addEvent (juce::MidiMessage::pitchWheel (channel, uniform (0, 16383)), at);
                    break;
                case 6:
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, uniform (0, 127)), at);
                    break;
                case 7:
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, chance (0.5) ? 64 : 66, chance (0.5) ? 127 : 0), at);
                    break;
                case 8:
                    midi.addEvent (chance (0.5) ? juce::MidiMessage::allNotesOff (channel)
                                                : juce::MidiMessage::programChange (channel, uniform (0, 127)), at);
                    break;
                default:
                    break;
            }
        }

        // Automation between blocks, every parameter including the choices and toggles.
        if (chance (0.3))
            for (int k = uniform (1, 3); k > 0; --k)
                params[uniform (0, params.size() - 1)]->setValueNotifyingHost ((float) uniform (0, 1000) / 1000.0f);
        if (chance (0.01))
            processor.setCurrentProgram (uniform (-2, 12));

        runBlock (n, blocksRendered >= 8);
        done += n;
    }

    // Everything off, no reverb: the output must fall silent.
    for (int ch = 1; ch <= 16; ++ch)
    {
        // Releases the sustain and sostenuto pedals on every channel before all-notes-off.
        midi.addEvent (juce::MidiMessage::controllerEvent (ch, 64, 0), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (ch, 66, 0), 0);
        // The wheel adds reverb on top of "Space": bring it back too.
        midi.addEvent (juce::MidiMessage::controllerEvent (ch, 1, 0), 0);
        midi.addEvent (juce::MidiMessage::allNotesOff (ch), 0);
    }
    setParameter (processor, "space", 0.0f);

    const auto tailSamples = (long) (kTailSeconds * param.sampleRate);
    const auto lastSecond = (long) param.sampleRate;
    float tailPeak = 0.0f;
    // Fourteen seconds in prepared-size blocks: at 48000 Hz, 672000 samples take 657 blocks.
    for (long done = 0; done < tailSamples; done += kPreparedBlock)
    {
        // largest is cleared so that runBlock measures this block alone, then restored to keep the
        // overall peak.
        const float before = largest;
        largest = 0.0f;
        runBlock (kPreparedBlock, true);
        // Only blocks that start within the last second count toward the tail peak.
        if (done >= tailSamples - lastSecond)
            tailPeak = std::max (tailPeak, largest);
        largest = std::max (before, largest);
    }

    EXPECT_TRUE (finite);
    EXPECT_LT (largestIntoFinishing, param.finishingInputBound);
    EXPECT_EQ (allocations, 0u);
    EXPECT_LT (tailPeak, kSilence);
}

// Each bound is about 1.4 times the listed level: 3.99 at 44100 Hz gives 5.6, and 0.65 at 8000 Hz
// gives 0.91. The two highest rates shorten the random phase to 10 s and 5 s, and the test names
// read sr followed by the rate.
INSTANTIATE_TEST_SUITE_P (Rates, Soak,
                          // Levels reached into the finishing stage: 0.65, 1.01, 2.81, 3.99, 1.00, 4.75, 2.97, 4.63.
                          ::testing::Values (SoakCase{8000.0, 44, 0.91f}, SoakCase{11025.0, 55, 1.42f},
                                             SoakCase{22050.0, 66, 3.94f}, SoakCase{44100.0, 11, 5.6f},
                                             SoakCase{48000.0, 22, 1.4f}, SoakCase{96000.0, 33, 6.7f},
                                             SoakCase{192000.0, 77, 4.2f, 10.0}, SoakCase{384000.0, 88, 6.5f, 5.0}),
                          [] (const auto& test) { return "sr" + std::to_string ((int) test.param.sampleRate); });
