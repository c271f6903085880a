/*
 * Tests FeedbackDelayNetwork, the delay-line network that forms a room's tail. makeNetwork
 * prepares a network, configures it from a RoomGeometry, applies the settings and runs silence
 * until the smoothed values arrive, then clears it. Each test therefore starts settled and silent.
 * impulseResponse records the mid output that process returns and the side output read right after
 * each call. The tests cover decay time against feedback and line length, energy at maximum
 * feedback, mid/side timing, geometry-driven line lengths, per-surface absorption and scattering
 * choice, setter clamping, and allocation-free processing.
 */
#include "rooms/FeedbackDelayNetwork.h"
#include "RoomsTestHelpers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

using namespace Morrowhall;

namespace
{
struct Settings
{
    // Defaults used by makeNetwork unless a test overrides them.
    float feedback = 0.8f;
    float brightness = 1.0f;
    float modDepth = 0.1f;
    float modRate = 0.3f;
    float morph = 0.0f;
};

/** A prepared network for the default box room whose smoothed settings have reached their
    targets, cleared. */
std::unique_ptr<FeedbackDelayNetwork> makeNetwork (double rate, const Settings& s = {},
                                                   const RoomGeometry& geometry = {})
{
    auto network = std::make_unique<FeedbackDelayNetwork>();
    network->prepare (rate);
    auto g = geometry;
    // A copy is recalculated, so the caller's geometry stays as passed, and the derived paths
    // exist before the network reads them.
    g.recalculate();
    network->configureFromGeometry (g);
    network->setFeedback (s.feedback);
    network->setBrightness (s.brightness);
    network->setModulationDepth (s.modDepth);
    network->setModulationRate (s.modRate);
    network->setAbsorptionMorph (s.morph);
    // 0.3 s over 30 time constants puts one time constant at 10 ms.
    for (int n = 0; n < (int) (0.3 * rate); ++n) // 30 smoothing time constants
        network->process (0.0f);
    // Clears what the settling run left, so every response starts from silence.
    network->clear();
    return network;
}

struct Response
{
    orvtest::Signal mid, side;
};

// A single impulse of the given amplitude at sample 0. An amplitude of 0 turns the call into a
// pure silence probe.
Response impulseResponse (FeedbackDelayNetwork& network, std::size_t length, float amplitude = 0.5f)
{
    Response r{orvtest::Signal (length), orvtest::Signal (length)};
    for (std::size_t n = 0; n < length; ++n)
    {
        r.mid[n] = network.process (n == 0 ? amplitude : 0.0f);
        r.side[n] = network.getSideOutput();
    }
    return r;
}

// The mean of the lines' current delays in samples, used to predict how long one pass through the
// network takes.
double meanLineDelay (const FeedbackDelayNetwork& network)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < network.getNumLines(); ++k)
        sum += network.getLine (k).getCurrentDelay();
    return sum / (double) network.getNumLines();
}
} // namespace

TEST (FeedbackDelayNetwork, DecayTimeFollowsFeedbackAndLineLength)
{
    struct Case
    {
        double rate;
        float feedback;
    };
    for (const auto& c : {Case{44100.0, 0.5f}, Case{44100.0, 0.8f}, Case{44100.0, 0.99f}, Case{96000.0, 0.8f}})
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, feedback " << c.feedback);
        Settings s;
        s.feedback = c.feedback;
        // Brightness at the 0.1 floor the setter allows. The brightness test below shows that this
        // floor leaves the most high-frequency tail.
        s.brightness = 0.1f;
        auto network = makeNetwork (c.rate, s);

        // Each pass through a line of mean length D loses -20 log10 (g) dB.
        const double passSeconds = meanLineDelay (*network) / c.rate;
        // At a feedback of 0.8, each pass loses about 1.94 dB, so reaching -60 dB takes about 31
        // passes of the mean line delay.
        const double predicted = 60.0 / (-20.0 * std::log10 ((double) c.feedback)) * passSeconds;

        // Long enough that the backward integration is not cut short before -25 dB.
        const auto length = (std::size_t) ((1.2 * predicted + 0.5) * c.rate);
        const auto r = impulseResponse (*network, length);
        ASSERT_TRUE (orvtest::allFinite (r.side));
        // The measured T60 must fall within 25 percent of the prediction.
        EXPECT_NEAR (orvtest::decayTimeT60 (r.side, c.rate), predicted, 0.25 * predicted);
    }
}

