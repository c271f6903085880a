// The four rooms' decay times against what their geometry and the decay mapping give.
//
// The expected time is computed here from the rooms' own definitions, not from the engine's
// constants: each room's line lengths from its shape and dimensions scaled by the size curve, the
// loop gain and pipe gains from the decay mapping (with the processor's flow of 0.2), and the
// lines' damping at the measured band. An energy model of the network then gives the output's
// decay: in a room whose scattering spreads every line's output evenly over all lines, the energy
// leaving the lines per sample, f, obeys f(t) = mean over lines k of g^2 f(t - d_k) (plus the input
// that entered each line d_k earlier); the room's mid and side outputs each carry a quarter of it
// (the side heard at once through the processor's widening, the mid 2048 samples later), and a
// pipe hands its room's mid output to the next room at the pipe gain squared (in amplitude). The model
// and the engine's output, in the octave around 500 Hz, are measured alike: the time the
// backward-integrated energy takes to fall from -20 to -50 dB, scaled to 60 dB: the late tail,
// where the slowest room's loop decides. Earlier, and above all in the smallest rooms, the
// shape comes from the rooms handing the sound on down the chain as much as from the loops.
//
// Left out of the model, each well under 2 % of the time: the surface absorption (a factor of
// about 0.999 per pass at 500 Hz), the pipes' filters (unity at 500 Hz), the delay modulation
// and the soft limiters (linear at these levels).
#include "rooms/DecayMapping.h"
#include "rooms/EngineRig.h"
#include "rooms/RoomsTestHelpers.h"
#include "support/Analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kSpeedOfSound = 343.0;
constexpr double kBandHz = 500.0;
constexpr double kBurstSeconds = 0.25;
constexpr double kStartDb = 20.0, kDropDb = 30.0;
constexpr std::size_t kMidLag = 2048; // samples: a room's mid output lags its side output
// The measured time over the model's lies within 0.92 to 1.05 in every room and size; 10 % either
// way fails, so a time 20 % off fails from anywhere in that spread.
constexpr double kExpectedRatio = 1.0, kTolerance = 0.1;

// The processor's fixed reverb settings.
constexpr double kFlow = 0.2;
constexpr double kBrightness = 0.55;

struct RoomPlan
{
    int shape; // 0 box, 2 trapezoid, 3 vault, 4 ramped vault
    double width, height, depth;
    double level, pan;
};

struct PipePlan
{
    int from, to;
    double metres;
};

struct Network
{
    std::vector<RoomPlan> rooms;
    std::vector<PipePlan> pipes;
};

/** The room choices' presets: rooms, their shapes and sizes, and the pipes that join them. */
Network networkOf (int preset)
{
    Network n;
    auto side = [] (int i) { return i % 2 == 1 ? 1.0 : -1.0; };
    auto chain = [&n] (int rooms)
    {
        for (int j = 0; j + 1 < rooms; ++j)
            n.pipes.push_back ({j, j + 1, 4.0 * j + 5.0});
    };
    auto star = [&n] (int rooms)
    {
        for (int k = 1; k < rooms; ++k)
            n.pipes.push_back ({0, k, 5.0 * (k - 1) + 3.0});
    };
    switch (preset)
    {
        case 6: // "Alcove": a chain of three ramped vaults
            for (int i = 0; i < 3; ++i)
            {
                const double w = 0.3 * i + 1.8;
                n.rooms.push_back ({4, w, 0.9 * w, 0.7 * w, 1.0, 0.6 * i / 2.0 - 0.3});
            }
            chain (3);
            break;
        case 5: // "Cloud": a star of six vaults
            for (int i = 0; i < 6; ++i)
            {
                const double w = 2.5 * i + 5.0;
                n.rooms.push_back ({3, w, 1.1 * w, 0.7 * w, 0.8, side (i) * 0.8 * ((i + 1) / 2) / 3.0});
            }
            star (6);
            break;
        case 9: // "Void": a chain of four trapezoids (taper 1)
            for (int i = 0; i < 4; ++i)
            {
                const double w = 3.0 * i + 8.0;
                n.rooms.push_back ({2, w, 1.5 * w, 0.5 * w, 0.8, 0.8 * i / 3.0 - 0.4});
            }
            chain (4);
            break;
        default: // "Abyss": a star of five boxes
            for (int i = 0; i < 5; ++i)
                n.rooms.push_back ({0, 15.0, 20.0, 10.0, 0.7, side (i) * 0.7 * ((i + 1) / 2) / 2.0});
            star (5);
            break;
    }
    n.rooms[0].level = 1.0;
    n.rooms[0].pan = 0.0;
    return n;
}

