// The voice's vectorised stages against plain one-sample references written from their
// definitions: four-lane oscillators, block decimation, and the inline TPT filters.
#include "dsp/DecimatorChain.h"
#include "dsp/FormantBank.h"
#include "dsp/OscillatorLanes.h"
#include "dsp/TptFilter.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace
{
using orvanth::OscState;
using orvanth::WaveShape;

/** One oscillator as first written: saw and pulse with polyBLEP edges, phase wrapped. */
float referenceOscillator (OscState& osc, const WaveShape& shape, bool bandLimited)
{
    // The phase lies in [0, 1), and the increment is the phase advance per step.
    const float p = osc.phase, dt = osc.increment;
    // One subtraction is enough to wrap the saw's offset phase while the offset stays below one
    // cycle.
    float ps = p + shape.sawOffset;
    if (ps >= 1.0f)
        ps -= 1.0f;
    // The saw ramps from -1 to 1. The polyBLEP is subtracted so that its reset at phase 0 is
    // rounded instead of being a hard jump.
    const float saw = 2.0f * ps - 1.0f - orvanth::blep (ps, dt);

    // p2 is the phase measured from the falling edge at width. The blep at p2 smooths that edge,
    // and the blep at p smooths the rising edge at 0.
    float p2 = p - shape.width;
    if (p2 < 0.0f)
        p2 += 1.0f;
    float pulse = p < shape.width ? 1.0f : -1.0f;
    if (bandLimited)
        pulse = pulse + orvanth::blep (p, dt) - orvanth::blep (p2, dt);
    // pulseDc is subtracted from the pulse only, after its edges are corrected.
    pulse -= shape.pulseDc;

    // The phase advances after the sample is computed, so each output uses the phase from before
    // the step. The lanes must follow the same order to match.
    orvanth::advancePhase (osc);
    return shape.sawWeight * saw + shape.pulseWeight * pulse;
}
} // namespace

TEST (VoiceReference, OscillatorLanesMatchOneOscillatorAtATime)
{
    // Modern blend, plain legacy saw, narrow pulse, the square sub: over increments from
    // a low note at 384 kHz to more than a cycle per step, and through phase wraps.
    const WaveShape modern{1.02494f, 0.33254f, 0.25f, 0.5f, 0.0f};
    const WaveShape legacySaw{1.0f, 0.0f, 0.0f, 0.5f, 0.0f};
    const WaveShape narrow{0.0f, 1.0f, 0.25f, 0.15f, -0.7f};
    const WaveShape sub{0.0f, 1.0f, 0.0f, 0.5f, 0.0f};

    struct Case
    {
        float increments[4];
        int steps;
    };
    // The increments run from about 2e-5 up to 2.7. Increments above 1 wrap the phase more than
    // once per step. Every step count is a multiple of four, matching next4.
    const Case cases[] = {
        {{2.1e-5f, 3.3e-5f, 4.7e-5f, 1.0e-5f}, 200000}, {{0.00136f, 0.00137f, 0.00135f, 0.00068f}, 20000},
        {{0.05f, 0.0513f, 0.0487f, 0.025f}, 4000},      {{0.31f, 0.37f, 0.49f, 0.2f}, 1000},
        {{1.3f, 0.6f, 2.7f, 0.99999994f}, 1000},
    };

    for (const auto& c : cases)
        for (bool bandLimitedSub : {true, false})
        {
            SCOPED_TRACE (testing::Message()
                          << "increment " << c.increments[0] << ", sub band-limited " << bandLimitedSub);
            OscState lanesOsc[4], referenceOsc[4];
            const WaveShape shapes[4] = {modern, legacySaw, narrow, sub};
            for (int k = 0; k < 4; ++k)
            {
                // The lanes start at phases 0.1, 0.39, 0.68 and 0.97, so the last one wraps almost
                // at once.
                lanesOsc[k] = referenceOsc[k] = {0.1f + 0.29f * (float) k, c.increments[k]};
            }

            orvanth::OscillatorLanes lanes;
            lanes.begin ({{&lanesOsc[0], shapes[0], true},
                          {&lanesOsc[1], shapes[1], true},
                          {&lanesOsc[2], shapes[2], true},
                          {&lanesOsc[3], shapes[3], bandLimitedSub}});

            auto compare = [&] (orvanth::Float4 v, int step)
            {
                for (int k = 0; k < 4; ++k)
                {
                    // Only lane 3, the sub, can have its band limiting switched off. The other
                    // three lanes always use it.
                    const float expected = referenceOscillator (referenceOsc[k], shapes[k], k < 3 || bandLimitedSub);
                    // ASSERT inside the lambda leaves only the lambda, which is why
                    // HasFatalFailure is checked after each group.
                    ASSERT_NEAR (v.lane (k), expected, 1.0e-6f) << "lane " << k << ", step " << step;
                }
            };

            // The variant the lanes ask for is chosen once per case. In each call, v[j] holds step
            // j of all four lanes.
            const bool wide = lanes.needsWideWrap();
            for (int step = 0; step < c.steps; step += 4)
            {
                orvanth::Float4 v[4];
                if (wide)
                    lanes.next4<true> (v[0], v[1], v[2], v[3]);
                else
                    lanes.next4<false> (v[0], v[1], v[2], v[3]);
                for (int j = 0; j < 4; ++j)
                    compare (v[j], step + j);
                if (HasFatalFailure())
                    return;
            }

            lanes.end();
            // The phases are compared exactly, not within a tolerance, so any drift in the lane
            // arithmetic shows up here.
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ (lanesOsc[k].phase, referenceOsc[k].phase) << "lane " << k;
        }
}

