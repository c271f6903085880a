/*
 * Checks the tilt/width and pan/tremolo steps one at a time on steady tones, each built fresh from
 * a modern scene with zero starting state. The tilt is read as the level gap between 10 kHz and 50
 * Hz, the width as the ratio of side to mid output, and the tremolo and pan as depth and rate read
 * off windowed envelopes of a 1 kHz tone.
 */
#include "StereoRig.h"
#include "dsp/EffectScene.h"
#include "dsp/PanTremolo.h"
#include "dsp/TiltWidth.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace stereotest;
using orvanth::PanTremolo;
using orvanth::SceneSettings;
using orvanth::TiltWidth;

namespace
{
// Used to turn the left/right level angle into an offset from the centre at pi/4.
constexpr double kPi = 3.14159265358979323846;

/** The modern scene at an effect position given in rows (row r sits at r / 11). */
SceneSettings modernScene (float row) { return orvanth::computeSceneSettings (row / 11.0f, 0.0f, false, 0.73f); }

/** Steady level of a tone at one frequency through the tilt/width step, each side. */
double tiltedLevel (const SceneSettings& scene, double frequency, double sampleRate)
{
    // Zero starting filter state; the first 0.1 s is dropped so the filter has settled before the
    // one-second window that is measured.
    TiltWidth step (scene, sampleRate, 0.0f, 0.0f);
    const auto settle = (std::size_t) (0.1 * sampleRate);
    const auto tone = sine (frequency, sampleRate, settle + (std::size_t) sampleRate);
    const auto out = runMono (step, tone);
    return orvtest::goertzelAmplitude (orvtest::slice (out.left, settle, (std::size_t) sampleRate), frequency,
                                       sampleRate);
}
} // namespace

TEST (TiltWidth, LevelDifferenceBetweenTenKilohertzAndFiftyHertzIsTheSceneTilt)
{
    for (double sr : {44100.0, 48000.0, 96000.0})
        for (int row = 0; row < orvanth::kNumSceneRows; ++row)
        {
            const auto scene = modernScene ((float) row);
            // Only rows whose tilt is larger than kTiltThresholdDb are checked.
            if (std::abs (scene.tiltDb) <= orvanth::kTiltThresholdDb)
                continue;
            SCOPED_TRACE (testing::Message() << sr << " Hz, row " << row << ", tilt " << scene.tiltDb << " dB");
            const double difference = orvtest::toDb (tiltedLevel (scene, 10000.0, sr) / tiltedLevel (scene, 50.0, sr));
            // The tolerance scales with the tilt: a 6 dB tilt may be off by up to 0.08 * 6 + 0.01
            // = 0.49 dB.
            EXPECT_NEAR (difference, scene.tiltDb, 0.08 * std::abs (scene.tiltDb) + 0.01);
        }
}

TEST (TiltWidth, WidthScalesTheSideAndMonoStaysMono)
{
    const double sr = 48000.0;
    const auto tone = sine (1000.0, sr, 20000);
    // With left = tone and right = -tone, the input is pure side with no mid.
    Signal inverted (tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i)
        inverted[i] = -tone[i];

    for (float row : {0.0f, 1.0f, 4.0f, 7.0f, 8.69f, 11.0f})
    {
        const auto scene = modernScene (row);
        SCOPED_TRACE (testing::Message() << "row " << row << ", width " << scene.width);

        TiltWidth midStep (scene, sr, 0.0f, 0.0f);
        const auto mid = runMono (midStep, tone);
        // A mono input must come out with identical sides, bit for bit.
        EXPECT_EQ (mid.left, mid.right);

        // The same tone as pure side: the tilt treats it as it treats the mid, the width scales it.
        TiltWidth sideStep (scene, sr, 0.0f, 0.0f);
        const auto side = run (sideStep, tone, inverted);
        Signal sideOut (tone.size());
        for (std::size_t i = 0; i < tone.size(); ++i)
            sideOut[i] = 0.5f * (side.left[i] - side.right[i]);
        // Skips 10000 samples to let the filter settle, then measures 9600 samples, exactly 200
        // periods of 1 kHz at 48 kHz.
        const auto tail = [] (const Signal& x) { return orvtest::slice (x, 10000, 9600); };
        const double ratio = orvtest::rms (tail (sideOut)) / orvtest::rms (tail (mid.left));
        EXPECT_NEAR (ratio, scene.width, 1.0e-4 * scene.width);
    }
}