TEST (FeedbackDelayNetwork, MaximumFeedbackNeverGainsEnergy)
{
    constexpr double rate = 44100.0;
    constexpr int seconds = 30;
    for (float modRate : {0.3f, 5.0f})
    {
        SCOPED_TRACE (modRate);
        Settings s;
        s.feedback = 1.0f; // held at 0.99999
        s.brightness = 0.1f;
        s.modDepth = 1.0f;
        s.modRate = modRate;
        auto network = makeNetwork (rate, s);

        std::vector<double> energy (seconds, 0.0);
        bool finite = true;
        for (std::size_t n = 0; n < (std::size_t) (seconds * rate); ++n)
        {
            const float mid = network->process (n == 0 ? 0.5f : 0.0f);
            const float side = network->getSideOutput();
            finite = finite && std::isfinite (mid) && std::isfinite (side);
            // n / rate picks the one-second bucket that the sample's energy is added to.
            energy[n / (std::size_t) rate] += (double) mid * mid + (double) side * side;
        }
        ASSERT_TRUE (finite);
        // The last second must still hold energy, so the tail has not died out within 30 seconds.
        EXPECT_GT (energy.back(), 0.0);
        for (std::size_t k = 1; k < energy.size(); ++k)
            EXPECT_LE (10.0 * std::log10 (energy[k] / energy[k - 1]), 0.5) << "second " << k;
    }
}

TEST (FeedbackDelayNetwork, SideLeadsMidByTheMidDelay)
{
    for (double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        auto network = makeNetwork (rate);
        const auto r = impulseResponse (*network, 8192);
        const long sideStart = orvtest::firstAbove (r.side, 1.0e-6);
        // The side onset must come after sample 0.
        ASSERT_GT (sideStart, 0);
        // Mid trails side by exactly 2048 samples at both rates, so the offset is a fixed sample
        // count rather than a fixed time.
        EXPECT_EQ (orvtest::firstAbove (r.mid, 1.0e-6), sideStart + 2048);
        // The first echo comes from an even line, which mid and side carry alike.
        for (long n = sideStart; n < sideStart + 20; ++n)
            EXPECT_EQ (r.mid[(std::size_t) n + 2048], r.side[(std::size_t) n]) << n;
    }
}

TEST (FeedbackDelayNetwork, PrismLeavesTheLastTwoLinesUntouched)
{
    constexpr double rate = 44100.0;
    FeedbackDelayNetwork network;
    network.prepare (rate);
    const float line6 = network.getLine (6).getTargetDelay();
    const float line7 = network.getLine (7).getTargetDelay();

    RoomGeometry prism;
    prism.shape = RoomShape::Prism;
    prism.width = 4.0f;
    prism.height = 3.0f;
    prism.depth = 5.0f;
    prism.recalculate();
    network.configureFromGeometry (prism);
    EXPECT_EQ (network.getNumLines(), 6u);
    EXPECT_EQ (network.getLine (6).getTargetDelay(), line6);
    EXPECT_EQ (network.getLine (7).getTargetDelay(), line7);
    // A 6 m path at 343 m/s takes about 17.5 ms, which is about 771.4 samples at 44.1 kHz.
    EXPECT_NEAR (network.getLine (0).getTargetDelay(), 6.0f / 343.0f * 44100.0f, 0.01f);

    const auto x = roomstest::noise (20000);
    double usedEnergy = 0.0;
    for (auto v : x)
    {
        network.process (v);
        const auto& out = network.getLineOutputs();
        // Unused lines output exactly zero. Their write index stays at 0, so they are not even
        // written.
        ASSERT_EQ (out[6], 0.0f);
        ASSERT_EQ (out[7], 0.0f);
        usedEnergy += (double) out[5] * out[5];
    }
    EXPECT_GT (usedEnergy, 0.0);
    EXPECT_EQ (network.getLine (6).getWriteIndex(), 0u);
    EXPECT_EQ (network.getLine (7).getWriteIndex(), 0u);
}

