// An eight-line room runs its lines in vector lanes; these runs hold it to the plain loop over
// the lines, sample for sample and bit for bit, through the limiter, LFO wraps and setting moves.
#include "rooms/AbsorptionFilterBank.h"
#include "rooms/FeedbackDelayNetwork.h"
#include "RoomsTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using namespace Morrowhall;

namespace
{
// Compares bit patterns rather than values, so +0 and -0 count as different and a NaN can match
// itself; the lane and loop paths must agree to the last bit.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

// One room setup: the sample rate and shape, plus the feedback, modulation, brightness and input
// level applied to it.
struct LaneCase
{
    double rate;
    int shape;
    float feedback, modDepth, modRate, brightness, inputLevel;
};

// Both rooms of a pair are built by these same calls, with a fixed dome and one material per
// surface, so any later difference comes from how they process.
std::unique_ptr<FeedbackDelayNetwork> makeRoom (const LaneCase& c)
{
    auto network = std::make_unique<FeedbackDelayNetwork>();
    network->prepare (c.rate);
    RoomGeometry geometry;
    geometry.shape = c.shape;
    geometry.dome = 0.7f;
    geometry.materials = {3, 7, 1, 11, 5, 13};
    geometry.recalculate();
    network->configureFromGeometry (geometry);
    network->setFeedback (c.feedback);
    network->setModulationDepth (c.modDepth);
    network->setModulationRate (c.modRate);
    network->setBrightness (c.brightness);
    return network;
}

using Lines = std::array<float, AbsorptionFilterBank::kLines>;

void filterFourWide (AbsorptionFilterBank& bank, Lines& x)
{
    auto lo = orvanth::Float4::load (&x[0]), hi = orvanth::Float4::load (&x[4]);
    bank.process (lo, hi);
    lo.store (&x[0]);
    hi.store (&x[4]);
}

#if ORVANTH_FLOAT8_AVX
ORVANTH_AVX2_FUNCTION void filterEightWide (AbsorptionFilterBank& bank, Lines& x)
{
    // Holds all eight lines in one value; leaveEightWide is called once the result is stored,
    // before the function returns.
    auto v = orvanth::Float8::load (&x[0]);
    bank.process (v);
    v.store (&x[0]);
    orvanth::leaveEightWide();
}
#endif
} // namespace

/** A room's lanes (four or eight wide), sample for sample as its line-by-line loop. */
class RoomLanes : public ::testing::TestWithParam<bool>
{
};

TEST_P (RoomLanes, RoomMatchesTheLineLoop)
{
    const bool eightWide = GetParam();
    // Four-wide always runs; eight-wide is skipped when the room reports that it is not available.
    if (eightWide && !FeedbackDelayNetwork::eightWideLanesAvailable())
        GTEST_SKIP() << "this processor has only the four-wide halves";

    // Gentle and loud inputs, the limiter driven hard at the top feedback, the fastest and
    // deepest modulation (phase wraps every 0.2 s), dark and bright damping, three rates.
    const LaneCase cases[] = {
        {44100.0, RoomShape::Box, 0.9f, 0.3f, 0.3f, 1.0f, 0.5f},
        {48000.0, RoomShape::Vault, 0.99999f, 1.0f, 5.0f, 0.1f, 8.0f},
        {48000.0, RoomShape::LShape, 0.6f, 0.0f, 0.05f, 2.0f, 1.0f},
        {96000.0, RoomShape::Trapezoid, 0.97f, 0.7f, 2.0f, 0.5f, 3.0f},
    };

    for (const auto& c : cases)
    {
        auto lanes = makeRoom (c);
        auto loop = makeRoom (c);
        // Only one room takes the lane setting; the other runs processLineByLine, which serves as
        // the reference.
        lanes->setEightWideLanes (eightWide);
        ASSERT_EQ (lanes->usesEightWideLanes(), eightWide);
        ASSERT_EQ (lanes->getNumLines(), FeedbackDelayNetwork::kMaxLines);

        // One and a half seconds of samples, which is 66150 at 44100 Hz.
        const auto length = static_cast<std::size_t> (1.5 * c.rate);
        const auto input = roomstest::noise (length, 11);
        std::size_t mismatches = 0;
        for (std::size_t n = 0; n < length; ++n)
        {
            if (n == length / 3) // settings move mid-run: smoothing and control-rate redesigns follow
                for (auto* network : {lanes.get(), loop.get()})
                {
                    network->setBrightness (1.7f - c.brightness * 0.5f);
                    network->setModulationDepth (1.0f - c.modDepth);
                    network->setDiffusion (0.9f);
                }
            // The new rate depends on n: at 44100 Hz, n = 16537 has n % 3 = 1, giving 0.15 + 0.4 =
            // 0.55.
            if (n == length / 4 || n == 2 * length / 3) // a new rate holds from the next sample on
                for (auto* network : {lanes.get(), loop.get()})
                    network->setModulationRate (c.modRate * 0.5f + 0.4f * (float) (n % 3));
            // The absorption leans toward curtain as the room gets louder, as the graph drives it.
            const float morph = std::min (1.0f, std::abs (lanes->getLineOutputs()[n % 8]));
            lanes->setAbsorptionMorph (morph);
            loop->setAbsorptionMorph (morph);

            // Input stops halfway, so the second half checks the decaying tail.
            const float x = n < length / 2 ? c.inputLevel * input[n] : 0.0f;
            const float a = lanes->process (x);
            const float b = loop->processLineByLine (x);
            bool same = sameBits (a, b) && sameBits (lanes->getSideOutput(), loop->getSideOutput());
            for (std::size_t k = 0; k < FeedbackDelayNetwork::kMaxLines; ++k)
                same = same && sameBits (lanes->getLineOutputs()[k], loop->getLineOutputs()[k]);
            // Mismatches are counted rather than asserted, so the run finishes and reports a
            // total; non-finite output stops it at once.
            mismatches += same ? 0 : 1;
            ASSERT_TRUE (std::isfinite (a));
        }
        EXPECT_EQ (mismatches, 0u) << "rate " << c.rate << " shape " << c.shape << (eightWide ? " eight" : " four")
                                   << "-wide";
    }
}