std::vector<double> pathLengths (const RoomPlan& r, double scale)
{
    const double w = r.width * scale, h = r.height * scale, d = r.depth * scale;
    std::vector<double> p;
    switch (r.shape)
    {
        case 0:
            p = {2 * w,
                 2 * h,
                 2 * d,
                 2 * std::hypot (w, h),
                 2 * std::hypot (w, d),
                 2 * std::hypot (h, d),
                 2 * std::sqrt (w * w + h * h + d * d),
                 4 * h};
            break;
        case 2:
            for (int k = 0; k < 8; ++k)
                p.push_back (2.0 * (w * (0.5 + 0.3 * k / 7.0) + h * (1.0 + 0.5 * k / 7.0)));
            break;
        default:
        {
            const double e = std::hypot (w, h);
            for (int k = 0; k < 8; ++k)
            {
                const double g =
                    r.shape == 3 ? (0.5 + 0.24 * std::sin (k * kPi / 7.0)) * 2.0 * e : (0.3 + 0.1 * k) * 1.2 * 2.0 * e;
                p.push_back (std::sqrt (g * g + 4.0 * d * d * (0.5 + k / 14.0)));
            }
        }
    }
    return p;
}

struct Mapping
{
    double networkGain; // per pass through a line, at the band
    double pipeGain;    // each of a pipe's two gains
    double scale;
};

Mapping mappingOf (double size, double decay)
{
    const auto written = roomstest::writtenDecay (size, decay, kFlow);

    // The lines' damping low-pass at the band.
    const double brightness = 2.0 - 1.8 * kBrightness;
    const double x = std::clamp ((brightness - 0.1) / 1.9, 0.0, 1.0);
    const double fc = std::clamp (16000.0 * std::pow (0.05, x), 200.0, 20000.0);
    const double c = 1.0 - std::exp (-2.0 * kPi * fc / kRate);
    const double w = 2.0 * kPi * kBandHz / kRate;
    const double damping = c / std::abs (1.0 - (1.0 - c) * std::exp (std::complex<double> (0.0, -w)));

    return {written.networkFeedback * damping, written.pipeGain, roomstest::writtenRoomScale (size)};
}

