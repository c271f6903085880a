/*
 * Tests the diffusion building blocks: a single AllpassFilter, the staged AllpassDiffuser, the 8
 * by 8 ScatteringMatrix and the DCBlocker. Frequency response comes from roomstest::steadyGain,
 * which drives a processor with a sine and compares output RMS with the sine's. The matrix tests
 * read the coefficient array directly to check orthogonality and the row-wise multiply.
 */
#include "rooms/AllpassDiffuser.h"
#include "rooms/DCBlocker.h"
#include "rooms/ScatteringMatrix.h"
#include "RoomsTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Morrowhall;

namespace
{
constexpr double kRate = 44100.0;

// Prepares with room for 0.1 s of delay, then sets the diffusion that fixes the active stage count
// and the stage gain.
AllpassDiffuser preparedDiffuser (float diffusion, double rate = kRate)
{
    AllpassDiffuser d;
    d.prepare (rate, 0.1f);
    d.setDiffusion (diffusion);
    return d;
}
} // namespace

TEST (AllpassFilter, GainIsFlatAcrossTheBand)
{
    AllpassFilter ap;
    ap.prepare (kRate, 0.1f);
    // 498 samples matches the diffuser's longest stage at 44.1 kHz, so both are measured at a like
    // length.
    ap.setDelay (498);
    ap.setGain (0.7f);
    auto diffuser = preparedDiffuser (1.0f);

    for (double hz : {50.0, 440.0, 1000.0, 3777.0, 10000.0, 18000.0})
    {
        SCOPED_TRACE (hz);
        // Both are cleared between frequencies so the previous sine's state does not leak into the
        // next measurement.
        ap.clear();
        diffuser.clear();
        // An allpass must pass every frequency at unit gain; the one-second settle lets the
        // 498-sample recirculation die down before measuring.
        EXPECT_NEAR (roomstest::steadyGain (ap, hz, kRate, 1.0), 1.0, 1.0e-3);
        EXPECT_NEAR (roomstest::steadyGain (diffuser, hz, kRate, 1.0), 1.0, 1.0e-3);
    }
}

TEST (AllpassFilter, DelayIsKeptInsideTheRing)
{
    AllpassFilter ap;
    ap.prepare (kRate, 0.01f); // 0.01f * 44100 is just below 441: 441 slots
    ap.setDelay (0);
    // A delay of 0 is raised to 1, and the largest delay is one less than the slot count, 440.
    EXPECT_EQ (ap.getDelay(), 1u);
    ap.setDelay (100000);
    EXPECT_EQ (ap.getDelay(), 440u);
}

TEST (AllpassDiffuser, StageCountFollowsDiffusion)
{
    struct Case
    {
        float diffusion;
        std::size_t stages;
    };
    // Zero diffusion gives no stages, yet even 0.01 keeps one; 0.9 gives 7 and full diffusion all
    // 8.
    for (const auto& c :
         {Case{0.0f, 0}, Case{0.01f, 1}, Case{0.124f, 1}, Case{0.25f, 2}, Case{0.5f, 4}, Case{0.9f, 7}, Case{1.0f, 8}})
    {
        SCOPED_TRACE (c.diffusion);
        const auto d = preparedDiffuser (c.diffusion);
        EXPECT_EQ (d.getNumStages(), c.stages);
        // The gain is set on all stages, active or not: 0.3 + 0.4 * diffusion, so 0.7 at full
        // diffusion.
        for (std::size_t s = 0; s < AllpassDiffuser::kMaxStages; ++s)
            EXPECT_FLOAT_EQ (d.getStage (s).getGain(), 0.3f + 0.4f * c.diffusion);
    }
}

TEST (AllpassDiffuser, StageDelaysAt44k1)
{
    const auto d = preparedDiffuser (1.0f);
    const std::size_t expected[] = {44, 74, 101, 136, 189, 233, 313, 498};
    for (std::size_t s = 0; s < AllpassDiffuser::kMaxStages; ++s)
        EXPECT_EQ (d.getStage (s).getDelay(), expected[s]) << "stage " << s;
}

TEST (AllpassDiffuser, ZeroDiffusionPassesTheInput)
{
    auto d = preparedDiffuser (0.0f);
    const auto x = roomstest::noise (1000);
    // With no active stages, the output must equal the input sample for sample.
    EXPECT_EQ (roomstest::run (d, x), x);
}