INSTANTIATE_TEST_SUITE_P (Widths, RoomLanes, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& wide)
                          { return wide.param ? "EightWide" : "FourWide"; });

TEST (RoomLaneFilters, AbsorptionLanesMatchOneLineAtATime)
{
    using Filter = void (*) (AbsorptionFilterBank&, Lines&);
    // Four-wide is always checked; eight-wide joins only when the build has it and the processor
    // reports AVX2.
    std::vector<std::pair<const char*, Filter>> widths{{"four-wide", filterFourWide}};
#if ORVANTH_FLOAT8_AVX
    if (orvanth::avx2Available())
        widths.push_back ({"eight-wide", filterEightWide});
#endif
    const bool eightWideChecked = widths.size() > 1;

    for (const auto& [name, filter] : widths)
    {
        AbsorptionFilterBank lanes, single;
        for (auto* bank : {&lanes, &single})
        {
            bank->prepare (48000.0);
            for (std::size_t k = 0; k < AbsorptionFilterBank::kLines; ++k)
                bank->setGains (k, 0.3f + 0.09f * (float) k, 1.4f - 0.1f * (float) k, 0.05f + 0.12f * (float) k);
        }

        const auto input = roomstest::noise (20000, 5);
        // Eight consecutive noise samples serve as one sample for all eight lines; 20000 divides
        // into exactly 2500 such steps.
        for (std::size_t n = 0; n + 8 <= input.size(); n += 8)
        {
            Lines x;
            std::copy (input.begin() + (std::ptrdiff_t) n, input.begin() + (std::ptrdiff_t) n + 8, x.begin());
            Lines y = x;
            filter (lanes, y);
            // The reference filters x in place one line at a time, while the lane form works on
            // the copy y.
            single.process (x, AbsorptionFilterBank::kLines);
            for (std::size_t k = 0; k < AbsorptionFilterBank::kLines; ++k)
                ASSERT_TRUE (sameBits (y[k], x[k])) << name << ", sample " << n << " line " << k;
        }
    }
    if (!eightWideChecked)
        GTEST_SKIP() << "the four-wide lanes match; this processor or build has no eight-wide ones to check";
}

TEST (RoomLaneFilters, CopiedAbsorptionDesignMatchesItsOwn)
{
    // Lines sharing a material take a copy of the first line's design instead of their own.
    AbsorptionFilterBank designed, copied;
    for (auto* bank : {&designed, &copied})
        bank->prepare (44100.0);
    for (std::size_t k = 0; k < AbsorptionFilterBank::kLines; ++k)
        designed.setGains (k, 0.41f, 0.93f, 0.22f);
    copied.setGains (0, 0.41f, 0.93f, 0.22f);
    for (std::size_t k = 1; k < AbsorptionFilterBank::kLines; ++k)
        copied.copyGains (0, k);

    const auto input = roomstest::noise (4000, 9);
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        std::array<float, AbsorptionFilterBank::kLines> a, b;
        for (std::size_t k = 0; k < AbsorptionFilterBank::kLines; ++k)
            a[k] = b[k] = input[(n + 97 * k) % input.size()];
        designed.process (a, AbsorptionFilterBank::kLines);
        copied.process (b, AbsorptionFilterBank::kLines);
        for (std::size_t k = 0; k < AbsorptionFilterBank::kLines; ++k)
            ASSERT_TRUE (sameBits (a[k], b[k])) << "sample " << n << " line " << k;
    }
}