TEST (FeedbackDelayNetwork, EachLineTakesTheAbsorptionOfItsSurface)
{
    // Six different materials, one per face, at 8 kHz under a low ceiling (axial frequency
    // 200 Hz), so each pass takes a sizeable share: exponent 0.025, and half that on lines 6
    // and 7. Lines 0 to 7 reflect from faces 2, 3, 4, 5, 0, 1, 2, 3. The low shelf sets the
    // gain at DC and the high shelf at Nyquist; the expected gains are worked out by hand from
    // the materials' coefficients: ((1 - a1)^e + (1 - a2)^e) / 2 over each pair of bands.
    constexpr double rate = 8000.0;
    RoomGeometry g;
    g.height = 0.5f;
    g.materials = {9, 4, 7, 5, 3, 0}; // ceiling tiles, wood panel, acoustic foam, thick carpet, glass, concrete
    g.recalculate();
    FeedbackDelayNetwork network;
    network.prepare (rate);
    network.configureFromGeometry (g);

    struct LineGains
    {
        double dc, nyquist;
    };
    const LineGains expected[] = {
        {0.99538, 0.93595}, // face 2: acoustic foam
        {0.99897, 0.97572}, // face 3: thick carpet
        {0.99106, 0.99858}, // face 4: glass
        {0.99975, 0.99937}, // face 5: concrete
        {0.97658, 0.97658}, // face 0: ceiling tiles
        {0.99030, 0.99845}, // face 1: wood panel
        {0.99768, 0.96744}, // face 2 at half strength
        {0.99949, 0.98779}, // face 3 at half strength
    };
    for (std::size_t k = 0; k < 8; ++k)
    {
        SCOPED_TRACE (testing::Message() << "line " << k);
        // The bank is copied, so resetting and driving it leaves the network's own filters
        // untouched.
        const auto steady = [&network, k] (bool alternate)
        {
            auto bank = network.getAbsorptionFilters();
            bank.reset();
            std::array<float, 8> x{};
            for (int n = 0; n < 4000; ++n)
            {
                x.fill (0.0f);
                // A constant input measures the gain at DC, and alternating signs measure it at
                // Nyquist. 4000 samples let the shelves settle.
                x[k] = alternate && (n % 2 != 0) ? -1.0f : 1.0f;
                bank.process (x, 8);
            }
            // At Nyquist the last input is -1, because sample 3999 is odd, so the magnitude is
            // taken.
            return std::abs ((double) x[k]);
        };
        // The tolerance of 2e-5 is tight enough to tell the materials apart.
        EXPECT_NEAR (steady (false), expected[k].dc, 2.0e-5);
        EXPECT_NEAR (steady (true), expected[k].nyquist, 2.0e-5);
    }
}

TEST (FeedbackDelayNetwork, LineLengthsStayBetweenTenSamplesAndHalfASecond)
{
    struct Case
    {
        double rate;
        float metres;
        float samples;
    };
    // 0.05 m is about 6.4 samples and is raised to 10. 200 m is about 25714 samples at 44.1 kHz,
    // held to half a second: 22050, or 48000 at 96 kHz. 3.43 m is exactly 10 ms, which is 441
    // samples.
    for (const auto& c : {Case{44100.0, 0.05f, 10.0f}, Case{44100.0, 200.0f, 22050.0f}, Case{96000.0, 200.0f, 48000.0f},
                          Case{44100.0, 3.43f, 441.0f}})
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.metres << " m");
        FeedbackDelayNetwork network;
        network.prepare (c.rate);
        // recalculate is not called, so the hand-filled lengths and path count stand as set.
        RoomGeometry g; // filled by hand: every path the same length
        g.pathLengths.fill (c.metres);
        g.numPaths = 8;
        network.configureFromGeometry (g);
        for (std::size_t k = 0; k < 8; ++k)
            EXPECT_NEAR (network.getLine (k).getTargetDelay(), c.samples, 0.01f) << "line " << k;
    }
}

TEST (FeedbackDelayNetwork, ShapeChoosesTheScattering)
{
    struct Case
    {
        int shape;
        float roofAngle, taper, dome;
        int type;
        float asymmetry;
    };
    // Box and Niche keep the plain Hadamard, type 0 with no asymmetry. The other shapes get type 3
    // with their own asymmetry.
    for (const auto& c : {Case{RoomShape::Box, 0, 1, 0, 0, 0.0f}, Case{RoomShape::Prism, 45, 1, 0, 3, 0.45f},
                          Case{RoomShape::Trapezoid, 0, 0.6f, 0, 3, 0.2f}, Case{RoomShape::Vault, 0, 1, -0.5f, 3, 0.2f},
                          Case{RoomShape::LShape, 0, 1, 0, 3, 0.35f}, Case{RoomShape::Niche, 0, 1, 0, 0, 0.0f}})
    {
        SCOPED_TRACE (c.shape);
        FeedbackDelayNetwork network;
        network.prepare (44100.0);
        RoomGeometry g;
        g.shape = c.shape;
        g.roofAngle = c.roofAngle;
        g.taper = c.taper;
        g.dome = c.dome;
        g.recalculate();
        network.configureFromGeometry (g);
        EXPECT_EQ (network.getScattering().getType(), c.type);
        EXPECT_NEAR (network.getScattering().getAsymmetry(), c.asymmetry, 1.0e-6f);
    }
}

