#include "VoiceRig.h"
#include "support/VoiceAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvtest;

namespace
{
enum class Mode
{
    normal,
    eco,
    legacy
};

const char* modeName (Mode m) { return m == Mode::normal ? "normal" : m == Mode::eco ? "eco" : "legacy"; }

void setMode (VoiceRig& rig, Mode m)
{
    rig.eco = m == Mode::eco ? 1.0f : 0.0f;
    rig.legacy = m == Mode::legacy ? 1.0f : 0.0f;
}

/** A plain saw computed at the output rate with no band limiting: the aliasing reference. */
Signal naiveSaw (double frequency, double sampleRate, std::size_t length)
{
    Signal out (length);
    double phase = 0.0;
    for (auto& v : out)
    {
        v = (float) (2.0 * phase - 1.0);
        phase += frequency / sampleRate;
        phase -= std::floor (phase);
    }
    return out;
}
} // namespace

TEST (VoiceOscillators, PitchHoldsInEveryModeAndRate)
{
    // A wrong oversampling rate for a mode would put the note an octave off.
    for (double sr : {44100.0, 96000.0})
        for (Mode mode : {Mode::normal, Mode::eco, Mode::legacy})
            for (int note : {28, 60, 100})
            {
                SCOPED_TRACE (testing::Message() << sr << " Hz, " << modeName (mode) << ", note " << note);
                VoiceRig rig (sr, 512);
                setMode (rig, mode);
                rig.start (note);
                const auto out = slice (rig.render ((int) (2.6 * sr)), (size_t) (0.05 * sr), (size_t) (2.5 * sr));
                const double f = noteHz (note);
                // The mean of the three detuned partials, through vibrato and drift.
                EXPECT_NEAR (cents (spectralCentroid (out, sr, 0.85 * f, 1.15 * f), f), 0.0, 10.0);
            }
}

TEST (VoiceOscillators, HighNotesKeepAliasingFarBelowTheFundamental)
{
    // Calibration: the same measure finds a naive saw's aliasing at -9 to -14 dB; the
    // voice's oversampled band-limited oscillators stay below -34 dB in every case here.
    constexpr double kVoiceCeilingDb = -30.0;
    constexpr double kNaiveFloorDb = -20.0;

    for (double sr : {44100.0, 48000.0, 96000.0})
        for (Mode mode : {Mode::normal, Mode::eco, Mode::legacy})
            for (int note : {95, 100})
            {
                SCOPED_TRACE (testing::Message() << sr << " Hz, " << modeName (mode) << ", note " << note);
                VoiceRig rig (sr, 512);
                setMode (rig, mode);
                rig.attack = 0.002f;
                rig.start (note);
                // Before the vibrato, whose sidebands would blur the harmonics.
                const auto out = slice (rig.render ((int) (0.35 * sr)), (size_t) (0.05 * sr), (size_t) (0.3 * sr));
                const double f = noteHz (note);
                EXPECT_LT (inharmonicDb (out, sr, f), kVoiceCeilingDb);
                EXPECT_GT (inharmonicDb (naiveSaw (f, sr, out.size()), sr, f), kNaiveFloorDb);
            }
}

TEST (VoiceOscillators, FormSetsTheWaveform)
{
    struct Case
    {
        const char* name;
        float form;
        double minSecondDb, maxSecondDb; // second harmonic relative to the fundamental
    };
    const Case cases[] = {
        {"saw (Form 0)", 0.0f, -16.0, -2.0},
        {"pure pulse (Form 3/7)", 3.0f / 7.0f, -300.0, -40.0},
    };

    const double sr = 48000.0;
    for (const auto& c : cases)
        for (juce::int64 seed : {1, 2, 3})
        {
            SCOPED_TRACE (testing::Message() << c.name << ", seed " << seed);
            VoiceRig rig (sr, 256, seed);
            rig.form = c.form;
            rig.start (57);
            const auto out = slice (rig.render ((int) (1.5 * sr)), (size_t) (0.5 * sr), (size_t) sr);
            const double second = powerDb (energyAround (out, sr, 440.0, 0.1) / energyAround (out, sr, 220.0, 0.1));
            EXPECT_GE (second, c.minSecondDb);
            EXPECT_LE (second, c.maxSecondDb);
        }
}