/** The model's output power, per sample, for a unit-power burst of the given length. */
std::vector<double> modelledPower (int preset, double size, double decay, std::size_t burst, std::size_t length)
{
    const auto net = networkOf (preset);
    const auto map = mappingOf (size, decay);
    const double g2 = map.networkGain * map.networkGain;

    struct RoomState
    {
        std::vector<std::size_t> delays;
        std::vector<double> flux;  // line-output energy per sample, by time
        std::vector<double> input; // energy entering the room per sample, by time
    };
    std::vector<RoomState> rooms (net.rooms.size());
    for (std::size_t i = 0; i < rooms.size(); ++i)
    {
        for (double metres : pathLengths (net.rooms[i], map.scale))
        {
            const double samples = std::max (10.0, std::min (0.5 * kRate, metres / kSpeedOfSound * kRate));
            rooms[i].delays.push_back ((std::size_t) std::lround (samples));
        }
        rooms[i].flux.assign (length, 0.0);
        rooms[i].input.assign (length, 0.0);
    }
    for (std::size_t n = 0; n < burst && n < length; ++n)
        rooms[0].input[n] = 1.0; // every preset here feeds its first room only

    std::vector<double> power (length, 0.0);
    const double pipe4 = std::pow (map.pipeGain, 4.0);
    for (std::size_t n = 0; n < length; ++n)
    {
        for (std::size_t i = 0; i < rooms.size(); ++i)
        {
            auto& r = rooms[i];
            double f = 0.0;
            for (auto d : r.delays)
                if (n >= d)
                    f += g2 * r.flux[n - d] + r.input[n - d];
            r.flux[n] = f / (double) r.delays.size();
            const double mid = 0.25 * r.flux[n], sidePower = 0.25 * r.flux[n];
            const auto& plan = net.rooms[i];
            const double angle = (plan.pan + 1.0) * kPi / 4.0;
            if (n + kMidLag < length)
                power[n + kMidLag] += plan.level * plan.level * mid;
            // The widening (fully on at the processor's width) adds the side, summed over the
            // rooms at half their two pan gains, as +d left and -d right with d = S / sqrt 2.
            const double sideGain = 0.5 * plan.level * (std::cos (angle) + std::sin (angle));
            power[n] += sideGain * sideGain * sidePower;
            for (const auto& p : net.pipes)
            {
                const auto travel = kMidLag + (std::size_t) std::lround (p.metres / kSpeedOfSound * kRate);
                if (p.from == (int) i && n + travel < length)
                    rooms[(size_t) p.to].input[n + travel] += pipe4 * mid;
            }
        }
    }
    return power;
}

/** Seconds for the backward-integrated energy, from `from` on, to fall from -kStartDb to
    -(kStartDb + kDropDb), scaled to 60 dB; negative when it never falls that far. */
double decaySeconds (const std::vector<double>& power, std::size_t from)
{
    std::vector<double> integral (power.size() - from + 1, 0.0);
    for (std::size_t n = power.size(); n-- > from;)
        integral[n - from] = integral[n - from + 1] + power[n];
    const double total = integral[0];
    long start = -1, end = -1;
    for (std::size_t n = 0; n < integral.size(); ++n)
    {
        const double db = 10.0 * std::log10 (std::max (integral[n], 1e-300) / total);
        if (start < 0 && db <= -kStartDb)
            start = (long) n;
        if (db <= -(kStartDb + kDropDb))
        {
            end = (long) n;
            break;
        }
    }
    if (start < 0 || end < 0)
        return -1.0;
    return (double) (end - start) / kRate * 60.0 / kDropDb;
}

/** Two cascaded band-passes (constant peak gain) around the band, one octave wide. */
struct BandPass
{
    double b0, b2, a1, a2;
    double x1[2]{}, x2[2]{}, y1[2]{}, y2[2]{};

    BandPass()
    {
        const double w0 = 2.0 * kPi * kBandHz / kRate;
        const double alpha = std::sin (w0) / (2.0 * std::sqrt (2.0));
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos (w0) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        for (int s = 0; s < 2; ++s)
        {
            const double y = b0 * x + b2 * x2[s] - a1 * y1[s] - a2 * y2[s];
            x2[s] = x1[s];
            x1[s] = x;
            y2[s] = y1[s];
            y1[s] = y;
            x = y;
        }
        return x;
    }
};

