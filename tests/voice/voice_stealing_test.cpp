#include "VoiceRig.h"
#include "../processor/ProcessorFixture.h"

#include <gtest/gtest.h>

using namespace orvtest;

TEST (VoiceStealing, HardStopFadesOverFourMillisecondsThenStartsThePendingNote)
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (sr);
        const int fade = (int) std::floor (0.004 * sr);

        // Reference: the old note carrying on untouched.
        VoiceRig plain (sr, 4096, 5);
        plain.start (60);
        plain.render (4096 * 2);
        // Rendered as one range of the fade's length, as the stolen voice renders it:
        // pitch and timbre modulation step once per rendered range.
        const auto reference = plain.render (fade);

        VoiceRig stolen (sr, 4096, 5);
        stolen.start (60);
        stolen.render (4096 * 2);
        stolen.voice.stopNote (0.0f, false);
        EXPECT_EQ (stolen.voice.fadeSamplesLeft(), fade);
        stolen.start (72, 0.8f);
        EXPECT_TRUE (stolen.voice.hasPending());
        EXPECT_EQ (stolen.voice.renderingNote(), 60);

        const auto out = stolen.render (4096);
        for (int i = 0; i < fade; ++i)
            ASSERT_NEAR (out[(size_t) i], reference[(size_t) i] * (float) (fade - i) / (float) fade, 1.0e-6f) << i;

        // The new note begins on the very next sample, from a fresh attack.
        EXPECT_EQ (stolen.voice.renderingNote(), 72);
        EXPECT_FALSE (stolen.voice.isFading());
        EXPECT_FALSE (stolen.voice.hasPending());
        EXPECT_LT (std::abs (out[(size_t) fade]), 0.01f);
        EXPECT_GT (peak (slice (out, (size_t) fade, 4096)), 0.01);
    }
}

TEST (VoiceStealing, SecondStealRestartsTheFadeAndReplacesThePendingNote)
{
    VoiceRig rig (48000.0, 64, 9);
    rig.start (60);
    rig.render (9600);
    rig.voice.stopNote (0.0f, false);
    rig.start (64);
    rig.render (64);
    EXPECT_EQ (rig.voice.fadeSamplesLeft(), 192 - 64);

    rig.voice.stopNote (0.0f, false);
    EXPECT_EQ (rig.voice.fadeSamplesLeft(), 192);
    EXPECT_FALSE (rig.voice.hasPending());
    rig.start (67);
    rig.render (192 + 64);
    EXPECT_EQ (rig.voice.renderingNote(), 67);
}

TEST (VoiceStealing, QuietOrLegacyNotesStopAtOnce)
{
    // A legacy note is cut at once.
    VoiceRig legacy (48000.0, 64);
    legacy.legacy = 1.0f;
    legacy.start (60);
    legacy.render (4800);
    legacy.voice.stopNote (0.0f, false);
    EXPECT_FALSE (legacy.voice.isFading());
    EXPECT_EQ (peak (legacy.render (64)), 0.0);

    // A modern note that has faded below 0.001 is cut at once.
    VoiceRig quiet (48000.0, 64);
    quiet.attack = 0.005f;
    quiet.release = 0.05f;
    quiet.start (60);
    quiet.render (4800);
    quiet.voice.stopNote (0.0f, true);
    while (quiet.voice.modernEnvelope().value > 0.001f)
        quiet.render (1);
    quiet.voice.stopNote (0.0f, false);
    EXPECT_FALSE (quiet.voice.isFading());
    EXPECT_TRUE (quiet.voice.modernEnvelope().isIdle());
}

TEST (VoiceStealing, FadeLastsOneSampleAtVeryLowRates)
{
    VoiceRig rig (400.0, 16);
    rig.start (40);
    rig.render (40);
    rig.voice.stopNote (0.0f, false);
    EXPECT_EQ (rig.voice.fadeSamplesLeft(), 1);
}

TEST (VoiceStealing, PendingNoteReleasedDuringTheFadeIsDroppedWithoutASound)
{
    // Eight held notes, a ninth that steals a voice and is released within 1 ms, before
    // the stolen note's fade ends: the old note fades out, the ninth never sounds and its
    // voice is free at once; then everything released: every voice must end idle.
    const double sr = 48000.0;
    Script script;
    for (int k = 0; k < 8; ++k)
        script.noteOn (0, 48 + k, 0.8f);
    script.noteOn (24000, 80, 0.8f).noteOff (24000 + 40, 80);
    for (int k = 0; k < 8; ++k)
        script.noteOff (36000, 48 + k);

    OrvanthAudioProcessor processor;
    setParameter (processor, "release", 0.2f);
    orvanth::seedThreadRandom (4);
    RenderOptions options;
    options.blockSize = 32;
    options.preparedBlockSize = 32;

    int stealer = -1;
    double fadePeak = 0.0, peakAfterFade = 0.0;
    bool activeAfterFade = false;
    options.afterBlock = [&] (int start)
    {
        if (start < 24000 || start >= 36000)
            return;
        for (int k = 0; k < 8 && stealer < 0; ++k)
            if (processor.getVoice (k)->isFading())
                stealer = k;
        if (stealer < 0)
            return;

        const auto* voice = processor.getVoice (stealer);
        const float blockPeak = voice->voiceBuffer.getMagnitude (0, 0, 32);
        if (voice->isFading() || start < 24000 + 192)
            fadePeak = std::max (fadePeak, (double) blockPeak);
        else
        {
            peakAfterFade = std::max (peakAfterFade, (double) blockPeak);
            activeAfterFade = activeAfterFade || voice->isVoiceActive();
        }
    };
    render (processor, script, 36000 + (int) (1.0 * sr), options);

    ASSERT_GE (stealer, 0);
    EXPECT_GT (fadePeak, 1.0e-3);   // the stolen note fades out, audibly
    EXPECT_EQ (peakAfterFade, 0.0); // the released pending note never sounds
    EXPECT_FALSE (activeAfterFade); // and leaves its voice free
    for (int k = 0; k < 8; ++k)
        EXPECT_FALSE (processor.getVoice (k)->isVoiceActive()) << "voice " << k;
}
