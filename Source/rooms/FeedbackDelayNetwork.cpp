/*
 * Runs an eight-line feedback delay network as a reverb tail. Each sample, diffuseInput glides the
 * controls and diffuses the input; then one of three loops (scalar over the lines in use, four
 * lanes, or eight lanes on AVX2) reads every line at a modulated position, filters it for
 * absorption and damping, scatters the outputs and soft-limits them as the next sample's feedback.
 * configureFromGeometry turns a room's paths, height, materials and shape into line lengths,
 * absorption gains and a scattering matrix. prepare sizes the rings and sets the rates the other
 * methods scale by, so it comes before processing. mixOutputs folds the lines into a mid output,
 * returned 2048 samples late, and a side output kept in sideOutput.
 */
#include "rooms/FeedbackDelayNetwork.h"

#include "rooms/Materials.h"

#include "simd/Float4.h"
#include "simd/Float8.h"

#include <algorithm>
#include <cmath>

namespace Morrowhall
{
namespace
{
constexpr float kTwoPi = 6.28318530717958647f;
constexpr float kSpeedOfSound = 343.0f; // m/s

// Every ring is sized for one second, twice kMaxLineSeconds, leaving room for the modulation swing
// above the longest geometry line; reads are still clamped to longestPositions.
constexpr float kLineSeconds = 1.0f;
constexpr float kDiffuserStageSeconds = 0.1f;
constexpr float kPreparedDiffusion = 0.5f;
// Time constant of the one-pole glide that moves each control value toward its target every
// sample; prepare turns it into smoothingCoefficient.
constexpr double kSmoothingSeconds = 0.01;
// Samples between redesigns of damping, absorption filters and diffuser from the smoothed values:
// diffuseInput fires on every 64th call.
constexpr int kControlInterval = 64;

// Line lengths before a geometry arrives.
constexpr std::array<double, FeedbackDelayNetwork::kMaxLines> kInitialLineSeconds{0.020, 0.026, 0.032, 0.038,
                                                                                  0.044, 0.050, 0.056, 0.062};
constexpr std::array<float, FeedbackDelayNetwork::kMaxLines> kLfoRateFactors{0.70f, 0.75f, 0.80f, 0.85f,
                                                                             0.90f, 0.95f, 1.00f, 1.05f};
constexpr float kInitialLfoRate = 0.12f;     // Hz, line 0 after prepare
constexpr float kInitialLfoRateStep = 0.08f; // Hz per line
// Converted to samples in prepare: at 48 kHz, depth 1 moves a read position up to 480 samples
// either way, depth 0.5 up to 240.
constexpr float kModSwingSeconds = 0.01f;    // delay swing at depth 1

// Geometry line lengths are held between 10 samples and half a second, which is 24000 samples at
// 48 kHz.
constexpr float kMinLineSamples = 10.0f;
constexpr float kMaxLineSeconds = 0.5f;
constexpr float kMaxAxialHz = 200.0f;
// The axial frequency is 343 / (2 * height), capped at 200 Hz: a 3 m height gives 57.2 Hz, and any
// height up to about 0.86 m, the 0.5 m floor included, gives 200 Hz.
constexpr float kMinAxialHeight = 0.5f; // metres

// Which geometry surface absorbs each line, and how strongly (the last two lines see half).
constexpr std::array<int, FeedbackDelayNetwork::kMaxLines> kLineSurface{2, 3, 4, 5, 0, 1, 2, 3};
constexpr std::array<float, FeedbackDelayNetwork::kMaxLines> kLineExponentFactor{1.0f, 1.0f, 1.0f, 1.0f,
                                                                                 1.0f, 1.0f, 0.5f, 0.5f};
// Floor on a band's reflected share before pow, so a band that absorbs everything still yields a
// small positive gain rather than 0 or the pow of a negative number.
constexpr float kMinReflection = 0.0001f;

// Damping corner: 16 kHz at brightness 0.1 falling to 800 Hz at 2.
constexpr float kMinBrightness = 0.1f;
constexpr float kMaxBrightness = 2.0f;
constexpr float kDampingTopHz = 16000.0f;
constexpr float kDampingFall = 0.05f;
constexpr float kMinDampingHz = 200.0f;
constexpr float kMaxDampingHz = 20000.0f;

constexpr float kMinFeedback = 0.3f;
constexpr float kMaxFeedback = 0.99999f;
// With kLfoRateFactors applied, the lines' rates range from 0.035 Hz to 5.25 Hz.
constexpr float kMinModRate = 0.05f;
constexpr float kMaxModRate = 5.0f;

// Added to every input sample so that silence keeps a tiny signal in the loop rather than decaying
// into subnormal floats.
constexpr float kDenormalOffset = 1.0e-15f;
// Damped values smaller than this in magnitude are passed on as exactly 0.
constexpr float kDampingFloor = 1.0e-15f;

// In-loop limiter: a cubic soft clip with knee at the ceiling, held at 0.9 * ceiling beyond |v| = 2.
constexpr float kLimiterCeiling = 0.95f;
constexpr float kLimiterHold = 0.855f;

// A NaN value comes out as hi, since std::min (hi, NaN) returns hi.
float limitTo (float value, float lo, float hi) noexcept { return std::max (lo, std::min (hi, value)); }

/** sin (2 pi turns) for turns in [0, 1), within 2.1e-7 of the true sine (std::sin of the rounded
    float argument is off by up to 4e-7): the phase is folded into a quarter wave and fed to the
    Taylor series to the 11th power. Eight of these per sample cost far less than eight calls. */
float sinOfTurns (float turns) noexcept
{
    float x = turns - 0.5f;       // [-0.5, 0.5), sin (2 pi turns) = -sin (2 pi x)
    x = x > 0.25f ? 0.5f - x : x; // fold into [-0.25, 0.25]
    x = x < -0.25f ? -0.5f - x : x;
    const float a = kTwoPi * x;
    const float a2 = a * a;
    const float series =
        a * (1.0f +
             a2 * (-1.0f / 6.0f + a2 * (1.0f / 120.0f + a2 * (-1.0f / 5040.0f +
                                                              a2 * (1.0f / 362880.0f + a2 * (-1.0f / 39916800.0f))))));
    // Example: turns 0.25 gives x = -0.25, a = -pi/2, a series of about -1, and 1 returned, the
    // sine of a quarter turn.
    return -series;
}

using orvanth::Float4;

/** sinOfTurns in four lanes, operation for operation. */
Float4 sinOfTurns (Float4 turns) noexcept
{
    const Float4 half = Float4::fill (0.5f), quarter = Float4::fill (0.25f);
    Float4 x = turns - half;
    // The same two folds as the scalar version, with select in place of the conditional
    // expressions.
    x = select (greaterThan (x, quarter), half - x, x);
    x = select (lessThan (x, Float4::fill (-0.25f)), Float4::fill (-0.5f) - x, x);
    const Float4 a = Float4::fill (kTwoPi) * x;
    const Float4 a2 = a * a;
    const Float4 series =
        a * (Float4::fill (1.0f) +
             a2 * (Float4::fill (-1.0f / 6.0f) +
                   a2 * (Float4::fill (1.0f / 120.0f) +
                         a2 * (Float4::fill (-1.0f / 5040.0f) +
                               a2 * (Float4::fill (1.0f / 362880.0f) + a2 * Float4::fill (-1.0f / 39916800.0f))))));
    // atLeast (0, 0) holds in every lane, so the mask covers all four lanes and flipSign negates
    // the whole series, as the scalar version returns -series.
    const Float4 everyLane = atLeast (Float4::fill (0.0f), Float4::fill (0.0f));
    return flipSign (series, everyLane);
}

// An odd rational curve that leaves 0 with slope 1 and reaches exactly 1 with slope 0 at v = 3: 3
// * (27 + 9) / (27 + 81) = 1.
float softCurve (float v) noexcept { return v * (27.0f + v * v) / (27.0f + 9.0f * v * v); }

Float4 softCurve (Float4 v) noexcept
{
    const Float4 c27 = Float4::fill (27.0f);
    return v * (c27 + v * v) / (c27 + Float4::fill (9.0f) * v * v);
}

// Scales the input by the ceiling so the curve's shape sits on it. Example: t = 0.475 gives v =
// 0.5, softCurve 0.466, and 0.443 out. Beyond |v| = 2 the result is the fixed plus or minus
// kLimiterHold.
float limitFeedback (float t) noexcept
{
    const float v = t / kLimiterCeiling;
    if (v > 2.0f)
        return kLimiterHold;
    if (v < -2.0f)
        return -kLimiterHold;
    return kLimiterCeiling * softCurve (v);
}

// Every lane takes the curve, then select puts the hold into lanes where |v| > 2, giving the
// scalar result lane by lane.
ORVANTH_INLINE Float4 limitFeedback (Float4 t) noexcept
{
    const Float4 ceiling = Float4::fill (kLimiterCeiling);
    const Float4 v = t / ceiling;
    Float4 y = ceiling * softCurve (v);
    y = select (greaterThan (v, Float4::fill (2.0f)), Float4::fill (kLimiterHold), y);
    return select (lessThan (v, Float4::fill (-2.0f)), Float4::fill (-kLimiterHold), y);
}

#if ORVANTH_FLOAT8_AVX
using orvanth::Float8;

// The four-wide helpers above in eight lanes, operation for operation. They carry the AVX2
// target themselves: a template shared with Float4 would be compiled for the baseline.

ORVANTH_AVX2_INLINE Float8 sinOfTurns (Float8 turns) noexcept
{
    const Float8 half = Float8::fill (0.5f), quarter = Float8::fill (0.25f);
    Float8 x = turns - half;
    x = select (greaterThan (x, quarter), half - x, x);
    x = select (lessThan (x, Float8::fill (-0.25f)), Float8::fill (-0.5f) - x, x);
    const Float8 a = Float8::fill (kTwoPi) * x;
    const Float8 a2 = a * a;
    const Float8 series =
        a * (Float8::fill (1.0f) +
             a2 * (Float8::fill (-1.0f / 6.0f) +
                   a2 * (Float8::fill (1.0f / 120.0f) +
                         a2 * (Float8::fill (-1.0f / 5040.0f) +
                               a2 * (Float8::fill (1.0f / 362880.0f) + a2 * Float8::fill (-1.0f / 39916800.0f))))));
    const Float8 everyLane = atLeast (Float8::fill (0.0f), Float8::fill (0.0f));
    return flipSign (series, everyLane);
}

ORVANTH_AVX2_INLINE Float8 softCurve (Float8 v) noexcept
{
    const Float8 c27 = Float8::fill (27.0f);
    return v * (c27 + v * v) / (c27 + Float8::fill (9.0f) * v * v);
}

ORVANTH_AVX2_INLINE Float8 limitFeedback (Float8 t) noexcept
{
    const Float8 ceiling = Float8::fill (kLimiterCeiling);
    const Float8 v = t / ceiling;
    Float8 y = ceiling * softCurve (v);
    y = select (greaterThan (v, Float8::fill (2.0f)), Float8::fill (kLimiterHold), y);
    return select (lessThan (v, Float8::fill (-2.0f)), Float8::fill (-kLimiterHold), y);
}

/** DelayLine::cubic in eight lanes, term for term. */
ORVANTH_AVX2_INLINE Float8 cubic (Float8 f, Float8 y0, Float8 y1, Float8 y2, Float8 y3) noexcept
{
    const Float8 half = Float8::fill (0.5f), oneAndHalf = Float8::fill (1.5f), two = Float8::fill (2.0f),
                 twoAndHalf = Float8::fill (2.5f);
    return y1 + f * (half * (y2 - y0) + f * (y0 - twoAndHalf * y1 + two * y2 - half * y3 +
                                             f * (oneAndHalf * (y1 - y2) + half * (y3 - y0))));
}
#endif
} // namespace

FeedbackDelayNetwork::FeedbackDelayNetwork() noexcept = default;

// Returns every member to its default and prepares again, keeping the delay lines, the diffuser
// and the eight-wide choice across the reset.
void FeedbackDelayNetwork::restart (double newSampleRate)
{
    // Moving the lines and diffuser out and back keeps their storage through the assignment;
    // DelayLine::prepare then refills each ring with vector::assign, which allocates only if the
    // new size exceeds the kept capacity.
    auto keptLines = std::move (lines);
    auto keptDiffuser = std::move (diffuser);
    const bool keptWidth = eightWide;
    *this = FeedbackDelayNetwork();
    eightWide = keptWidth;
    lines = std::move (keptLines);
    diffuser = std::move (keptDiffuser);
    prepare (newSampleRate);
}

void FeedbackDelayNetwork::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto sr = static_cast<float> (sampleRate);