TEST (VoiceOscillators, StopsAndSubAddTheirOctaves)
{
    // The pure pulse has neither an octave below nor a second harmonic of its own.
    struct Case
    {
        const char* name;
        float form;
        bool stop16, stop4;
        double probe; // multiple of the note frequency
        bool present;
    };
    const Case cases[] = {
        {"pulse, no stops: nothing below", 3.0f / 7.0f, false, false, 0.5, false},
        {"pulse, no stops: no octave", 3.0f / 7.0f, false, false, 2.0, false},
        {"16' adds the octave below", 3.0f / 7.0f, true, false, 0.5, true},
        {"4' adds the octave above", 3.0f / 7.0f, false, true, 2.0, true},
        {"4' adds nothing below", 3.0f / 7.0f, false, true, 0.5, false},
        {"saw, no sub at Form 0", 0.0f, false, false, 0.5, false},
        {"sub at Form 2/7", 2.0f / 7.0f, false, false, 0.5, true},
    };

    const double sr = 48000.0;
    for (const auto& c : cases)
        for (Mode mode : {Mode::normal, Mode::legacy})
        {
            SCOPED_TRACE (testing::Message() << c.name << ", " << modeName (mode));
            VoiceRig rig (sr, 256);
            setMode (rig, mode);
            rig.form = c.form;
            rig.stop16 = c.stop16 ? 1.0f : 0.0f;
            rig.stop4 = c.stop4 ? 1.0f : 0.0f;
            rig.start (57);
            const auto out = slice (rig.render ((int) (1.5 * sr)), (size_t) (0.5 * sr), (size_t) sr);
            const double db =
                powerDb (energyAround (out, sr, 220.0 * c.probe, 0.1) / energyAround (out, sr, 220.0, 0.1));
            if (c.present)
                EXPECT_GT (db, -20.0);
            else
                EXPECT_LT (db, -50.0);
        }
}

TEST (VoiceOscillators, SixteenFootStopFadesInOverEightyMilliseconds)
{
    // A fresh voice starts its stop level at 0; a warmed-up one with the same seed plays
    // the same note with the stop already at full level. On the pure pulse row the octave
    // below comes from the stop alone and the fundamental from the main oscillators alone,
    // so comparing their ratio between the two voices leaves the fade (the beating of the
    // detuned oscillators, the level drift and the stops' normaliser cancel).
    const double sr = 48000.0;
    const int block = 48;
    const double f = noteHz (81);

    for (juce::int64 seed : {1, 2, 3})
    {
        SCOPED_TRACE (seed);
        VoiceRig fresh (sr, block, seed), warm (sr, block, seed);
        for (auto* rig : {&fresh, &warm})
        {
            rig->form = 3.0f / 7.0f;
            rig->stop16 = 1.0f;
            rig->attack = 0.002f;
        }
        warm.start (81);
        warm.render ((int) sr);
        warm.start (81);
        fresh.start (81);
        const auto a = fresh.render ((int) (0.4 * sr));
        const auto b = warm.render ((int) (0.4 * sr));

        auto octaveBelow = [&] (const Signal& x, double t)
        {
            const std::size_t window = 960;
            const auto part = slice (x, (std::size_t) (t * sr) - window / 2, window);
            return energyAround (part, sr, 0.5 * f, 0.2) / energyAround (part, sr, f, 0.1);
        };
        for (double t : {0.02, 0.05, 0.08, 0.12, 0.2, 0.3})
        {
            // Levels step once per block, at its start.
            const double expected = 1.0 - std::exp (-(t + 0.5 * block / sr) / 0.08);
            EXPECT_NEAR (std::sqrt (octaveBelow (a, t) / octaveBelow (b, t)), expected, 0.05) << "at " << t << " s";
        }
    }
}