TEST (FeedbackDelayNetwork, AxialFrequencyComesFromTheUnscaledHeight)
{
    struct Case
    {
        float height, scale, hz;
    };
    // 4 m gives 343 / (2 * 4) = 42.875 Hz at any scale. 0.5 m would give 343 Hz but is held at
    // 200, as is 0.1 m.
    for (const auto& c :
         {Case{4.0f, 1.0f, 42.875f}, Case{4.0f, 3.0f, 42.875f}, Case{0.5f, 1.0f, 200.0f}, Case{0.1f, 1.0f, 200.0f}})
    {
        FeedbackDelayNetwork network;
        network.prepare (44100.0);
        RoomGeometry g;
        g.height = c.height;
        g.scale = c.scale;
        g.recalculate();
        network.configureFromGeometry (g);
        EXPECT_FLOAT_EQ (network.getAxialFrequency(), c.hz) << c.height << " m x " << c.scale;
    }
}

TEST (FeedbackDelayNetwork, SettersClampTheirValues)
{
    FeedbackDelayNetwork network;
    network.prepare (44100.0);

    struct Case
    {
        float in, feedback, diffusion, brightness, depth, rate;
    };
    // The clamped targets run as follows: feedback 0.3 to 0.99999, diffusion 0 to 1, brightness
    // 0.1 to 2, depth 0 to 1, and rate 0.05 to 5. A NaN input lands on every upper bound.
    for (const auto& c : {Case{1.0f, 0.99999f, 1.0f, 1.0f, 1.0f, 1.0f}, Case{0.1f, 0.3f, 0.1f, 0.1f, 0.1f, 0.1f},
                          Case{10.0f, 0.99999f, 1.0f, 2.0f, 1.0f, 5.0f}, Case{-1.0f, 0.3f, 0.0f, 0.1f, 0.0f, 0.05f},
                          Case{std::nanf (""), 0.99999f, 1.0f, 2.0f, 1.0f, 5.0f}})
    {
        SCOPED_TRACE (c.in);
        network.setFeedback (c.in);
        network.setDiffusion (c.in);
        network.setBrightness (c.in);
        network.setModulationDepth (c.in);
        network.setModulationRate (c.in);
        EXPECT_EQ (network.getFeedbackTarget(), c.feedback);
        EXPECT_EQ (network.getDiffusionTarget(), c.diffusion);
        EXPECT_EQ (network.getBrightnessTarget(), c.brightness);
        EXPECT_EQ (network.getModulationDepthTarget(), c.depth);
        EXPECT_EQ (network.getModulationRate(), c.rate);
    }

    network.setModulationRate (10.0f);
    EXPECT_FLOAT_EQ (network.getLineModulationRate (0), 3.5f);
    EXPECT_FLOAT_EQ (network.getLineModulationRate (7), 5.25f);
}

TEST (FeedbackDelayNetwork, HigherBrightnessLeavesLessHighFrequencyTail)
{
    constexpr double rate = 44100.0;
    double previous = 0.0;
    for (float brightness : {0.1f, 0.5f, 1.0f, 1.5f, 2.0f})
    {
        SCOPED_TRACE (brightness);
        Settings s;
        s.feedback = 0.9f;
        s.brightness = brightness;
        auto network = makeNetwork (rate, s);
        const auto r = impulseResponse (*network, (std::size_t) (0.7 * rate));
        // Only the side output from 0.1 s to 0.7 s is measured, skipping the early reflections.
        const auto tail = orvtest::slice (r.side, (std::size_t) (0.1 * rate), (std::size_t) (0.6 * rate));
        const double high = orvtest::bandEnergy (tail, 4000.0, 16000.0, rate);
        EXPECT_GT (high, 0.0);
        if (previous > 0.0)
        {
            // Each brightness step must leave strictly less energy between 4 and 16 kHz than the
            // step before.
            EXPECT_LT (high, previous);
        }
        previous = high;
    }
}