    for (std::size_t k = 0; k < kMaxLines; ++k)
    {
        lines[k].prepare (sampleRate, kLineSeconds);
        // At 48 kHz each ring has 48001 slots, so this is 47999, one below setDelay's top: a read
        // above size - 2 with a fraction would wrap tap y0 round to the newest sample.
        longestPositions[k] = static_cast<float> (lines[k].getSize()) - 2.0f;
    }
    absorptionFilters.prepare (sampleRate);

    diffuser.prepare (sampleRate, kDiffuserStageSeconds);
    diffuser.setDiffusion (kPreparedDiffusion);

    midBlocker.prepare (sampleRate);
    sideBlocker.prepare (sampleRate);
    // outputDrive is 1 / 0.95, so softClip reaches the ceiling once |y| exceeds 3 * 0.95 = 2.85.
    outputCeiling = 0.95f;
    outputDrive = 1.0526316f;

    midDelay.fill (0.0f);
    midDelayIndex = 0;

    for (std::size_t k = 0; k < kMaxLines; ++k)
    {
        // Phases start evenly spread, k / 8 turns (0, 0.125, up to 0.875), so the lines'
        // modulations begin out of step.
        lfoPhases[k] = static_cast<float> (k) / static_cast<float> (kMaxLines);
        lfoRates[k] = kInitialLfoRate + kInitialLfoRateStep * static_cast<float> (k);
    }
    // A rate in Hz times this is the phase step in turns per sample: 0.68 Hz at 48 kHz advances
    // about 0.0000142 turns.
    lfoPhaseScale = 1.0f / sr;
    modSwingSamples = sr * kModSwingSeconds;
    // Any precomputed next modulation belongs to old phases and rates, so the first vector sample
    // must compute it afresh.
    nextModulationReady = false;