TEST (ScatteringMatrix, StaysOrthogonalForAnyAsymmetry)
{
    // Includes negative values and values above 1, so orthogonality must hold for any input, not
    // only the useful range.
    for (float asymmetry : {0.0f, 0.15f, 0.3f, 0.51f, 1.0f, -0.7f, 2.5f})
    {
        SCOPED_TRACE (asymmetry);
        ScatteringMatrix<8> s;
        s.generateAsymmetric (asymmetry);
        const auto& m = s.getMatrix();
        for (std::size_t i = 0; i < 8; ++i)
            for (std::size_t j = 0; j < 8; ++j)
            {
                double dot = 0.0;
                for (std::size_t k = 0; k < 8; ++k)
                    dot += (double) m[i][k] * m[j][k];
                // A row dotted with itself gives 1 and with any other row gives 0, so the matrix
                // times its transpose is the identity and the matrix keeps a vector's length.
                ASSERT_NEAR (dot, i == j ? 1.0 : 0.0, 1.0e-6) << i << "," << j;
            }
    }
}

TEST (ScatteringMatrix, MultiplyMixesByRowsAndKeepsTheNorm)
{
    ScatteringMatrix<8> s;
    s.generateAsymmetric (0.37f);
    const auto x = roomstest::noise (8, 3);
    std::array<float, 8> in{}, out{};
    std::copy (x.begin(), x.end(), in.begin());
    // Each output is one row of the matrix dotted with the input; orthogonality then keeps the
    // squared norm within a relative 1e-5.
    s.multiply (in, out);

    double inNorm = 0.0, outNorm = 0.0;
    for (std::size_t j = 0; j < 8; ++j)
    {
        double expected = 0.0;
        for (std::size_t k = 0; k < 8; ++k)
            expected += (double) s.getMatrix()[j][k] * in[k];
        EXPECT_NEAR (out[j], expected, 1.0e-6) << j;
        inNorm += (double) in[j] * in[j];
        outNorm += (double) out[j] * out[j];
    }
    EXPECT_NEAR (outNorm, inNorm, 1.0e-5 * inNorm);
}

TEST (ScatteringMatrix, HadamardSignsAndTheRotation)
{
    ScatteringMatrix<8> hadamard;
    // 1/sqrt(8), the entry size of a normalised 8 by 8 Hadamard matrix.
    const float e = 0.35355339f;
    for (std::size_t j = 0; j < 8; ++j)
        EXPECT_FLOAT_EQ (hadamard.getMatrix()[0][j], e);
    // An entry's sign follows the parity of the set bits in row & column.
    EXPECT_FLOAT_EQ (hadamard.getMatrix()[3][5], -e); // 3 & 5 = 1: one bit
    EXPECT_FLOAT_EQ (hadamard.getMatrix()[3][7], e);  // 3 & 7 = 3: two bits
    EXPECT_EQ (hadamard.getType(), 0);

    ScatteringMatrix<8> zero;
    zero.generateAsymmetric (0.0f);
    // Asymmetry 0 reproduces the plain Hadamard coefficients but still reports type 3, so the type
    // tells which generator ran rather than what the values are.
    EXPECT_EQ (zero.getMatrix(), hadamard.getMatrix());
    EXPECT_EQ (zero.getType(), 3);

    // 45 degrees: row 0 becomes (h0 - h1) / sqrt 2, row 1 (h0 + h1) / sqrt 2.
    ScatteringMatrix<8> quarter;
    quarter.generateAsymmetric (1.0f);
    EXPECT_NEAR (quarter.getMatrix()[0][0], 0.0f, 1.0e-7f);
    // The 45-degree rotation gives 2e / sqrt 2 = 0.5 where the two Hadamard entries agree, and 0
    // where they cancel.
    EXPECT_NEAR (quarter.getMatrix()[0][1], 0.5f, 1.0e-6f);
    EXPECT_NEAR (quarter.getMatrix()[1][0], 0.5f, 1.0e-6f);
    EXPECT_NEAR (quarter.getMatrix()[1][1], 0.0f, 1.0e-7f);
}

TEST (DCBlocker, CornerIsNearFiveHertz)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        DCBlocker blocker;
        blocker.prepare (rate);
        // The corner is where the gain falls by 3 dB. The 5 Hz sine gets two seconds to settle,
        // while 200 Hz must pass within 0.1 percent of unity.
        EXPECT_NEAR (orvtest::toDb (roomstest::steadyGain (blocker, 5.0, rate, 2.0)), -3.0, 0.3);
        EXPECT_NEAR (roomstest::steadyGain (blocker, 200.0, rate, 0.5), 1.0, 1.0e-3);

        blocker.reset();
        // A steady 0.5 input held for two seconds must fall below 1e-4 by the last sample, so DC
        // is removed.
        const auto y = roomstest::run (blocker, orvtest::Signal ((std::size_t) rate * 2, 0.5f));
        EXPECT_LT (std::abs (y.back()), 1.0e-4f);
    }
}
