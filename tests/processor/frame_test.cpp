/*
 * Checks how the processor meets the host. It covers the bus layouts it accepts, its default
 * answers, and the mod wheel it smooths from controller 1. It also checks how host buffers of
 * zero, one or three channels map onto its stereo output, floating-point mode and allocation
 * during rendering, the pan law of the eight voices, and blocks that arrive before preparation.
 * Most cases render through the fixture's `Script` and `RenderOptions`; the rest drive
 * `processBlock` directly with hand-built MIDI buffers.
 */
#include "ProcessorFixture.h"
#include "strings/DryRig.h"

using namespace orvtest;

namespace
{
// Builds one output bus, plus an input bus only when `in` is not disabled; a default-constructed
// channel set has no channels, so `{}` means no input bus.
juce::AudioProcessor::BusesLayout outputLayout (const juce::AudioChannelSet& out, const juce::AudioChannelSet& in = {})
{
    juce::AudioProcessor::BusesLayout layout;
    if (!in.isDisabled())
        layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST (ProcessorFrame, BusLayoutsAcceptMonoAndStereoOnly)
{
    OrvanthAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set out;
        Set in;
        bool accepted;
    };
    // Mono or stereo output is accepted with a mono, stereo or absent input; LCR, quad, 5.1 or a
    // disabled output is refused.
    const Case cases[] = {
        {Set::mono(), {}, true},
        {Set::stereo(), {}, true},
        {Set::stereo(), Set::mono(), true},
        {Set::mono(), Set::stereo(), true},
        {Set::createLCR(), {}, false},
        {Set::quadraphonic(), {}, false},
        {Set::create5point1(), {}, false},
        {Set::disabled(), {}, false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (outputLayout (c.out, c.in)), c.accepted) << c.out.getDescription();

    // A layout with no buses at all is refused as well.
    EXPECT_FALSE (processor.isBusesLayoutSupported ({}));
}

TEST (ProcessorFrame, DefaultsAnswerTheHost)
{
    OrvanthAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Orvanth");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_GT (processor.getTailLengthSeconds(), 0.0); // the voices' release at least
    // The default layout has no input bus and one stereo output bus.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (ProcessorFrame, ModWheelFollowsController1OnAnyChannelLastWins)
{
    const double sr = 48000.0;
    constexpr int block = 480;

    OrvanthAudioProcessor processor;
    processor.prepareToPlay (sr, block);
    juce::AudioBuffer<float> buffer (2, block);

    // Resizes without keeping the content and with reallocation avoided, so the zero-sample block
    // below reuses the buffer's storage.
    auto run = [&] (juce::MidiBuffer midi, int n = 480)
    {
        buffer.setSize (2, n, false, false, true);
        processor.processBlock (buffer, midi);
    };

    // Controller 1 on channel 16 with value 127, preceded in the same block by another
    // value: only the last counts. Other controllers do nothing.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 1, 20), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (16, 1, 127), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (16, 2, 0), 20);
    midi.addEvent (juce::MidiMessage::controllerEvent (16, 64, 0), 30);
    run (midi);

    // The wheel starts gliding in the block that moved it: a tenth of 120 ms covers a little
    // under a tenth of the way.
    EXPECT_GT (processor.getModWheelSmoothed(), 0.06);
    // One block is 480 samples at 48 kHz, i.e. 10 ms, so a 120 ms glide covers 1 - exp(-10/120),
    // about 0.080, of the way from 0 to 1.
    EXPECT_LT (processor.getModWheelSmoothed(), 0.1);

    // Without further messages it keeps gliding: 63 % of the way in 120 ms.
    for (int i = 1; i < 12; ++i)
        run ({});
    // Twelve blocks make 120 ms, one time constant: 1 - exp(-1) is about 0.632.
    EXPECT_NEAR (processor.getModWheelSmoothed(), 1.0 - std::exp (-1.0), 1.0e-4);

    // Each voice carries the same smoothed wheel value as the processor.
    for (int k = 0; k < OrvanthAudioProcessor::kNumVoices; ++k)
        EXPECT_FLOAT_EQ (processor.getVoice (k)->modWheel, processor.getModWheelSmoothed());

    // A block of no samples leaves the smoothed value where it was.
    const float before = processor.getModWheelSmoothed();
    run ({}, 0);
    EXPECT_EQ (processor.getModWheelSmoothed(), before);
}

TEST (ProcessorFrame, HostChannelLayouts)
{
    Script script;
    script.noteOn (0, 57, 0.9f).noteOn (0, 64, 0.7f).noteOn (0, 69, 0.8f);
    // Each case renders the same chord from a fresh processor, so only the host channel count
    // differs between them.
    const int n = 24000;

    RenderOptions stereo;
    const auto two = renderFresh (script, n, stereo);

    RenderOptions mono;
    mono.hostChannels = 1;
    const auto one = renderFresh (script, n, mono);

    RenderOptions three;
    three.hostChannels = 3;
    const auto tri = renderFresh (script, n, three);

    ASSERT_GT (rms (two.left()), 1.0e-3);
    // The voices are panned apart, so the mono fold-down below is more than either side.
    Signal sideDifference (two.left().size());
    for (std::size_t i = 0; i < sideDifference.size(); ++i)
        sideDifference[i] = two.left()[i] - two.right()[i];
    // A nonzero side signal ensures the mono check below can fail, since left and right differ.
    ASSERT_GT (rms (sideDifference), 1.0e-3);
    for (int i = 0; i < n; ++i)
    {
        // A one-channel host gets the average of the stereo pair.
        ASSERT_FLOAT_EQ (one.channels[0][(size_t) i], 0.5f * (two.left()[(size_t) i] + two.right()[(size_t) i]));
        // With three channels the first two equal the stereo render exactly and the extra channel
        // is zeroed.
        ASSERT_EQ (tri.channels[0][(size_t) i], two.left()[(size_t) i]);
        ASSERT_EQ (tri.channels[1][(size_t) i], two.right()[(size_t) i]);
        ASSERT_EQ (tri.channels[2][(size_t) i], 0.0f);
    }
}

TEST (ProcessorFrame, ZeroChannelHostBufferRunsTheBlockAndWritesNothing)
{
    // A host block with no channels still plays its MIDI and advances every stage: what follows
    // sounds exactly as after the same block given two channels.
    auto renderAfter = [] (int firstBlockChannels)
    {
        OrvanthAudioProcessor processor;
        // Seeded before each run so both runs draw the same random values.
        orvanth::seedThreadRandom (3);
        processor.setRateAndBufferSizeDetails (44100.0, 256);
        processor.prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> first (firstBlockChannels, 256);
        first.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
        // The first block has `firstBlockChannels` channels, zero in one run and two in the other.
        processor.processBlock (first, midi);
        // The note starts even when the block has no channels to write.
        EXPECT_TRUE (processor.getVoice (0)->isVoiceActive());

        std::vector<float> after;
        juce::AudioBuffer<float> buffer (2, 256);
        midi.clear();
        for (int b = 0; b < 40; ++b)
        {
            processor.processBlock (buffer, midi);
            after.insert (after.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
            after.insert (after.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 256);
        }
        return after;
    };
    const auto afterNone = renderAfter (0);
    const auto afterStereo = renderAfter (2);
    ASSERT_GT (peak (afterStereo), 1.0e-3);
    // Exact equality of every sample of both channels over 40 blocks.
    EXPECT_TRUE (afterNone == afterStereo);
}

TEST (ProcessorFrame, FloatingPointModeRestoredAndNoAllocationAfterWarmUp)
{
    Script script;
    for (int k = 0; k < 8; ++k)
        script.noteOn (100 * k, 48 + 5 * k, 0.7f);
    // Pitch wheel, mod wheel and sustain pedal (controller 64 at 127) come after the staggered
    // notes; the closing 40/41 pair ends one note 100 samples after it starts.
    script.pitchWheel (3000, 12000).controller (4000, 1, 90).controller (5000, 64, 127);
    for (int k = 0; k < 8; ++k)
        script.noteOff (20000 + 10 * k, 48 + 5 * k);
    script.noteOn (30000, 40).noteOn (30000, 41).noteOff (30100, 40);

    for (int block : {32, 512})
    {
        RenderOptions options;
        options.blockSize = block;
        options.preparedBlockSize = block;
        const auto out = renderFresh (script, 48000, options);
        SCOPED_TRACE (testing::Message() << "block " << block);
        EXPECT_TRUE (out.denormalModeRestored);
        expectRealTimeSafe (out, 0.13f); // reaches 0.093
    }
}

namespace
{
/** Least-squares weights w with y ~ sum_k w_k x_k (normal equations, Gaussian elimination). */
std::vector<double> fitWeights (const std::vector<Signal>& x, const Signal& y)
{
    const size_t n = x.size();
    // Augmented matrix for the normal equations: row i holds the dot products of signal i with
    // every signal and, in the last column, with `y`.
    std::vector<std::vector<double>> a (n, std::vector<double> (n + 1, 0.0));
    for (size_t i = 0; i < n; ++i)
    {
        for (size_t j = 0; j < n; ++j)
            for (size_t t = 0; t < y.size(); ++t)
                a[i][j] += (double) x[i][t] * x[j][t];
        for (size_t t = 0; t < y.size(); ++t)
            a[i][n] += (double) x[i][t] * y[t];
    }
    // Gauss-Jordan elimination with partial pivoting: each column is cleared from every other row,
    // so the left part ends diagonal; it needs signals that are linearly independent over the
    // samples so that no pivot is zero.
    for (size_t c = 0; c < n; ++c)
    {
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::abs (a[r][c]) > std::abs (a[pivot][c]))
                pivot = r;
        std::swap (a[c], a[pivot]);
        for (size_t r = 0; r < n; ++r)
            if (r != c)
            {
                const double f = a[r][c] / a[c][c];
                for (size_t k = c; k <= n; ++k)
                    a[r][k] -= f * a[c][k];
            }
    }
    std::vector<double> w (n);
    for (size_t i = 0; i < n; ++i)
        w[i] = a[i][n] / a[i][i];
    return w;
}
} // namespace

TEST (ProcessorFrame, VoicesArePannedAlternatelyAroundTheCentre)
{
    // Eight held notes, one per voice; with "Orvanth" at 0 no string is excited, so
    // the dry mix is a fixed weighting of the eight voice buffers, recovered here.
    Script script;
    for (int k = 0; k < 8; ++k)
        script.noteOn (0, 48 + 5 * k, 0.8f);

    OrvanthAudioProcessor processor;
    // With this parameter at 0 the dry mix is a fixed weighting of the voice buffers.
    setParameter (processor, "orvanth", 0.0f);
    orvanth::seedThreadRandom (3);

    std::vector<Signal> voices (8);
    Signal left, right;
    RenderOptions options;
    // Collects the dry mix and channel 0 of each voice buffer block by block; it takes
    // `options.blockSize` samples per block.
    options.afterBlock = [&] (int)
    {
        const int n = options.blockSize;
        const auto& dry = processor.getDryMix();
        left.insert (left.end(), dry.getReadPointer (0), dry.getReadPointer (0) + n);
        right.insert (right.end(), dry.getReadPointer (1), dry.getReadPointer (1) + n);
        for (int k = 0; k < 8; ++k)
        {
            const auto* v = processor.getVoice (k)->voiceBuffer.getReadPointer (0);
            voices[(size_t) k].insert (voices[(size_t) k].end(), v, v + n);
        }
    };
    render (processor, script, 24000, options);

    const auto wl = fitWeights (voices, left);
    const auto wr = fitWeights (voices, right);
    // For a voice panned by gains gl and gr under a common gain g, the fit gives wl = g*gl and wr
    // = g*gr, so their ratio is gr/gl whatever g is.
    for (size_t k = 0; k < 8; ++k)
    {
        // The common channel gain cancels in the ratio; the law is constant power.
        EXPECT_NEAR (wr[k] / wl[k], (double) kPanRight[k] / kPanLeft[k], 1.0e-3) << "voice " << k;
        // Equal magnitude of the weight pair for every voice shows constant power across pan
        // positions.
        EXPECT_NEAR (std::hypot (wl[k], wr[k]), std::hypot (wl[0], wr[0]), 1.0e-3) << "voice " << k;
    }
}

TEST (ProcessorFrame, BlocksBeforePreparationAreSilentAndChangeNothing)
{
    OrvanthAudioProcessor processor;

    juce::AudioBuffer<float> buffer (2, 256);
    // Prefilled with 0.5 so that a block left untouched would not read as silent.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 10);

    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 256), 0.0f) << ch;
    // The controller in the unprepared block leaves the wheel at zero.
    EXPECT_EQ (processor.getModWheelSmoothed(), 0.0f);
    for (int k = 0; k < OrvanthAudioProcessor::kNumVoices; ++k)
        EXPECT_FALSE (processor.getVoice (k)->isVoiceActive()) << k;

    // Once prepared it plays as if that block had never come.
    const auto out = render (processor, Script().noteOn (0, 64), 4800);
    EXPECT_GT (rms (out.left()), 1.0e-4);
}