    // One-pole coefficient for a 10 ms time constant: at 48 kHz, 1 - exp (-1 / 480), about 0.00208
    // of the remaining distance per sample.
    smoothingCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (kSmoothingSeconds * sampleRate)));

    // DelayLine::prepare leaves each line without a delay, so setDelay snaps to these 20 to 62 ms
    // targets (960 to 2976 samples at 48 kHz) instead of gliding up from zero.
    for (std::size_t k = 0; k < kMaxLines; ++k)
        lines[k].setDelay (static_cast<float> (kInitialLineSeconds[k] * sampleRate));

    // clear comes after the delays are set, so the rings, filter states and feedback signals start
    // from silence.
    updateDamping();
    clear();
}

void FeedbackDelayNetwork::configureFromGeometry (const RoomGeometry& geometry) noexcept
{
    // More paths than kMaxLines are cut to eight. With fewer than eight, process runs only the
    // loop over the lines, which skips lines from numLines on; those lines keep their earlier
    // delays.
    numLines = std::min (geometry.numPaths, kMaxLines);
    // Splits the input across the lines at equal power: 8 lines give 0.354, 4 give 0.5, and no
    // paths silence the input.
    inputGain = numLines > 0 ? 1.0f / std::sqrt (static_cast<float> (numLines)) : 0.0f;

    const auto sr = static_cast<float> (sampleRate);
    for (std::size_t i = 0; i < numLines; ++i)
    {
        const float pathSamples = std::max (1.0f, geometry.pathLengths[i] / kSpeedOfSound * sr);
        // Example at 48 kHz: a 10 m path is 10 / 343 * 48000 = 1399.4 samples; paths shorter than
        // 10 samples or longer than 24000 are held at those limits.
        const float target = std::max (kMinLineSamples, std::min (kMaxLineSeconds * sr, pathSamples));
        lines[i].setDelay (target); // also holds it within the ring and snaps a line that had none
    }

    materials = geometry.materials;
    axialFrequency = std::min (kMaxAxialHz, kSpeedOfSound / (2.0f * std::max (kMinAxialHeight, geometry.height)));
    // Morph 0 designs the filters for the surfaces' own materials; the next control update, within
    // 64 samples, redesigns them with the current absorptionMorph.
    updateAbsorptionFilters (0.0f);

    switch (geometry.shape)
    {
        case RoomShape::Prism:
            // Roof angle 90 gives 0.3, 45 gives 0.45 and 0 gives 0.6.
            scattering.generateAsymmetric (0.3f + 0.3f * (1.0f - geometry.roofAngle / 90.0f));
            break;
        case RoomShape::Trapezoid:
            // Taper 1 gives 0 and taper 0.6 gives 0.2; the sign of 1 - taper does not matter.
            scattering.generateAsymmetric (std::abs (1.0f - geometry.taper) * 0.5f);
            break;
        case RoomShape::Vault:
        case RoomShape::RampedVault:
            scattering.generateAsymmetric (std::abs (geometry.dome) * 0.4f);
            break;
        case RoomShape::LShape:
            scattering.generateAsymmetric (0.35f);
            break;
        default:
            // Every other shape, including any not listed, uses the Hadamard matrix.
            scattering.generateHadamard();
            break;
    }
}