TEST (PanTremolo, TremoloDepthAndRateOfTheScenesThatUseIt)
{
    const double sr = 48000.0;
    // One period per window keeps the tone's own ripple out of the envelope, which then runs at
    // 1000 values a second.
    const std::size_t window = 48; // one period of the tone
    for (float row : {2.0f, 1.5f, 2.5f})
    {
        const auto scene = modernScene (row);
        ASSERT_GT (scene.tremoloDepth, 0.0f);
        SCOPED_TRACE (testing::Message() << "row " << row << ", depth " << scene.tremoloDepth);

        PanTremolo step (scene, sr, 0.0f, 0.0f);
        const auto out = runMono (step, sine (1000.0, sr, (std::size_t) (2.0 * sr)));
        for (const auto* side : {&out.left, &out.right})
        {
            const auto env = envelope (*side, window);
            const double hi = *std::max_element (env.begin(), env.end());
            const double lo = *std::min_element (env.begin(), env.end());
            // Depth is the fraction the level dips: depth 0.3 means the lowest point is 0.7 of the
            // highest.
            EXPECT_NEAR (1.0 - lo / hi, scene.tremoloDepth, 0.05 * scene.tremoloDepth);
            EXPECT_NEAR (hi, std::sqrt (0.5), 0.005); // the level dips from where it was
            // Removing the envelope's mean lets zero crossings count the tremolo cycles.
            EXPECT_NEAR (orvtest::zeroCrossingPitch (minusMean (env), sr / (double) window), scene.tremoloRateHz,
                         0.01 * scene.tremoloRateHz);
        }
    }
}

TEST (PanTremolo, AutoPanSweepsAroundTheCentreAtTheSceneRate)
{
    // The pan angle read back from the two levels: atan(right / left) swings around pi/4
    // by the depth times pi/4, at the scene's rate, with constant power.
    const double sr = 48000.0;
    // 0.1 s windows span 100 periods of the tone, giving an envelope rate of 10 Hz.
    const std::size_t window = 4800;
    for (float row : {7.0f, 9.0f, 11.0f, 8.69f})
    {
        const auto scene = modernScene (row);
        ASSERT_GT (scene.panDepth, 0.0f);
        SCOPED_TRACE (testing::Message() << "row " << row << ", depth " << scene.panDepth << ", rate "
                                         << scene.panRateHz);

        // Three and a half pan cycles: a 0.5 Hz rate runs for 7 s.
        const double seconds = 3.5 / scene.panRateHz;
        PanTremolo step (scene, sr, 0.0f, 0.0f);
        const auto out = runMono (step, sine (1000.0, sr, (std::size_t) (seconds * sr)));
        const auto left = envelope (out.left, window);
        const auto right = envelope (out.right, window);

        Signal angle (left.size());
        double worstPower = 0.0;
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            // Equal levels give atan2 = pi/4, so an angle of zero means centred.
            angle[i] = (float) (std::atan2 ((double) right[i], (double) left[i]) - kPi / 4.0);
            const double power = (double) left[i] * left[i] + (double) right[i] * right[i];
            worstPower = std::max (worstPower, std::abs (power - 1.0)); // a unit sine's two halves
        }
        EXPECT_LT (worstPower, 0.002);

        const double swing = *std::max_element (angle.begin(), angle.end());
        EXPECT_NEAR (swing, scene.panDepth * kPi / 4.0, 0.03 * scene.panDepth * kPi / 4.0);
        // The leftward swing must match the rightward one within 3%, so the sweep is centred.
        EXPECT_NEAR (-*std::min_element (angle.begin(), angle.end()), swing, 0.03 * swing);
        EXPECT_NEAR (orvtest::zeroCrossingPitch (angle, sr / (double) window), scene.panRateHz, 0.01 * scene.panRateHz);
    }
}