std::vector<double> measuredPower (int preset, double size, double decay, std::size_t burst, std::size_t length)
{
    roomstest::ReverbSettings s;
    s.roomSize = (float) size;
    s.roomDecay = (float) decay;
    std::vector<double> power (length, 0.0);
    // A short tail has few room modes in the band, so one burst's decay varies with the noise
    // that excited them: the energy of several bursts is summed.
    const int bursts = (double) length / kRate <= 3.0 ? 6 : 1;
    for (int seed = 1; seed <= bursts; ++seed)
    {
        auto engine = roomstest::makeEngine (preset, s, kRate);
        auto input = roomstest::noise (burst, (unsigned) seed);
        for (auto& x : input)
            x *= 0.1f; // well inside the limiters' linear range
        const auto out = roomstest::render (*engine, input, length - burst);
        BandPass left, right;
        for (std::size_t n = 0; n < length; ++n)
        {
            const double l = left.process (out.left[n]), r = right.process (out.right[n]);
            power[n] += l * l + r * r;
        }
    }
    return power;
}

struct DecayCase
{
    const char* room;
    int preset;
    double size, decay;
    double seconds; // rendered, burst included: enough for the tail to fall well past the range
};

// Sizes below 0.43 are small rooms, where the mapping lowers both gains.
constexpr DecayCase kCases[] = {
    {"Alcove", 6, 0.2, 0.5, 2.0},  {"Alcove", 6, 0.5, 0.6, 2.0}, {"Alcove", 6, 1.0, 0.5, 2.0},
    {"Alcove", 6, 0.5, 0.75, 3.0}, {"Alcove", 6, 0.5, 0.9, 6.0}, {"Cloud", 5, 0.2, 0.4, 2.0},
    {"Cloud", 5, 0.5, 0.6, 4.0},   {"Cloud", 5, 0.8, 0.5, 4.0},  {"Cloud", 5, 0.5, 0.75, 6.0},
    {"Cloud", 5, 0.5, 0.9, 16.0},  {"Void", 9, 0.2, 0.4, 3.0},   {"Void", 9, 0.5, 0.6, 6.0},
    {"Void", 9, 0.8, 0.5, 6.0},    {"Void", 9, 0.5, 0.75, 10.0}, {"Void", 9, 0.5, 0.9, 36.0},
    {"Abyss", 2, 0.2, 0.4, 3.0},   {"Abyss", 2, 0.5, 0.6, 6.0},  {"Abyss", 2, 1.0, 0.5, 8.0},
    {"Abyss", 2, 0.5, 0.75, 10.0}, {"Abyss", 2, 0.5, 0.9, 24.0},
};

void PrintTo (const DecayCase& c, std::ostream* out) { *out << c.room << " size " << c.size << " decay " << c.decay; }

class RoomDecay : public ::testing::TestWithParam<DecayCase>
{
};

TEST_P (RoomDecay, FollowsTheGeometryAndTheDecayMapping)
{
    const auto& c = GetParam();
    const auto burst = (std::size_t) std::lround (kBurstSeconds * kRate);
    const auto length = (std::size_t) std::lround (c.seconds * kRate);

    // From the moment the mid outputs, which lag the side outputs, have stopped taking in the burst.
    const std::size_t from = burst + kMidLag;
    const double expected = decaySeconds (modelledPower (c.preset, c.size, c.decay, burst, length), from);
    const double measured = decaySeconds (measuredPower (c.preset, c.size, c.decay, burst, length), from);
    ASSERT_GT (expected, 0.0) << "the render is too short for the model's tail";
    ASSERT_GT (measured, 0.0) << "the tail never fell " << kStartDb + kDropDb << " dB";
    EXPECT_NEAR (measured / expected, kExpectedRatio, kTolerance)
        << c.room << " size " << c.size << " decay " << c.decay << ": " << measured << " s, expected " << expected
        << " s";
}

std::string nameOf (const ::testing::TestParamInfo<DecayCase>& info)
{
    const auto& c = info.param;
    return std::string (c.room) + "_size" + std::to_string ((int) std::lround (c.size * 100)) + "_decay" +
           std::to_string ((int) std::lround (c.decay * 100));
}

INSTANTIATE_TEST_SUITE_P (Rooms, RoomDecay, ::testing::ValuesIn (kCases), nameOf);
} // namespace