// Designs each line's three band gains from the material of its assigned surface, blended toward
// Materials::HeavyCurtain by morph, and reuses an earlier line's gains where material and exponent
// factor match.
void FeedbackDelayNetwork::updateAbsorptionFilters (float morph) noexcept
{
    const auto& curtain = Materials::HeavyCurtain.absorption;
    const auto filterRate = static_cast<float> (absorptionFilters.getSampleRate());

    for (std::size_t k = 0; k < kMaxLines; ++k)
    {
        const int surfaceMaterial = materials[static_cast<std::size_t> (kLineSurface[k])];

        // Lines with the same material and exponent get the same design: copy an earlier one
        // (rooms often use one material for every surface, leaving two designs of eight).
        std::size_t twin = 0;
        while (twin < k && (materials[static_cast<std::size_t> (kLineSurface[twin])] != surfaceMaterial ||
                            kLineExponentFactor[twin] != kLineExponentFactor[k]))
            ++twin;
        if (twin < k)
        {
            absorptionFilters.copyGains (twin, k);
            continue;
        }

        const auto& material = Materials::fromIndex (surfaceMaterial).absorption;
        // A tiny exponent: each pass through a line takes only a sliver of the surface's absorption.
        const float exponent = kLineExponentFactor[k] * axialFrequency / filterRate;

        // Example: an axial frequency of 57.2 Hz at 48 kHz gives an exponent of 0.00119, so a band
        // absorbing 0.3 keeps 0.7^0.00119 = 0.99958 of its level per pass.
        std::array<float, MaterialCoefficients::kNumBands> bandGain{};
        for (std::size_t b = 0; b < bandGain.size(); ++b)
        {
            // Morph 0 keeps the material's absorption, 1 takes the curtain's, and 0.5 the
            // midpoint.
            const float absorbed = material[b] + (curtain[b] - material[b]) * morph;
            const float reflected = 1.0f - absorbed;
            bandGain[b] = std::pow (reflected > kMinReflection ? reflected : kMinReflection, exponent);
        }

        // The six material bands are averaged in adjacent pairs into the three gains the filters
        // take.
        absorptionFilters.setGains (k, 0.5f * (bandGain[0] + bandGain[1]), 0.5f * (bandGain[2] + bandGain[3]),
                                    0.5f * (bandGain[4] + bandGain[5]));
    }
}

// Zeroes every state that holds signal; delays, control values, filter designs and LFO phases
// stay.
void FeedbackDelayNetwork::clear() noexcept
{
    for (auto& line : lines)
        line.clear();
    absorptionFilters.reset();
    diffuser.clear();
    midBlocker.reset();
    sideBlocker.reset();
    sideOutput = 0.0f;
    midDelay.fill (0.0f);
    midDelayIndex = 0;
    lineOutputs.fill (0.0f);
    feedbackSignals.fill (0.0f);
    dampingStates.fill (0.0f);
}

