/*
 * Checks the voice under extreme settings. Every timbre row, eco and legacy combination, lowest
 * and highest note, mod wheel and bend extreme, at three rates, must stay finite and under kBound.
 * The highest note, bent up and played on its top stop, is also checked at low sample rates, where
 * its phase steps more than a cycle per sub-sample. Finally, rendering through parameter changes,
 * steals and a release must allocate nothing and end with the voice idle.
 */
#include "VoiceRig.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace orvtest;

namespace
{
// The loudest combination below peaks at 0.135; 1.4 times that fails a voice twice as loud.
constexpr double kBound = 0.19;
} // namespace

TEST (VoiceRobustness, EveryCombinationStaysFiniteAndBounded)
{
    double loudest = 0.0;
    for (double sr : {44100.0, 48000.0, 96000.0})
        for (int row = 0; row < 8; ++row)
            for (int flags = 0; flags < 4; ++flags)
                for (int note : {0, 127})
                    for (float wheel : {0.0f, 1.0f})
                        for (int bendWheel : {0, 16383})
                        {
                            // Bit 0 of flags selects eco and bit 1 selects legacy, so 0..3 covers
                            // all four combinations.
                            const bool eco = (flags & 1) != 0, legacy = (flags & 2) != 0;
                            // The third argument seeds each row and flag pair differently, from
                            // row*8 + flags.
                            VoiceRig rig (sr, 512, row * 8 + flags);
                            // This maps rows 0..7 evenly onto form values from 0 to 1.
                            rig.form = (float) row / 7.0f;
                            rig.eco = eco ? 1.0f : 0.0f;
                            rig.legacy = legacy ? 1.0f : 0.0f;
                            rig.stop16 = 1.0f;
                            rig.stop4 = 1.0f;
                            rig.bendrange = 5.0f; // 12 semitones
                            rig.attack = 0.001f;
                            rig.voice.modWheel = wheel;
                            rig.voice.jiDetuneTarget = 40.0f;
                            rig.start (note, 1.0f, bendWheel);
                            const auto out = rig.render (4096);
                            const bool finite = allFinite (out);
                            const double p = peak (out);
                            loudest = std::max (loudest, p);
                            ASSERT_TRUE (finite && p < kBound)
                                << sr << " Hz, row " << row << ", eco " << eco << ", legacy " << legacy << ", note "
                                << note << ", wheel " << wheel << ", bend " << bendWheel << ": peak " << p;
                        }
    // The loudest peak must also reach 70 % of 0.135. This way a voice that came out far too
    // quiet, or silent, fails as well.
    EXPECT_GT (loudest, 0.7 * 0.135);
}

TEST (VoiceRobustness, TopStopOfTheHighestNoteWrapsAtLowRates)
{
    // Note 127 bent up an octave, its 4' stop at 50 kHz: at 2x oversampling of an 8 kHz
    // rate its phase moves more than a whole cycle per sub-sample.
    for (double sr : {8000.0, 11025.0, 16000.0})
        for (bool legacy : {false, true})
        {
            SCOPED_TRACE (testing::Message() << sr << " Hz, " << (legacy ? "legacy" : "eco"));
            VoiceRig rig (sr, 256);
            rig.eco = legacy ? 0.0f : 1.0f;
            rig.legacy = legacy ? 1.0f : 0.0f;
            rig.stop4 = 1.0f;
            rig.bendrange = 5.0f;
            rig.start (127, 1.0f, 16383);
            // This renders one second at each rate.
            const auto out = rig.render ((int) sr);
            EXPECT_TRUE (allFinite (out));
            EXPECT_LT (peak (out), kBound);
            EXPECT_LT (peak (slice (out, out.size() - 2000, 2000)), kBound);
        }
}

TEST (VoiceRobustness, RenderingNeverAllocates)
{
    for (double sr : {44100.0, 96000.0})
    {
        VoiceRig rig (sr, 256);
        auto renderFor = [&] (int samples)
        {
            // The voice renders in blocks of blockSize, with the last block shortened to fit. The
            // buffer is cleared before each block.
            for (int done = 0; done < samples; done += rig.blockSize)
            {
                rig.voice.voiceBuffer.clear();
                rig.voice.renderNextBlock (rig.unused, 0, std::min (rig.blockSize, samples - done));
            }
        };
        rig.start (60);
        // The voice is warmed up before the scope opens, so allocations made on first use are not
        // counted.
        renderFor (1024);

        // Allocations are counted from here until the check below.
        AllocationScope scope;
        rig.stop16 = 1.0f;
        rig.form = 0.9f;
        rig.voice.modWheel = 1.0f;
        renderFor (4096);
        rig.eco = 1.0f;
        renderFor (1024);
        // A hard stop with a note started right after exercises the fade and the pending-note
        // path.
        rig.voice.stopNote (0.0f, false); // steal: fade, then the pending note
        rig.start (72, 0.5f, 3000);
        renderFor (2048);
        rig.legacy = 1.0f;
        rig.voice.stopNote (0.0f, false);
        rig.start (40);
        renderFor (2048);
        // Here the stop allows a tail, and the following 48000 samples give the release time to
        // finish before the voice is checked for idle.
        rig.voice.stopNote (0.0f, true);
        renderFor (48000);
        EXPECT_EQ (scope.count(), 0u) << sr;
        EXPECT_FALSE (rig.voice.isVoiceActive());
    }
}