TEST (FeedbackDelayNetwork, AbsorptionMorphShortensTheMidBandTail)
{
    constexpr double rate = 44100.0;
    // A low room: the absorption is felt most where the axial frequency is high.
    RoomGeometry low;
    low.height = 0.5f;
    // Each call builds a fresh network, so the morphs do not share state.
    auto midBandDecayDb = [&low] (float morph)
    {
        Settings s;
        s.feedback = 0.999f;
        s.brightness = 0.1f;
        s.morph = morph;
        auto network = makeNetwork (rate, s, low);
        const auto r = impulseResponse (*network, (std::size_t) (2.5 * rate));
        auto band = [&r] (double start)
        {
            const auto window = orvtest::slice (r.side, (std::size_t) (start * rate), (std::size_t) (0.5 * rate));
            return orvtest::bandEnergy (window, 700.0, 1400.0, rate);
        };
        // The change in 700 to 1400 Hz energy from the window at 0.5 s to the one at 2 s. A more
        // negative value means a faster mid-band decay.
        return 10.0 * std::log10 (band (2.0) / band (0.5));
    };

    // Heavy curtain absorbs far more around 1 kHz than the default concrete, plaster and drywall.
    const double plain = midBandDecayDb (0.0f);
    const double half = midBandDecayDb (0.5f);
    const double curtain = midBandDecayDb (1.0f);
    EXPECT_LT (half, plain);
    EXPECT_LT (curtain, half);
    // A full morph must decay at least 1.5 dB further than no morph.
    EXPECT_LT (curtain, plain - 1.5);
}

TEST (FeedbackDelayNetwork, ClearSilencesTheNetwork)
{
    constexpr double rate = 48000.0;
    auto network = makeNetwork (rate);
    roomstest::run (*network, roomstest::noise ((std::size_t) rate));
    network->clear();

    // An amplitude of 0 means only zeros go in after the clear.
    const auto r = impulseResponse (*network, 4096, 0.0f);
    EXPECT_LT (orvtest::peak (r.mid), 1.0e-9);
    EXPECT_LT (orvtest::peak (r.side), 1.0e-9);
    for (auto v : network->getLineOutputs())
        EXPECT_LT (std::abs (v), 1.0e-9f);
}

TEST (FeedbackDelayNetwork, ProcessAndSettersDoNotAllocate)
{
    auto network = makeNetwork (44100.0);
    RoomGeometry larger;
    larger.scale = 1.5f;
    // Recalculated before the counting scope opens, so only the network's own reconfiguration is
    // measured.
    larger.recalculate();
    const auto x = roomstest::noise (20000);

    // Counts allocations from here to the end of the test; the mid-stream reconfiguration and
    // setters must add none.
    orvtest::AllocationScope scope;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        if (n == 5000)
        {
            network->configureFromGeometry (larger);
            network->setFeedback (0.95f);
            network->setBrightness (1.5f);
            network->setDiffusion (0.9f);
            network->setModulationDepth (0.5f);
            network->setModulationRate (2.0f);
            network->setAbsorptionMorph (0.5f);
        }
        network->process (x[n]);
    }
    EXPECT_EQ (scope.count(), 0u);
}

TEST (FeedbackDelayNetwork, ExtremeInputAndSettingsStayFiniteAndBounded)
{
    Settings s;
    s.feedback = 1.0f;
    s.brightness = 0.1f;
    s.modDepth = 1.0f;
    s.modRate = 5.0f;
    s.morph = -3.0f; // outside 0 to 1: absorption below zero amplifies each pass
    auto network = makeNetwork (44100.0, s);
    auto x = roomstest::noise (44100);
    // Noise scaled to an amplitude of a million, far outside any normal signal.
    for (auto& v : x)
        v *= 1.0e6f;
    double peakOut = 0.0;
    for (auto v : x)
    {
        const float mid = network->process (v);
        ASSERT_TRUE (std::isfinite (mid) && std::isfinite (network->getSideOutput()));
        peakOut = std::max ({peakOut, (double) std::abs (mid), (double) std::abs (network->getSideOutput())});
    }
    // Despite the huge input and the amplifying absorption, no output sample may exceed 0.95.
    EXPECT_LE (peakOut, 0.95 + 1.0e-6);
}