// Like the other setters this sets only a target: diffuseInput glides the live value toward it
// sample by sample, and settle jumps to it.
void FeedbackDelayNetwork::setFeedback (float gain) noexcept
{
    feedbackTarget = limitTo (gain, kMinFeedback, kMaxFeedback);
}

void FeedbackDelayNetwork::setDiffusion (float amount) noexcept { diffusionTarget = limitTo (amount, 0.0f, 1.0f); }

void FeedbackDelayNetwork::setBrightness (float amount) noexcept
{
    brightnessTarget = limitTo (amount, kMinBrightness, kMaxBrightness);
}

void FeedbackDelayNetwork::setModulationDepth (float depth) noexcept { modDepthTarget = limitTo (depth, 0.0f, 1.0f); }

// The rates change at once, without smoothing; the phases are kept, so each sine stays continuous.
void FeedbackDelayNetwork::setModulationRate (float hz) noexcept
{
    modRate = limitTo (hz, kMinModRate, kMaxModRate);
    for (std::size_t k = 0; k < kMaxLines; ++k)
        lfoRates[k] = modRate * kLfoRateFactors[k];
    // The next sample's modulation was computed with the old rates.
    nextModulationReady = false;
}

// Advances copies of the phases one step and takes their sines, leaving lfoPhases untouched; the
// four- and eight-lane loops commit nextLfoPhases into lfoPhases when they use these values.
void FeedbackDelayNetwork::prepareNextModulation() noexcept
{
    for (std::size_t k = 0; k < kMaxLines; ++k)
    {
        const float phase = lfoPhases[k] + lfoRates[k] * lfoPhaseScale;
        nextLfoPhases[k] = phase >= 1.0f ? phase - 1.0f : phase;
        nextLfoValues[k] = sinOfTurns (nextLfoPhases[k]);
    }
    nextModulationReady = true;
}

// Example: brightness 1.05 gives x = 0.5 and a corner of 16000 * sqrt (0.05) = 3578 Hz; at 48 kHz,
// brightness 0.1 (16 kHz) gives a coefficient of 1 - exp (-2.094) = 0.877.
void FeedbackDelayNetwork::updateDamping() noexcept
{
    const float x = limitTo ((brightness - kMinBrightness) / (kMaxBrightness - kMinBrightness), 0.0f, 1.0f);
    const float cornerHz = limitTo (kDampingTopHz * std::pow (kDampingFall, x), kMinDampingHz, kMaxDampingHz);
    dampingCoefficient = 1.0f - std::exp (-kTwoPi * cornerHz / static_cast<float> (sampleRate));
}

// Jumps each line's delay and every smoothed control to its target, then redesigns the filters and
// diffuser from them without waiting for the control interval.
void FeedbackDelayNetwork::settle() noexcept
{
    for (auto& line : lines)
        line.settle();
    feedback = feedbackTarget;
    brightness = brightnessTarget;
    diffusion = diffusionTarget;
    modDepth = modDepthTarget;
    absorptionMorph = absorptionMorphTarget;
    updateControl();
}

// Runs from diffuseInput every 64 samples and from settle, designing from the smoothed values
// rather than the targets.
void FeedbackDelayNetwork::updateControl() noexcept
{
    updateDamping();
    updateAbsorptionFilters (absorptionMorph);
    diffuser.setDiffusion (diffusion);
}

// Example: y = 0.95 gives v = 1, softCurve 0.778, and 0.739 out; beyond |v| = 3 the curve has
// reached 1, so the clamp to the ceiling joins it without a step.
float FeedbackDelayNetwork::softClip (float y) const noexcept
{
    const float v = outputDrive * y;
    if (v > 3.0f)
        return outputCeiling;
    if (v < -3.0f)
        return -outputCeiling;
    return outputCeiling * softCurve (v);
}

// True only when the eight-lane code is compiled in and the processor reports AVX2 at run time.
bool FeedbackDelayNetwork::eightWideLanesAvailable() noexcept
{
#if ORVANTH_FLOAT8_AVX
    return orvanth::avx2Available();
#else
    return false;
#endif
}

float FeedbackDelayNetwork::process (float input) noexcept
{
    const float u = diffuseInput (input);
    // A partial set of lines goes to the loop over the lines, since the vector loops run all
    // eight.
    if (numLines != kMaxLines)
        return processLines (u);
#if ORVANTH_FLOAT8_AVX
    if (eightWide)
        return processEightLinesWide (u);
#endif
    return processEightLines (u);
}

// Runs the loop over the lines even when all eight are in use.
float FeedbackDelayNetwork::processLineByLine (float input) noexcept { return processLines (diffuseInput (input)); }

// Glides every control one step toward its target, redesigns the filters on every 64th call, and
// returns the diffused, gain-scaled input that all lines share.
float FeedbackDelayNetwork::diffuseInput (float input) noexcept
{
    const float c = smoothingCoefficient;
    feedback += c * (feedbackTarget - feedback);
    brightness += c * (brightnessTarget - brightness);
    diffusion += c * (diffusionTarget - diffusion);
    modDepth += c * (modDepthTarget - modDepth);
    absorptionMorph += c * (absorptionMorphTarget - absorptionMorph);

    // Post-increment: the counter runs 0 to 63 and the update fires when it reads 63, once per 64
    // calls.
    if (controlCounter++ >= kControlInterval - 1)
    {
        controlCounter = 0;
        updateControl();
    }

    // The offset goes in before the diffuser, and inputGain scales after it.
    return diffuser.process (input + kDenormalOffset) * inputGain;
}

