#include "ProcessorFixture.h"

using namespace orvtest;

namespace
{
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
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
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

    const double w = 1.0 - std::exp (-block / (0.12 * sr));
    EXPECT_NEAR (processor.getModWheelSmoothed(), w, 1.0e-5);

    // Without further messages it keeps gliding: 63 % of the way in 120 ms.
    for (int i = 1; i < 12; ++i)
        run ({});
    EXPECT_NEAR (processor.getModWheelSmoothed(), 1.0 - std::exp (-1.0), 1.0e-4);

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
    EXPECT_GT (rms (two.left()), 0.0);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_FLOAT_EQ (one.channels[0][(size_t) i], 0.5f * (two.left()[(size_t) i] + two.right()[(size_t) i]));
        ASSERT_EQ (tri.channels[0][(size_t) i], two.left()[(size_t) i]);
        ASSERT_EQ (tri.channels[1][(size_t) i], two.right()[(size_t) i]);
        ASSERT_EQ (tri.channels[2][(size_t) i], 0.0f);
    }
}

TEST (ProcessorFrame, ZeroChannelHostBufferIsHarmless)
{
    OrvanthAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> none (0, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    processor.processBlock (none, midi);
    SUCCEED();
}

TEST (ProcessorFrame, FloatingPointModeRestoredAndNoAllocationAfterWarmUp)
{
    Script script;
    for (int k = 0; k < 8; ++k)
        script.noteOn (100 * k, 48 + 5 * k, 0.7f);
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
        EXPECT_TRUE (out.denormalModeRestored);
        EXPECT_EQ (out.allocationsAfterWarmUp, 0u) << "block " << block;
        EXPECT_TRUE (allFinite (out.left()));
        EXPECT_TRUE (allFinite (out.right()));
    }
}

TEST (ProcessorFrame, VoicesArePannedAlternatelyAroundTheCentre)
{
    const float panLeft[] = {0.738119f, 0.674671f, 0.795625f, 0.605790f, 0.846724f, 0.532032f, 0.891007f, 0.453990f};
    const float panRight[] = {0.674671f, 0.738119f, 0.605790f, 0.795625f, 0.532032f, 0.846724f, 0.453990f, 0.891007f};

    // Eight notes within one octave (no note sits on another's harmonic); the
    // synthesiser hands the k-th note to voice k. With "Orvanth" at 0 no string
    // sounds, so the dry mix is the panned voices alone.
    const int notes[] = {60, 61, 62, 64, 65, 67, 69, 71};
    Script script;
    for (int note : notes)
        script.noteOn (0, note, 0.8f);

    const double sr = 48000.0;
    OrvanthAudioProcessor processor;
    setParameter (processor, "orvanth", 0.0f);
    // "Form" 0: a plain saw with no sub oscillator, whose fifth above (1.5 f) would
    // land on another voice's fundamental.
    setParameter (processor, "form", 0.0f);
    orvanth::seedThreadRandom (3);

    Signal left, right;
    RenderOptions options;
    options.afterBlock = [&] (int) {
        const auto& dry = processor.getDryMix();
        left.insert (left.end(), dry.getReadPointer (0), dry.getReadPointer (0) + options.blockSize);
        right.insert (right.end(), dry.getReadPointer (1), dry.getReadPointer (1) + options.blockSize);
    };
    render (processor, script, 3 * 48000, options);

    left = slice (left, 48000, 96000);
    right = slice (right, 48000, 96000);
    for (int k = 0; k < 8; ++k)
    {
        ASSERT_EQ (processor.getVoice (k)->getCurrentlyPlayingNote(), notes[k]);
        const double f = 440.0 * std::pow (2.0, (notes[k] - 69) / 12.0);
        const double ratio = goertzelAmplitude (right, f, sr) / goertzelAmplitude (left, f, sr);
        const double expected = panRight[k] / panLeft[k];
        EXPECT_NEAR (ratio, expected, 0.02 * expected) << "voice " << k;
    }
}