TEST (VoiceOscillators, FlagsFlippingDuringARangeNeverPutItAnOctaveOff)
{
    // Legacy or eco flipping as fast as another thread can write it while a note sounds:
    // each rendered range must take one reading of each flag, so its oscillators run at
    // the rate they were tuned for and every range sounds at the note's pitch.
    const double sr = 48000.0;
    const int block = 2048;
    const double f0 = noteHz (57); // 220 Hz

    for (bool flipLegacy : {false, true})
    {
        SCOPED_TRACE (flipLegacy ? "legacy" : "eco");
        // The same seeded note with both flags off: the level of the fundamental to expect.
        VoiceRig steady (sr, block, 21), rig (sr, block, 21);
        for (auto* r : {&steady, &rig})
        {
            r->attack = 0.005f;
            r->start (57);
            r->render (block);
        }

        auto& flag = flipLegacy ? rig.legacy : rig.eco;
        std::atomic<bool> stop{false};
        std::thread flipper (
            [&]
            {
                while (!stop.load())
                {
                    flag.store (1.0f);
                    flag.store (0.0f);
                }
            });

        // An octave up leaves next to nothing at the fundamental; an octave down puts the
        // strongest partial an octave below it.
        int offPitch = 0;
        for (int k = 0; k < 60; ++k)
        {
            const auto out = rig.render (block);
            const double expected = goertzelAmplitude (steady.render (block), f0, sr);
            const double fundamental = goertzelAmplitude (out, f0, sr);
            if (fundamental < 0.5 * expected || goertzelAmplitude (out, 0.5 * f0, sr) > 0.3 * fundamental)
                ++offPitch;
        }
        stop = true;
        flipper.join();

        EXPECT_EQ (offPitch, 0);
    }
}

TEST (VoiceOscillators, PreparingAgainAtANewRateKeepsSoundingNotesInTune)
{
    // A host that re-prepares at another rate while a note sounds (as when the device
    // changes): the note carries on, at its pitch for the new rate, and no faster or
    // slower in its envelope.
    for (auto [from, to] : {std::pair{48000.0, 96000.0}, std::pair{96000.0, 44100.0}})
    {
        SCOPED_TRACE (testing::Message() << from << " -> " << to);
        VoiceRig rig (from, 512, 13);
        rig.release = 0.5f;
        rig.start (69);
        const auto before = rig.render ((int) (0.5 * from));
        const double levelBefore = rms (slice (before, before.size() - (std::size_t) (0.05 * from), (std::size_t) (0.05 * from)));

        rig.voice.prepare (to, 512);
        const auto after = rig.render ((int) (0.5 * to));
        ASSERT_FALSE (rig.voice.modernEnvelope().isIdle());
        EXPECT_NEAR (cents (peakFrequency (after, to, 400.0, 480.0), 440.0), 0.0, 15.0);
        const double levelAfter = rms (slice (after, (std::size_t) (0.1 * to), (std::size_t) (0.05 * to)));
        EXPECT_NEAR (20.0 * std::log10 (levelAfter / levelBefore), 0.0, 1.5);

        // The release still takes its time in seconds at the new rate.
        rig.voice.stopNote (0.0f, true);
        const auto tail = rig.render ((int) (0.2 * to));
        EXPECT_GT (rms (slice (tail, (std::size_t) (0.05 * to), (std::size_t) (0.02 * to))), 0.1 * levelAfter);
    }
}

TEST (VoiceOscillators, DefaultFormBlendsKeepTheSawAtItsPowerBehindTheLevelTrim)
{
    // At the default "Form" the saw shares the waveform with a square pulse, which has no
    // even partials: the even partials are the saw alone. The blend keeps the saw near full
    // weight (1.025, the pulse adding power instead of taking it) and the timbre's level
    // trim (0.749 against the pure saw row's 0.831) sets the level, so the even partials sit
    // 0.7 dB under those of the pure saw row next to it. A plain cross-fade would put them
    // 3.3 dB under, and no trim 0.2 dB over.
    const double sr = 48000.0;
    const double f = noteHz (45);
    auto evenDb = [&] (float form)
    {
        VoiceRig rig (sr, 256, 31);
        rig.form = form;
        rig.attack = 0.005f;
        rig.start (45);
        const auto out = rig.render ((int) (0.9 * sr));
        const auto steady = slice (out, (size_t) (0.3 * sr), (size_t) (0.6 * sr));
        double sum = 0.0;
        for (int k : {2, 4, 6})
            sum += powerDb (bandEnergy (steady, 0.97 * k * f, 1.03 * k * f, sr));
        return sum / 3.0;
    };
    EXPECT_NEAR (evenDb (0.32f) - evenDb (2.0f / 7.0f), -0.69, 0.45);

    // Between the rows the pulse comes in gradually: at the pure pulse row there are no even
    // partials left, half way there they are still within a few dB of the saw's.
    EXPECT_LT (evenDb (3.0f / 7.0f) - evenDb (2.0f / 7.0f), -60.0);
    EXPECT_GT (evenDb (2.5f / 7.0f) - evenDb (2.0f / 7.0f), -6.0);
}