float FeedbackDelayNetwork::processLines (float u) noexcept
{
    const std::size_t n = numLines;

    // Line inputs take the scattered, limited feedback of the previous sample.
    std::array<float, kMaxLines> lineInputs{};
    for (std::size_t k = 0; k < n; ++k)
        lineInputs[k] = u + feedbackSignals[k];

    std::array<float, kMaxLines> lfoValues;
    // All eight LFOs advance even when fewer lines run, so every phase moves on the same clock
    // whichever loop runs.
    for (std::size_t k = 0; k < kMaxLines; ++k)
    {
        const float phase = lfoPhases[k] + lfoRates[k] * lfoPhaseScale;
        lfoPhases[k] = phase >= 1.0f ? phase - 1.0f : phase;
        lfoValues[k] = sinOfTurns (lfoPhases[k]);
    }
    // lfoPhases moved on here, so any precomputed next modulation is now a step behind.
    nextModulationReady = false;

    const float swing = modDepth * modSwingSamples;
    for (std::size_t k = 0; k < n; ++k)
    {
        auto& line = lines[k];
        const float longest = longestPositions[k];
        float position = line.glide() + swing * lfoValues[k];
        // The floor of 1 keeps the newest weighted tap off the slot this sample's write has not
        // yet filled; the ceiling keeps the oldest tap from wrapping onto the newest.
        position = position < 1.0f ? 1.0f : (position > longest ? longest : position);
        lineOutputs[k] = line.read (position);
    }

    absorptionFilters.process (lineOutputs, n);

    auto outputs = lineOutputs;
    auto damped = dampingStates;
    const float damping = dampingCoefficient;
    for (std::size_t k = 0; k < n; ++k)
    {
        // One-pole low-pass per line: at a coefficient of 0.877, each sample closes 87.7% of the
        // gap to the absorbed output.
        damped[k] += damping * (outputs[k] - damped[k]);
        outputs[k] = std::abs (damped[k]) < kDampingFloor ? 0.0f : damped[k];
    }
    dampingStates = damped;
    lineOutputs = outputs;

    std::array<float, kMaxLines> scattered;
    scattering.multiply (outputs, scattered);

    const float gain = feedback;
    // The feedback gain scales the scattered sum before the limiter, so the limiter acts on
    // exactly what re-enters the lines next sample.
    for (std::size_t k = 0; k < n; ++k)
        scattered[k] = limitFeedback (gain * scattered[k]);
    feedbackSignals = scattered;

    // The writes follow every read, as DelayLine's read-then-write order needs: position 1 then
    // returns the input of two samples ago.
    for (std::size_t k = 0; k < n; ++k)
        lines[k].write (lineInputs[k]);

    return mixOutputs();
}

