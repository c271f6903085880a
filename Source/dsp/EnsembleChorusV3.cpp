/*
 * Implements the modern ensemble chorus. prepare derives the line size, the whole-sample base
 * delay, the per-sample LFO increments and the 180 Hz crossover biquads from the sample rate, then
 * calls reset to clear the lines and filters and restart the LFOs. process writes each dry sample
 * into a per-channel ring buffer and reads three swept voices back through readHermite. It blends
 * them with a fixed centre tap above the crossover and keeps the centre tap alone below it. The
 * depth glides, LFO phases, filter states and writeIndex carry over from block to block, so blocks
 * must arrive in order after prepare.
 */
#include "dsp/EnsembleChorusV3.h"
#include "dsp/DelayBufferSize.h"

#include <algorithm>
#include <cmath>

namespace orvanth
{
namespace
{
// At the header's upper scale limits the deepest read is 7 + 5 + 0.5 = 12.5 ms behind the write,
// well inside this length.
constexpr double kLongestDelaySeconds = 0.03;
constexpr double kBaseDelaySeconds = 0.007;
constexpr double kSlowRateHz = 0.62;
constexpr double kFastRateHz = 5.9;
constexpr double kCrossoverHz = 180.0;
constexpr double kSqrt2 = 1.41421356;
constexpr double kPi = 3.14159265358979323846;

// Slow depth in ms is 1.2 + 2.8 * mix: at mix 0.55 it is 2.74 ms, or about 131.5 samples at 48 kHz
// before slowDepthScale.
constexpr float kSlowDepthMinMs = 1.2f;
constexpr float kSlowDepthSpanMs = 2.8f;
constexpr float kFastDepthMinMs = 0.15f;
constexpr float kFastDepthSpanMs = 0.05f;
/** The blend reaches its ceiling at a quarter of the mix; beyond that only the depths grow. */
constexpr float kBlendSlope = 4.0f;
// Example: mix 0.1 gives 0.4 * 0.65 = 0.26 wet; any mix from 0.25 up gives 0.65.
constexpr float kBlendCeiling = 0.65f;
/** The shared middle voice sits 3 dB down; the pair is scaled to unit power. */
constexpr float kMiddleVoiceGain = 0.70710677f;
// 1 / sqrt(1 + 0.5): a full voice plus a -3 dB voice, if uncorrelated, sum back to unit power.
constexpr float kPairGain = 0.81649655f;

constexpr float kTwoPi = 6.28318530717958647692f;

// One subtraction is enough because every increment here is far below one cycle per sample, so the
// phase stays in [0, 1).
void advance (float& phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}
} // namespace

void EnsembleChorusV3::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // The line is indexed with & mask, which wraps correctly only when bufferSize is a power of
    // two.
    bufferSize = powerOfTwoAbove ((int) std::ceil (kLongestDelaySeconds * sampleRate) + 7);
    mask = bufferSize - 1;
    bufferLeft.assign ((size_t) bufferSize, 0.0f);
    bufferRight.assign ((size_t) bufferSize, 0.0f);

    // Whole samples, so the centre tap in process reads exactly this delay without interpolation;
    // at 44.1 kHz, 308.7 rounds to 309.
    baseDelay = (float) std::round (kBaseDelaySeconds * sampleRate);
    slowIncrement = (float) (kSlowRateHz / sampleRate);
    fastIncrement = (float) (kFastRateHz / sampleRate);

    // Butterworth low- and high-pass pairs (Q = 1/sqrt 2): two of each in a row make a
    // fourth-order Linkwitz-Riley split whose halves sum to an all-pass.
    const double w = 2.0 * kPi * kCrossoverHz / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / kSqrt2;
    const double a0 = 1.0 + alpha;

    Section low, high;
    low.b0 = low.b2 = (float) ((1.0 - cosW) / 2.0 / a0);
    low.b1 = (float) ((1.0 - cosW) / a0);
    high.b0 = high.b2 = (float) ((1.0 + cosW) / 2.0 / a0);
    high.b1 = (float) (-(1.0 + cosW) / a0);
    // Butterworth low- and high-pass at the same corner share their poles, so the denominators are
    // common.
    low.a1 = high.a1 = (float) (-2.0 * cosW / a0);
    low.a2 = high.a2 = (float) ((1.0 - alpha) / a0);

    // Each channel gets two low and two high sections in series; they share coefficients but keep
    // their own z1/z2.
    for (int s : {lowLeft1, lowLeft2, lowRight1, lowRight2})
        sections[(size_t) s] = low;
    for (int s : {highLeft1, highLeft2, highRight1, highRight2})
        sections[(size_t) s] = high;

    reset();
}

void EnsembleChorusV3::reset() noexcept
{
    std::fill (bufferLeft.begin(), bufferLeft.end(), 0.0f);
    std::fill (bufferRight.begin(), bufferRight.end(), 0.0f);
    writeIndex = 0;
    // Starting the voices a third of a cycle apart keeps their sweeps from moving in step.
    slowPhases = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f};
    fastPhases = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f};
    for (auto& s : sections)
        s.z1 = s.z2 = 0.0f;
    slowDepthGlide.reset();
    fastDepthGlide.reset();
}