TEST (VoiceReference, BlockDecimationMatchesSampleBySample)
{
    // A fixed seed makes the noise, and any failure, repeatable.
    juce::Random noise (3);
    for (int factor : {2, 4})
        for (int numOut : {1, 2, 3, 64, 129})
        {
            SCOPED_TRACE (testing::Message() << "factor " << factor << ", " << numOut << " outputs");
            orvanth::DecimatorChain block, single;
            // The cutoff is 0.44 * 48 kHz = 21120 Hz, designed at the oversampled rate of factor
            // times 48 kHz.
            block.design (0.44f * 48000.0f, factor * 48000.0);
            single.design (0.44f * 48000.0f, factor * 48000.0);

            // Three blocks in a row, so the state carried between calls is checked too.
            for (int round = 0; round < 3; ++round)
            {
                // factor inputs are needed per output. For example, factor 4 with 129 outputs
                // takes 516 inputs.
                std::vector<float> in ((size_t) (numOut * factor)), out ((size_t) numOut);
                for (auto& x : in)
                    x = noise.nextFloat() * 2.0f - 1.0f;
                block.processDecimating (in.data(), out.data(), numOut, factor);

                for (int i = 0; i < numOut; ++i)
                {
                    float y = 0.0f;
                    for (int k = 0; k < factor; ++k)
                        y = single.process (in[(size_t) (i * factor + k)]);
                    ASSERT_EQ (out[(size_t) i], y) << "round " << round << ", output " << i;
                }
            }
        }
}

TEST (VoiceReference, InlineTptFiltersMatchTheFrameworkFilter)
{
    juce::Random noise (5);
    for (double sr : {44100.0, 96000.0})
    {
        // The tone low-pass over a cutoff and resonance change.
        juce::dsp::StateVariableTPTFilter<float> framework;
        framework.prepare ({sr, 64, 1});
        framework.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        orvanth::TptLowpass tone;
        tone.prepare (sr);

        // The second pair sets a very low cutoff with high resonance. The filter state carries
        // across the change in both filters, so the retuning itself is checked too.
        for (auto [cutoff, resonance] : {std::pair{8280.0f, 0.338f}, std::pair{40.0f, 1.5f}})
        {
            framework.setCutoffFrequency (cutoff);
            framework.setResonance (resonance);
            tone.setCutoffAndResonance (cutoff, resonance);
            for (int i = 0; i < 2000; ++i)
            {
                const float x = noise.nextFloat() * 2.0f - 1.0f;
                ASSERT_FLOAT_EQ (tone.process (x), framework.processSample (0, x)) << sr << " Hz, " << cutoff;
            }
        }

        // The formant bank: three framework band-passes, normalised and weighted.
        const float body = 1.03f;
        orvanth::FormantBank bank;
        bank.prepare (sr, 64, body);
        const float centres[] = {680.0f, 1180.0f, 2700.0f}, resonances[] = {5.0f, 6.0f, 6.5f},
                    gains[] = {1.0f, 0.7f, 0.3f};
        juce::dsp::StateVariableTPTFilter<float> bands[3];
        for (int k = 0; k < 3; ++k)
        {
            bands[k].prepare ({sr, 64, 1});
            bands[k].setType (juce::dsp::StateVariableTPTFilterType::bandpass);
            // The body factor scales every centre frequency before the bands are set.
            bands[k].setCutoffFrequency (centres[k] * body);
            bands[k].setResonance (resonances[k]);
        }
        for (int i = 0; i < 2000; ++i)
        {
            const float x = noise.nextFloat() * 2.0f - 1.0f;
            float expected = 0.0f;
            for (int k = 0; k < 3; ++k)
                expected += bands[k].processSample (0, x) * (1.0f / resonances[k]) * gains[k];
            ASSERT_FLOAT_EQ (bank.process (x), expected) << sr << " Hz, sample " << i;
        }
    }
}
