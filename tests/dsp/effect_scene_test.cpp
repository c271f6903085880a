/*
 * Tests the scene mapping and the helpers that apply it. sceneRowAt turns the effect value into
 * two neighbouring rows of a twelve-row table plus a fraction, and computeSceneSettings
 * interpolates every field between those rows, then adds mod-wheel offsets and, in modern mode,
 * "Space". sceneMakeupDb, sceneMakeupFactor and noVerbOutputFactor give output gains.
 * sceneRunFlags decides which of seven stages run, and runSceneChain is checked with recording
 * chains for bit-exact skipping and for stage order. The block smoother and the linear gain ramp
 * are checked for whether results depend on block size and for continuity across block edges.
 */
#include "dsp/EffectScene.h"
#include "dsp/GainRamp.h"
#include "dsp/SceneChain.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

using namespace orvanth;

namespace
{
constexpr float kTol = 1.0e-5f;
} // namespace

// The row position is effect × 11, clamped. For example 0.79 × 11 = 8.69 gives rows 8 and 9 with
// fraction 0.69. An effect of exactly 1 gives rows 11 and 11, and NaN reads as 0.
TEST (SceneRows, EffectValueSelectsTwoNeighbouringRows)
{
    struct Case
    {
        float effect;
        int lower, upper;
        float fraction;
    };
    // clang-format off
    const Case cases[] = {
        {0.0f, 0, 1, 0.0f},
        {0.5f, 5, 6, 0.5f},
        {0.79f, 8, 9, 0.69f},
        {10.0f / 11.0f, 10, 11, 0.0f},
        {0.9999f, 10, 11, 0.9989f},
        {1.0f, 11, 11, 0.0f}, // the last row exactly, nothing past it
        // Out-of-range values never reach past the table.
        {1.5f, 11, 11, 0.0f},
        {-0.2f, 0, 1, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0, 1, 0.0f},
    };
    // clang-format on

    for (const auto& c : cases)
    {
        const auto row = sceneRowAt (c.effect);
        EXPECT_EQ (row.lower, c.lower) << c.effect;
        EXPECT_EQ (row.upper, c.upper) << c.effect;
        EXPECT_NEAR (row.fraction, c.fraction, 1.0e-4f) << c.effect;
    }
}

namespace
{
// The first five fields of fieldsOf are the amounts (ensembleMix through reverbAmount), which the
// wheel test reads as indices 0 to 4.
constexpr int kFields = 16;

// Flattening a scene into an array lets tests compare whole scenes with == and loop over fields by
// index.
std::array<float, kFields> fieldsOf (const SceneSettings& s)
{
    return {s.ensembleMix,    s.phaserAmount,   s.tapeAmount,   s.shimmerAmount,  s.reverbAmount, s.slowRateScale,
            s.slowDepthScale, s.fastDepthScale, s.phaserRateHz, s.phaserFeedback, s.tiltDb,       s.width,
            s.panDepth,       s.panRateHz,      s.tremoloDepth, s.tremoloRateHz};
}

// The default space of 0.73 is used wherever a test doesn't vary "Space".
std::array<float, kFields> sceneAt (float effect, float wheel, bool legacy, float space = 0.73f)
{
    return fieldsOf (computeSceneSettings (effect, wheel, legacy, space));
}
} // namespace

// For each row and fraction, effect (row + fraction) / 11 must give lower + fraction × (upper −
// lower) in every field. For example, row 3 and fraction 0.5 use effect 3.5 / 11 and expect each
// field to sit halfway between rows 3 and 4.
TEST (SceneRows, BetweenTwoRowsEveryFieldIsInterpolated)
{
    for (bool legacy : {true, false})
        for (float wheel : {0.0f, 1.0f})
            for (int row = 0; row < 11; ++row)
                for (float fraction : {0.25f, 0.5f, 0.9f})
                {
                    SCOPED_TRACE (testing::Message() << (legacy ? "legacy" : "modern") << " wheel " << wheel << " row "
                                                     << row << " + " << fraction);
                    const auto lower = sceneAt ((float) row / 11.0f, wheel, legacy);
                    const auto upper = sceneAt ((float) (row + 1) / 11.0f, wheel, legacy);
                    const auto between = sceneAt (((float) row + fraction) / 11.0f, wheel, legacy);
                    for (int f = 0; f < kFields; ++f)
                        EXPECT_NEAR (between[(size_t) f],
                                     lower[(size_t) f] + fraction * (upper[(size_t) f] - lower[(size_t) f]), 2.0e-5f)
                            << "field " << f;
                }
}