// Four-point cubic Hermite (Catmull-Rom): t = 0 gives x0, t = 1 gives x1. A negative position
// works because the mask wraps two's-complement indices: -2.25 gives f = -3, t = 0.75 and x0 at
// bufferSize - 3.
float EnsembleChorusV3::readHermite (const std::vector<float>& line, float position) const noexcept
{
    const float whole = std::floor (position);
    const float t = position - whole;
    const int f = (int) whole;
    const float* d = line.data();
    const float xm1 = d[(f - 1) & mask];
    const float x0 = d[f & mask];
    const float x1 = d[(f + 1) & mask];
    const float x2 = d[(f + 2) & mask];
    return x0 + t * (0.5f * (x1 - xm1) +
                     t * ((xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2) + t * (1.5f * (x0 - x1) + 0.5f * (x2 - xm1))));
}

void EnsembleChorusV3::process (const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                                int numSamples) noexcept
{
    // Before prepare nothing is written, so the output buffers are left as they were.
    if (bufferLeft.empty())
        return;

    const float samplesPerMs = 0.001f * (float) sampleRate;
    const float slowDepth = samplesPerMs * (kSlowDepthMinMs + kSlowDepthSpanMs * mix) * slowDepthScale;
    const float fastDepth = samplesPerMs * (kFastDepthMinMs + kFastDepthSpanMs * mix) * fastDepthScale;
    const float blend = std::clamp (kBlendSlope * mix, 0.0f, 1.0f) * kBlendCeiling;

    // A depth stepped at the block's start would jump every read position (a tick while the
    // scene travels); it moves along the block instead and ends on the new value.
    if (numSamples > 0)
    {
        // A zero-length block leaves both glides where they were.
        slowDepthGlide.setTarget (slowDepth, numSamples);
        fastDepthGlide.setTarget (fastDepth, numSamples);
    }
    // Only the slow LFO's rate scales; the fast LFO always runs at 5.9 Hz.
    const float slowStep = slowIncrement * slowRateScale;
    const int centreDelay = (int) baseDelay;

    auto& lpL1 = sections[lowLeft1];
    auto& lpL2 = sections[lowLeft2];
    auto& lpR1 = sections[lowRight1];
    auto& lpR2 = sections[lowRight2];
    auto& hpL1 = sections[highLeft1];
    auto& hpL2 = sections[highLeft2];
    auto& hpR1 = sections[highRight1];
    auto& hpR2 = sections[highRight2];

    int w = writeIndex;

    for (int n = 0; n < numSamples; ++n)
    {
        bufferLeft[(size_t) w] = dryLeft[n];
        bufferRight[(size_t) w] = dryRight[n];

        const float slow = slowDepthGlide.next();
        const float fast = fastDepthGlide.next();

        std::array<float, kNumVoices> positions{};
        for (size_t k = 0; k < (size_t) kNumVoices; ++k)
        {
            // Each read position lags the write by the base delay plus both sweeps; the phases
            // advance only after use, so the first sample after reset uses the reset offsets.
            positions[k] = (float) w - (baseDelay + std::sin (kTwoPi * slowPhases[k]) * slow +
                                        std::sin (kTwoPi * fastPhases[k]) * fast);
            advance (slowPhases[k], slowStep);
            advance (fastPhases[k], fastIncrement);
        }

        // Voice 0 feeds only the left, voice 2 only the right and voice 1 both at -3 dB, so the
        // channels share one voice and differ in the other.
        const float wetL =
            (readHermite (bufferLeft, positions[0]) + kMiddleVoiceGain * readHermite (bufferLeft, positions[1])) *
            kPairGain;
        const float wetR =
            (readHermite (bufferRight, positions[2]) + kMiddleVoiceGain * readHermite (bufferRight, positions[1])) *
            kPairGain;

        const float cL = bufferLeft[(size_t) ((w - centreDelay) & mask)];
        const float cR = bufferRight[(size_t) ((w - centreDelay) & mask)];
        // Linear blend from the centre tap (blend 0) towards the chorus; it never passes 0.65.
        const float blendL = cL + blend * (wetL - cL);
        const float blendR = cR + blend * (wetR - cR);

        // Only the high band carries the chorus; the low band always hears the unmodulated centre
        // tap, and at blend 0 both halves see cL, giving the all-pass-delayed input.
        outLeft[n] = lpL2.process (lpL1.process (cL)) + hpL2.process (hpL1.process (blendL));
        outRight[n] = lpR2.process (lpR1.process (cR)) + hpR2.process (hpR1.process (blendR));

        w = (w + 1) & mask;
    }

    // Saved so the next block continues the ring where this one stopped.
    writeIndex = w;
}
} // namespace orvanth