// Runs the sample of processLines for all eight lines in two groups of four lanes, with the LFO a
// step ahead: the modulation used now was computed last sample, and the next one is computed here.
float FeedbackDelayNetwork::processEightLines (float u) noexcept
{
    // Line inputs take the scattered, limited feedback of the previous sample.
    alignas (16) std::array<float, kMaxLines> lineInputs;
    (Float4::fill (u) + Float4::load (&feedbackSignals[0])).store (&lineInputs[0]);
    (Float4::fill (u) + Float4::load (&feedbackSignals[4])).store (&lineInputs[4]);

    const Float4 one = Float4::fill (1.0f);
    const Float4 phaseStep = Float4::fill (lfoPhaseScale);
    const Float4 swing = Float4::fill (modDepth * modSwingSamples);
    // Needed on the first vector sample and after a rate change, a prepare or a sample from the
    // loop over the lines.
    if (!nextModulationReady)
        prepareNextModulation();
    alignas (16) std::array<float, kMaxLines> positions;
    for (std::size_t h = 0; h < kMaxLines; h += 4)
    {
        const Float4 glided =
            Float4::of (lines[h].glide(), lines[h + 1].glide(), lines[h + 2].glide(), lines[h + 3].glide());
        const Float4 longest = Float4::load (&longestPositions[h]);
        Float4 position = glided + swing * Float4::load (&nextLfoValues[h]);
        // Clamped to [1, longestPositions] for the same reasons as in the loop over the lines.
        position = select (lessThan (position, one), one, select (greaterThan (position, longest), longest, position));
        position.store (&positions[h]);

        // The next sample's modulation, which no signal feeds, runs beside this sample's loop.
        const Float4 phase = Float4::load (&nextLfoPhases[h]);
        // The phase whose sine is used now becomes the current phase, as processLines stores it.
        phase.store (&lfoPhases[h]);
        Float4 next = phase + Float4::load (&lfoRates[h]) * phaseStep;
        next = select (atLeast (next, one), next - one, next);
        next.store (&nextLfoPhases[h]);
        sinOfTurns (next).store (&nextLfoValues[h]);
    }

    // Each line's four taps sit side by side: one load per line, then a transpose gives
    // the lanes of each tap.
    auto read = [this, &positions] (std::size_t h)
    {
        // tapsAt gives each line's weight toward the newer sample and a pointer to its four
        // adjacent taps y0..y3.
        float fa, fb, fc, fd;
        const float* ta = lines[h].tapsAt (positions[h], fa);
        const float* tb = lines[h + 1].tapsAt (positions[h + 1], fb);
        const float* tc = lines[h + 2].tapsAt (positions[h + 2], fc);
        const float* td = lines[h + 3].tapsAt (positions[h + 3], fd);
        lines[h].prefetchAhead (ta);
        lines[h + 1].prefetchAhead (tb);
        lines[h + 2].prefetchAhead (tc);
        lines[h + 3].prefetchAhead (td);
        Float4 y0 = Float4::load (ta);
        Float4 y1 = Float4::load (tb);
        Float4 y2 = Float4::load (tc);
        Float4 y3 = Float4::load (td);
        // Before the transpose each vector holds one line's four taps; afterwards each of y0..y3
        // holds one tap for lines h to h + 3, with lane j for line h + j.
        transpose (y0, y1, y2, y3);
        return DelayLine::cubic (Float4::of (fa, fb, fc, fd), y0, y1, y2, y3, Float4::fill (0.5f), Float4::fill (1.5f),
                                 Float4::fill (2.0f), Float4::fill (2.5f));
    };
    Float4 lo = read (0);
    Float4 hi = read (4);

    // Every tap has been read, so the writes need not wait for the loop's long chain.
    for (std::size_t k = 0; k < kMaxLines; ++k)
        lines[k].write (lineInputs[k]);

    absorptionFilters.process (lo, hi);

    const Float4 damping = Float4::fill (dampingCoefficient);
    const Float4 floor = Float4::fill (kDampingFloor);
    const Float4 zero = Float4::fill (0.0f);
    auto damp = [&] (std::size_t h, Float4 x)
    {
        // The same one-pole damping as the loop over the lines, with state and output stored back
        // for mixOutputs and the next sample.
        Float4 state = Float4::load (&dampingStates[h]);
        state = state + damping * (x - state);
        state.store (&dampingStates[h]);
        const Float4 y = select (lessThan (abs (state), floor), zero, state);
        y.store (&lineOutputs[h]);
        return y;
    };
    lo = damp (0, lo);
    hi = damp (4, hi);

    // The scattering sums its terms column by column, as ScatteringMatrix::multiply does; each
    // line's output is spread from its lane rather than reloaded.
    Float4 scatteredLo = zero, scatteredHi = zero;
    auto scatter = [&] (std::size_t k, Float4 x)
    {
        // Each column holds eight consecutive floats: rows 0 to 3 add into scatteredLo, rows 4 to
        // 7 into scatteredHi.
        const float* column = scattering.getColumn (k);
        scatteredLo = scatteredLo + Float4::load (column) * x;
        scatteredHi = scatteredHi + Float4::load (column + 4) * x;
    };
    scatter (0, Float4::spread<0> (lo));
    scatter (1, Float4::spread<1> (lo));
    scatter (2, Float4::spread<2> (lo));
    scatter (3, Float4::spread<3> (lo));
    scatter (4, Float4::spread<0> (hi));
    scatter (5, Float4::spread<1> (hi));
    scatter (6, Float4::spread<2> (hi));
    scatter (7, Float4::spread<3> (hi));

    // The limited product becomes the feedback that the next sample adds to the line inputs.
    const Float4 gain = Float4::fill (feedback);
    limitFeedback (gain * scatteredLo).store (&feedbackSignals[0]);
    limitFeedback (gain * scatteredHi).store (&feedbackSignals[4]);

    return mixOutputs();
}