// The wheel is sampled at 0, 0.5 and 1, so a single midpoint shows whether the offset is linear.
TEST (SceneRows, TheModWheelAddsItsOffsetsInProportionAndAmountsStayInRange)
{
    for (bool legacy : {true, false})
        for (float effect : {0.0f, 0.3f, 0.5f, 0.79f, 1.0f})
            for (float space : {0.0f, 0.5f, 0.95f, 1.0f})
            {
                SCOPED_TRACE (testing::Message()
                              << (legacy ? "legacy" : "modern") << " effect " << effect << " space " << space);
                const auto rest = sceneAt (effect, 0.0f, legacy, space);
                const auto half = sceneAt (effect, 0.5f, legacy, space);
                const auto full = sceneAt (effect, 1.0f, legacy, space);
                // Only the five amount fields are held to [0, 1] and to never falling as the wheel
                // rises.
                for (int f = 0; f < 5; ++f)
                {
                    // Amounts only rise with the wheel, and never past 1.
                    EXPECT_GE (half[(size_t) f], rest[(size_t) f] - 1.0e-6f) << "field " << f;
                    EXPECT_GE (full[(size_t) f], half[(size_t) f] - 1.0e-6f) << "field " << f;
                    EXPECT_GE (rest[(size_t) f], 0.0f) << "field " << f;
                    EXPECT_LE (full[(size_t) f], 1.0f) << "field " << f;
                    // Unclamped, half the wheel gives half the offset.
                    if (full[(size_t) f] < 1.0f)
                    {
                        // When the full-wheel value isn't clamped at 1, the midpoint must be the
                        // mean of rest and full. A clamp would break this, so it is checked only
                        // below 1.
                        EXPECT_NEAR (half[(size_t) f], 0.5f * (rest[(size_t) f] + full[(size_t) f]), 2.0e-5f)
                            << "field " << f;
                    }
                }

                // Legacy is checked by swapping space for 1 − space and requiring an identical
                // scene, rather than by reading a field.
                if (legacy)
                {
                    // "Space" plays no part in legacy mode.
                    EXPECT_EQ (rest, sceneAt (effect, 0.0f, true, 1.0f - space));
                }
                else
                {
                    // The reverb amount is "Space" itself at rest.
                    EXPECT_NEAR (rest[4], space, 1.0e-6f);
                }
            }
}

// Exact equality of all sixteen fields shows that the clamping happens before any row or wheel
// arithmetic.
TEST (SceneRows, OutOfRangeEffectAndWheelReadAsTheirNearestEnds)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (bool legacy : {true, false})
    {
        SCOPED_TRACE (legacy ? "legacy" : "modern");
        EXPECT_EQ (sceneAt (1.5f, 0.0f, legacy), sceneAt (1.0f, 0.0f, legacy));
        EXPECT_EQ (sceneAt (-0.2f, 0.0f, legacy), sceneAt (0.0f, 0.0f, legacy));
        EXPECT_EQ (sceneAt (nan, 0.0f, legacy), sceneAt (0.0f, 0.0f, legacy));
    }
}

// The expected factors follow 1 + (1 − mute) × (10^(dB/20) − 1). For effect 0.5, 5.5 dB gives
// 1.883649 at mute 0, 1 + 0.5 × 0.883649 = 1.441825 at mute 0.5, and exactly 1 at full mute.
TEST (SceneRows, ModernMakeupFadesOutWithNoVerb)
{
    struct Case
    {
        float effect, mute, db, factor;
    };
    // clang-format off
    const Case cases[] = {
        {0.0f, 0.0f, 0.4f, 1.047129f},
        {0.5f, 0.0f, 5.5f, 1.883649f},
        {0.79f, 0.0f, 0.793f, 1.095593f},
        {1.0f, 0.0f, 3.0f, 1.412538f},
        {0.79f, 1.0f, 0.793f, 1.0f},
        {0.5f, 0.5f, 5.5f, 1.441825f},
        {4.0f / 11.0f, 0.0f, -0.1f, 0.988553f},
    };
    // clang-format on

    for (const auto& c : cases)
    {
        EXPECT_NEAR (sceneMakeupDb (c.effect), c.db, 1.0e-5f) << c.effect;
        EXPECT_NEAR (sceneMakeupFactor (c.effect, c.mute), c.factor, 2.0e-6f) << c.effect << " " << c.mute;
    }

    // With no reverb the output factor runs from 1 at 0 down to 0.7 at 1.
    EXPECT_FLOAT_EQ (noVerbOutputFactor (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (noVerbOutputFactor (1.0f), 0.7f);
}

// The cases pin strict thresholds: an amount or wet level of 0.001 doesn't run its stage but
// 0.0011 does, tilt must pass 0.01 dB, and width 0.9985 already counts as narrowed. Modern mode
// runs its tape stage even when idle, while legacy mode never runs pan/tremolo or tilt/width.
TEST (SceneRunFlags, ThresholdsAndModes)
{
    SceneSettings quiet; // every amount 0, tilt flat, width 1
    struct Case
    {
        const char* name;
        SceneSettings scene;
        bool legacy;
        float wet;
        SceneRunFlags expected; // pan/trem, phaser, modern tape, legacy tape, shimmer, tilt/width, reverb
    };

    // Each case copies the quiet scene and changes one field, so only that field can flip a flag.
    auto with = [quiet] (auto change)
    {
        auto s = quiet;
        change (s);
        return s;
    };

    // clang-format off
    const Case cases[] = {
        {"modern idle", quiet, false, 0.0f, {false, false, true, false, false, false, false}},
        {"legacy idle", quiet, true, 0.0f, {false, false, false, false, false, false, false}},
        {"phaser at threshold", with ([] (auto& s) { s.phaserAmount = 0.001f; }), false, 0.0f,
         {false, false, true, false, false, false, false}},
        {"phaser above", with ([] (auto& s) { s.phaserAmount = 0.0011f; }), true, 0.0f,
         {false, true, false, false, false, false, false}},
        {"legacy tape at threshold", with ([] (auto& s) { s.tapeAmount = 0.001f; }), true, 0.0f,
         {false, false, false, false, false, false, false}},
        {"legacy tape above", with ([] (auto& s) { s.tapeAmount = 0.0011f; }), true, 0.0f,
         {false, false, false, true, false, false, false}},
        {"shimmer above", with ([] (auto& s) { s.shimmerAmount = 0.002f; }), true, 0.0f,
         {false, false, false, false, true, false, false}},
        {"tremolo", with ([] (auto& s) { s.tremoloDepth = 0.07f; }), false, 0.0f,
         {true, false, true, false, false, false, false}},
        {"pan", with ([] (auto& s) { s.panDepth = 0.0011f; }), false, 0.0f,
         {true, false, true, false, false, false, false}},
        {"pan in legacy", with ([] (auto& s) { s.panDepth = 0.5f; }), true, 0.0f,
         {false, false, false, false, false, false, false}},
        {"tilt at threshold", with ([] (auto& s) { s.tiltDb = -0.01f; }), false, 0.0f,
         {false, false, true, false, false, false, false}},
        {"tilt above", with ([] (auto& s) { s.tiltDb = -0.011f; }), false, 0.0f,
         {false, false, true, false, false, true, false}},
        {"narrow", with ([] (auto& s) { s.width = 0.9985f; }), false, 0.0f,
         {false, false, true, false, false, true, false}},
        {"width in legacy", with ([] (auto& s) { s.width = 1.3f; }), true, 0.0f,
         {false, false, false, false, false, false, false}},
        {"reverb at threshold", quiet, false, 0.001f, {false, false, true, false, false, false, false}},
        {"reverb above", quiet, true, 0.0011f, {false, false, false, false, false, false, true}},
    };
    // clang-format on

    for (const auto& c : cases)
    {
        const auto f = sceneRunFlags (c.scene, c.legacy, c.wet);
        const auto& e = c.expected;
        EXPECT_EQ (f.panTremolo, e.panTremolo) << c.name;
        EXPECT_EQ (f.phaser, e.phaser) << c.name;
        EXPECT_EQ (f.modernTape, e.modernTape) << c.name;
        EXPECT_EQ (f.legacyTape, e.legacyTape) << c.name;
        EXPECT_EQ (f.shimmer, e.shimmer) << c.name;
        EXPECT_EQ (f.tiltWidth, e.tiltWidth) << c.name;
        EXPECT_EQ (f.reverb, e.reverb) << c.name;
    }
}

// Each automation step lasts a multiple of 8192 samples, so all three block sizes divide it evenly
// (6 × 8192 / 64 = 768 blocks), and every run must reach each target within 1e-5.
TEST (BlockSmoother, SettlesTheSameWhateverTheBlockSize)
{
    // An automation of targets, each held for a while, run through the three scene
    // smoothers (80, 30 and 20 ms) at 44.1 kHz in blocks of 64, 512 and 8192 samples.
    const double sr = 44100.0;
    const struct
    {
        float target;
        int samples;
    } automation[] = {{1.0f, 6 * 8192}, {0.0f, 6 * 8192}, {0.31f, 7 * 8192}, {0.9f, 6 * 8192}};

    for (double seconds : {0.08, 0.03, 0.02})
    {
        // onePoleWeight converts the time constant into a per-sample weight at 44.1 kHz, and
        // advanceBlockSmoother applies it across a whole block.
        const float weight = onePoleWeight (seconds, sr);
        std::vector<float> settled[3];
        const int blocks[] = {64, 512, 8192};

        for (int b = 0; b < 3; ++b)
        {
            float value = 0.5f;
            for (const auto& step : automation)
            {
                const float start = value;
                for (int done = 0; done < step.samples; done += blocks[b])
                {
                    value = advanceBlockSmoother (value, step.target, weight, blocks[b]);
                    // Never past the target: the value stays between where it started and the target.
                    ASSERT_GE (value, std::min (start, step.target) - 1.0e-6f) << blocks[b];
                    ASSERT_LE (value, std::max (start, step.target) + 1.0e-6f) << blocks[b];
                }
                settled[b].push_back (value);
            }
        }

        for (size_t i = 0; i < std::size (automation); ++i)
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR (settled[b][i], automation[i].target, 1.0e-5f)
                    << seconds << " s, block " << blocks[b] << ", step " << i;
    }
}

// Far from the target, one block moves the value by samples × weight, a straight step of 480 ×
// weight from 0 toward 1, not an exponential one. A zero-length block and an already-reached
// target both leave the value unchanged.
TEST (BlockSmoother, OrdinaryBlocksStepByNTimesTheWeight)
{
    const float weight = onePoleWeight (0.08, 48000.0);
    EXPECT_FLOAT_EQ (advanceBlockSmoother (0.0f, 1.0f, weight, 480), 480.0f * weight);
    EXPECT_FLOAT_EQ (advanceBlockSmoother (0.3f, 0.3f, weight, 480), 0.3f);
    EXPECT_EQ (advanceBlockSmoother (0.4f, 1.0f, weight, 0), 0.4f);
    // A target outside [0, 1] (or none at all) leaves the value inside it.
    EXPECT_EQ (advanceBlockSmoother (0.9f, 7.0f, weight, 8192), 1.0f);
    // A NaN target with this weight and block drives the value to exactly 0.
    EXPECT_EQ (advanceBlockSmoother (0.9f, std::numeric_limits<float>::quiet_NaN(), weight, 64), 0.0f);
}

TEST (OutputGainRamp, LinearWithinAndAcrossBlocks)
{
    // Three blocks of ones: 1 -> 0.7, 0.7 -> 0.7, 0.7 -> 1.2; sample n of a block is
    // G + n (T - G) / N, and each block starts one increment past the last sample before.
    const int n = 100;
    const float targets[] = {0.7f, 0.7f, 1.2f};
    std::vector<float> out;
    float gain = 1.0f;
    for (float target : targets)
    {
        std::vector<float> block ((size_t) n, 1.0f);
        applyLinearGainRamp (block.data(), n, gain, target);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (block[(size_t) i], gain + (float) i * (target - gain) / (float) n, 1.0e-6f);
        out.insert (out.end(), block.begin(), block.end());
        gain = target;
    }

    EXPECT_FLOAT_EQ (out[0], 1.0f);
    // The first block steps by (0.7 − 1) / 100 = −0.003 per sample.
    EXPECT_NEAR (out[(size_t) n - 1] - out[(size_t) n - 2], -0.003f, 1.0e-6f);
    EXPECT_NEAR (out[(size_t) n] - out[(size_t) n - 1], -0.003f, 1.0e-6f); // the edge continues the line
    for (int i = n; i < 2 * n; ++i)
        EXPECT_EQ (out[(size_t) i], 0.7f); // a constant target is a constant gain
    // The third block steps by (1.2 − 0.7) / 100 = 0.005 per sample.
    EXPECT_NEAR (out[2 * (size_t) n + 1] - out[2 * (size_t) n], 0.005f, 1.0e-6f);
}

namespace
{
/** Seven stages that each leave a mark depending on how often they have run, so a
    skipped call or a lost state shows in the output. */
struct CountingChain
{
    // calls counts each stage's runs and acts as that stage's state, which skipping must not
    // advance.
    std::array<int, 7> calls{};

    // Each call scales the input, adds the stage number and adds a term from its call count. For
    // example, stage 2 on its third call sets l = l × 0.5 + 3 + 0.002, so a skipped call, an extra
    // call or the wrong order changes the output.
    void mark (int stage, float& l, float& r)
    {
        const float state = (float) calls[(size_t) stage]++;
        l = l * 0.5f + (float) (stage + 1) + 0.001f * state;
        r = r * 0.25f - (float) (stage + 1) - 0.002f * state;
    }

    void panTremolo (float& l, float& r) { mark (0, l, r); }
    void phaser (float& l, float& r) { mark (1, l, r); }
    void modernTape (float& l, float& r) { mark (2, l, r); }
    void legacyTape (float& l, float& r) { mark (3, l, r); }
    void shimmer (float& l, float& r) { mark (4, l, r); }
    void tiltWidth (float& l, float& r) { mark (5, l, r); }
    // The reverb marks each sample in turn, so a block of n samples advances its count by n.
    void reverb (float* l, float* r, int n)
    {
        for (int i = 0; i < n; ++i)
            mark (6, l[i], r[i]);
    }
};

// The fields array follows the same order as CountingChain's stage numbers, so only(k) enables
// exactly stage k.
SceneRunFlags only (int stage)
{
    SceneRunFlags f;
    bool* fields[] = {&f.panTremolo, &f.phaser, &f.modernTape, &f.legacyTape, &f.shimmer, &f.tiltWidth, &f.reverb};
    *fields[stage] = true;
    return f;
}

struct Stereo
{
    std::vector<float> l, r;
};

// The seed offsets the phase so blocks a, b and c differ, and the sin/cos input is the same on
// every run.
Stereo noiseBlock (int n, int seed)
{
    Stereo s{std::vector<float> ((size_t) n), std::vector<float> ((size_t) n)};
    for (int i = 0; i < n; ++i)
    {
        s.l[(size_t) i] = std::sin (0.37f * (float) (i + seed * n));
        s.r[(size_t) i] = std::cos (0.11f * (float) (i + seed * n));
    }
    return s;
}
} // namespace

// The skipped middle block must come out unchanged bit for bit. The third block must equal a
// reference run that never saw it, which shows the stage's state froze while skipped. After two
// enabled blocks the stage's count must be exactly 2n.
TEST (SceneChain, SkippedStagePassesBitExactlyAndResumesFromItsFrozenState)
{
    const int n = 64;
    for (int stage = 0; stage < 7; ++stage)
    {
        CountingChain chain, reference;
        const auto on = only (stage);
        const SceneRunFlags off;

        auto a = noiseBlock (n, 1), b = noiseBlock (n, 2), c = noiseBlock (n, 3);
        auto aRef = a, cRef = c;
        const auto bIn = b;

        runSceneChain (chain, on, a.l.data(), a.r.data(), n);
        runSceneChain (chain, off, b.l.data(), b.r.data(), n);
        runSceneChain (chain, on, c.l.data(), c.r.data(), n);

        // The reference never sees the skipped block.
        runSceneChain (reference, on, aRef.l.data(), aRef.r.data(), n);
        runSceneChain (reference, on, cRef.l.data(), cRef.r.data(), n);

        EXPECT_EQ (b.l, bIn.l) << "stage " << stage;
        EXPECT_EQ (b.r, bIn.r) << "stage " << stage;
        EXPECT_EQ (c.l, cRef.l) << "stage " << stage;
        EXPECT_EQ (c.r, cRef.r) << "stage " << stage;
        EXPECT_EQ (chain.calls[(size_t) stage], 2 * n);
    }
}

// Each stage appends its digit to l, so 1234567 means every stage ran once in chain order.
TEST (SceneChain, StagesRunInChainOrder)
{
    struct Recorder
    {
        void put (float& l, float digit) { l = l * 10.0f + digit; }
        void panTremolo (float& l, float&) { put (l, 1.0f); }
        void phaser (float& l, float&) { put (l, 2.0f); }
        void modernTape (float& l, float&) { put (l, 3.0f); }
        void legacyTape (float& l, float&) { put (l, 4.0f); }
        void shimmer (float& l, float&) { put (l, 5.0f); }
        void tiltWidth (float& l, float&) { put (l, 6.0f); }
        void reverb (float* l, float*, int) { put (*l, 7.0f); }
    } recorder;

    // All seven flags are set, both tape stages included, so the test sees the complete order.
    SceneRunFlags all{true, true, true, true, true, true, true};
    float l = 0.0f, r = 0.0f;
    runSceneChain (recorder, all, &l, &r, 1);
    EXPECT_EQ (l, 1234567.0f);
}