#if ORVANTH_FLOAT8_AVX
// The eight-line sample in single eight-lane vectors on AVX2, with the same steps and the same
// one-step-ahead LFO as processEightLines.
float FeedbackDelayNetwork::processEightLinesWide (float u) noexcept
{
    if (!nextModulationReady) // before any eight-wide work: this calls baseline code
        prepareNextModulation();

    // Line inputs take the scattered, limited feedback of the previous sample.
    alignas (32) std::array<float, kMaxLines> lineInputs;
    (Float8::fill (u) + Float8::load (&feedbackSignals[0])).store (&lineInputs[0]);

    // Each line's modulation offset in samples is computed in one vector, then read per line by
    // the scalar loop below.
    alignas (32) std::array<float, kMaxLines> swings;
    (Float8::fill (modDepth * modSwingSamples) * Float8::load (&nextLfoValues[0])).store (&swings[0]);

    // Each line's read position goes from its glide to its taps as a scalar, rounded and clamped
    // as in the loop over the lines. Each line's four taps sit side by side: lines k and k + 4
    // share a row, and a transpose within each half gives the lanes of each tap. The weights
    // gather from registers: eight scalar stores read back as one vector would stall.
    std::array<float, kMaxLines> weights;
    std::array<const float*, kMaxLines> taps;
    for (std::size_t k = 0; k < kMaxLines; ++k)
    {
        const float longest = longestPositions[k];
        float position = lines[k].glide() + swings[k];
        position = position < 1.0f ? 1.0f : (position > longest ? longest : position);
        taps[k] = lines[k].tapsAt (position, weights[k]);
        lines[k].prefetchAhead (taps[k]);
    }
    // Row k holds line k's taps in its low half and line k + 4's in its high half; after
    // transposeHalves, lane j of each tap vector belongs to line j, matching the order of weights.
    Float8 y0 = Float8::halves (taps[0], taps[4]);
    Float8 y1 = Float8::halves (taps[1], taps[5]);
    Float8 y2 = Float8::halves (taps[2], taps[6]);
    Float8 y3 = Float8::halves (taps[3], taps[7]);
    transposeHalves (y0, y1, y2, y3);

    // Every tap has been read, so the writes need not wait for the loop's long chain.
    for (std::size_t k = 0; k < kMaxLines; ++k)
        lines[k].write (lineInputs[k]);

    const Float8 weight =
        Float8::of (weights[0], weights[1], weights[2], weights[3], weights[4], weights[5], weights[6], weights[7]);

    // The next sample's modulation, which no signal feeds, runs beside this sample's loop.
    const Float8 one = Float8::fill (1.0f);
    // The same commit and advance of the LFO phases as in processEightLines, for all eight lanes
    // at once.
    const Float8 phase = Float8::load (&nextLfoPhases[0]);
    phase.store (&lfoPhases[0]);
    Float8 next = phase + Float8::load (&lfoRates[0]) * Float8::fill (lfoPhaseScale);
    next = select (atLeast (next, one), next - one, next);
    next.store (&nextLfoPhases[0]);
    sinOfTurns (next).store (&nextLfoValues[0]);

    Float8 x = cubic (weight, y0, y1, y2, y3);

    // Absorption, then damping with the flush to 0 as in the four-lane loop, on one vector.
    absorptionFilters.process (x);

    Float8 state = Float8::load (&dampingStates[0]);
    state = state + Float8::fill (dampingCoefficient) * (x - state);
    state.store (&dampingStates[0]);
    const Float8 zero = Float8::fill (0.0f);
    x = select (lessThan (abs (state), Float8::fill (kDampingFloor)), zero, state);
    x.store (&lineOutputs[0]);

    // The scattering sums its terms column by column, as ScatteringMatrix::multiply does.
    Float8 scattered = zero;
    // Column k is scaled by line k's output, spread to every lane, so the sum holds all eight
    // scattered rows.
    scattered = scattered + Float8::load (scattering.getColumn (0)) * Float8::spread<0> (x);
    scattered = scattered + Float8::load (scattering.getColumn (1)) * Float8::spread<1> (x);
    scattered = scattered + Float8::load (scattering.getColumn (2)) * Float8::spread<2> (x);
    scattered = scattered + Float8::load (scattering.getColumn (3)) * Float8::spread<3> (x);
    scattered = scattered + Float8::load (scattering.getColumn (4)) * Float8::spread<4> (x);
    scattered = scattered + Float8::load (scattering.getColumn (5)) * Float8::spread<5> (x);
    scattered = scattered + Float8::load (scattering.getColumn (6)) * Float8::spread<6> (x);
    scattered = scattered + Float8::load (scattering.getColumn (7)) * Float8::spread<7> (x);

    limitFeedback (Float8::fill (feedback) * scattered).store (&feedbackSignals[0]);
    // Follows the last eight-wide operation and comes before the scalar code in mixOutputs.
    orvanth::leaveEightWide();

    return mixOutputs();
}
#endif

// Folds the line outputs into mid (sum of all lines) and side (even lines minus odd), each halved
// and DC-blocked; the side is soft clipped into sideOutput at once, and the mid goes through the
// delay ring.
float FeedbackDelayNetwork::mixOutputs() noexcept
{
    // Lines beyond the count in use hold 0, so the sums may run over all eight.
    const auto& outputs = lineOutputs;
    float mid = 0.0f, side = 0.0f;
    // Example: every line at 0.1 gives a mid of 0.8 and a side of 0, so 0.4 enters the mid path.
    for (std::size_t k = 0; k < kMaxLines; k += 2)
    {
        mid += outputs[k] + outputs[k + 1];
        side += outputs[k] - outputs[k + 1];
    }

    // The DC blocker's corner is 5 Hz, a coefficient of 0.99935 at 48 kHz.
    sideOutput = softClip (sideBlocker.process (0.5f * side));

    // The mid output leaves 2048 samples after the side output, widening the image.
    auto& slot = midDelay[static_cast<std::size_t> (midDelayIndex)];
    // The slot is read before it is overwritten, so the returned value was stored one full ring
    // earlier.
    const float delayedMid = slot;
    slot = midBlocker.process (0.5f * mid);
    // Masking wraps the index, which requires kMidDelaySamples to be a power of two.
    midDelayIndex = (midDelayIndex + 1) & static_cast<int> (kMidDelaySamples - 1);
    // The mid output is soft clipped only on its way out, after the delay.
    return softClip (delayedMid);
}
} // namespace Morrowhall
