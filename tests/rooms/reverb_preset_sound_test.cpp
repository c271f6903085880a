#include "DecayMapping.h"
#include "EngineRig.h"
#include "RoomsTestHelpers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace Morrowhall;

namespace
{
constexpr double kRate = 44100.0;
constexpr double kWindowSeconds = 0.01; // a whole number of samples at 44.1, 48 and 96 kHz

/** Energy level in dB of both channels per 10 ms window, appended to levels. */
void appendLevels (const roomstest::Stereo& y, std::vector<double>& levels, double rate = kRate)
{
    const auto window = (std::size_t) std::lround (kWindowSeconds * rate);
    for (std::size_t start = 0; start + window <= y.left.size(); start += window)
    {
        double energy = 0.0;
        for (std::size_t n = start; n < start + window; ++n)
            energy += (double) y.left[n] * y.left[n] + (double) y.right[n] * y.right[n];
        levels.push_back (10.0 * std::log10 (energy / (double) window + 1.0e-30));
    }
}

/** Decay time from a straight-line fit of the level after the loudest window, from 10 dB to
    50 dB below it (or to the end of the signal). Zero without enough tail to fit. */
double slopeT60 (const std::vector<double>& levels)
{
    const auto loudest = (std::size_t) (std::max_element (levels.begin(), levels.end()) - levels.begin());
    const double top = levels[loudest];
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    double count = 0.0;
    auto i = loudest;
    while (i < levels.size() && levels[i] > top - 10.0)
        ++i;
    for (; i < levels.size() && levels[i] > top - 50.0; ++i)
    {
        const double t = (double) i * kWindowSeconds;
        sx += t;
        sy += levels[i];
        sxx += t * t;
        sxy += t * levels[i];
        count += 1.0;
    }
    if (count < 10.0)
        return 0.0;
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return slope < 0.0 ? -60.0 / slope : 1.0e9;
}

/** A 10 ms noise burst. */
orvtest::Signal noiseBurst (double rate = kRate)
{
    return roomstest::noise ((std::size_t) std::lround (0.01 * rate), 21);
}

/** A 20 ms Hann-windowed 1 kHz tone: the same excitation at every sample rate. */
orvtest::Signal toneBurst (double rate)
{
    auto x = roomstest::sine (1000.0, rate, (std::size_t) std::lround (0.02 * rate), 0.5);
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] *= (float) (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * (double) n / (double) x.size()));
    return x;
}

/** A fresh network's lines glide from their initial lengths to the room's for the first tens of
    milliseconds (a fixed share per sample, so faster at higher rates); measurements of decay
    start once that has settled. */
constexpr double kSettleSeconds = 0.3;

/** Decay time of a settled preset's response to an excitation, rendered for the given length. */
double presetT60 (int preset, const roomstest::ReverbSettings& s, double seconds, double rate = kRate,
                  bool tone = false)
{
    auto engine = roomstest::makeEngine (preset, s, rate);
    roomstest::render (*engine, {}, (std::size_t) (kSettleSeconds * rate));
    std::vector<double> levels;
    appendLevels (
        roomstest::render (*engine, tone ? toneBurst (rate) : noiseBurst (rate), (std::size_t) (seconds * rate)),
        levels, rate);
    return slopeT60 (levels);
}

bool isRing (int preset) { return kReverbPresets.topology[(std::size_t) preset] == Ring; }

class PresetSweep : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P (PresetSweep, StaysFiniteAndBoundedAndAcyclicTailsFall)
{
    const int preset = GetParam();

    // Full-scale noise drives every soft clip; the rings are also run at the top of the decay
    // range, where their loops sustain themselves.
    std::vector<float> decays{0.0f, 0.6f, 0.9f};
    if (isRing (preset))
        decays.push_back (1.0f);
    const auto loud = roomstest::noise ((std::size_t) (0.5 * kRate), 17);
    for (const float decay : decays)
    {
        SCOPED_TRACE (testing::Message() << "decay " << decay);
        roomstest::ReverbSettings s;
        s.roomDecay = decay;
        auto engine = roomstest::makeEngine (preset, s);
        const auto y = roomstest::render (*engine, loud, (std::size_t) (1.5 * kRate));
        ASSERT_TRUE (orvtest::allFinite (y.left) && orvtest::allFinite (y.right));
        // Each room's output is soft-clipped below 0.95 and the wet gain is 1.4; a few rooms
        // summed, widened and filtered stay well inside this.
        EXPECT_LT (std::max (orvtest::peak (y.left), orvtest::peak (y.right)), 6.0);
    }

    if (isRing (preset))
        return;

    // At decay 0.6 a burst's tail falls 60 dB below its loudest 10 ms within 10 s (rendered in
    // half-second pieces until a whole second has stayed below).
    auto engine = roomstest::makeEngine (preset, {});
    std::vector<double> levels;
    appendLevels (roomstest::render (*engine, noiseBurst()), levels);
    const auto windowsPerSecond = (std::size_t) std::lround (1.0 / kWindowSeconds);
    double fallSeconds = -1.0;
    while (levels.size() * kWindowSeconds < 11.0)
    {
        appendLevels (roomstest::render (*engine, {}, (std::size_t) (0.5 * kRate)), levels);
        const double loudest = *std::max_element (levels.begin(), levels.end());
        std::size_t lastAbove = 0;
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (levels[i] > loudest - 60.0)
                lastAbove = i;
        if (levels.size() - lastAbove > windowsPerSecond)
        {
            fallSeconds = (double) (lastAbove + 1) * kWindowSeconds;
            break;
        }
    }
    EXPECT_GT (fallSeconds, 0.0) << "the tail did not fall 60 dB within 10 s";
    EXPECT_LT (fallSeconds, 10.0);
}

INSTANTIATE_TEST_SUITE_P (EveryPreset, PresetSweep, testing::Range (0, kNumReverbPresets),
                          [] (const testing::TestParamInfo<int>& preset)
                          { return "Preset" + std::to_string (preset.param); });

namespace
{
class ProcessorPresetDecay : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P (ProcessorPresetDecay, RisesWithDecayAndSize)
{
    const int preset = GetParam();

    std::vector<double> byDecay;
    for (const float decay : {0.0f, 0.6f, 0.9f})
    {
        roomstest::ReverbSettings s;
        s.roomDecay = decay;
        byDecay.push_back (presetT60 (preset, s, 3.0));
    }
    SCOPED_TRACE (testing::Message() << "T60 at decay 0, 0.6, 0.9: " << byDecay[0] << ", " << byDecay[1] << ", "
                                     << byDecay[2] << " s");
    EXPECT_GT (byDecay[0], 0.1);
    EXPECT_GT (byDecay[1], 1.08 * byDecay[0]);
    EXPECT_GT (byDecay[2], 1.5 * byDecay[1]);

    std::vector<double> bySize;
    for (const float size : {0.2f, 0.5f, 1.0f})
    {
        roomstest::ReverbSettings s;
        s.roomSize = size;
        bySize.push_back (presetT60 (preset, s, 3.0));
    }
    SCOPED_TRACE (testing::Message() << "T60 at size 0.2, 0.5, 1: " << bySize[0] << ", " << bySize[1] << ", "
                                     << bySize[2] << " s");
    EXPECT_GT (bySize[1], 1.1 * bySize[0]);
    EXPECT_GT (bySize[2], 1.2 * bySize[1]);
}

// The presets the room choice reaches: Alcove, Cloud, Void, Abyss.
INSTANTIATE_TEST_SUITE_P (RoomChoices, ProcessorPresetDecay, testing::Values (6, 5, 9, 2),
                          [] (const testing::TestParamInfo<int>& preset)
                          { return "Preset" + std::to_string (preset.param); });

namespace
{
/** Level in dB of both channels per 50 ms window of a 0.5 s chord (four sines, mono) and the
    30 s after it, with the dry signal in an even mix. Stops early once the tail has fallen
    80 dB below the chord's end. */
struct ChordTail
{
    static constexpr double kWindow = 0.05;
    static constexpr double kChordSeconds = 0.5;
    static constexpr double kTailSeconds = 30.0;
    static constexpr double kEnoughFall = 80.0; // dB: well past every bound the tests ask for
    static constexpr std::size_t kWindowsPerSecond = 20;
    std::vector<double> levels;
    double chordEnd = 0.0; // the loudest window within 0.1 s after the chord: its end as heard
    std::size_t firstAfter = 0;

    /** Whose gains the pipes carry: the engine's, or the decay mapping's as written, unbounded. */
    enum class Pipes
    {
        asBuilt,
        asWritten
    };

    ChordTail (int preset, float size, float decay, Pipes pipes = Pipes::asBuilt)
    {
        roomstest::ReverbSettings s;
        s.roomSize = size;
        s.roomDecay = decay;
        s.space = 0.5f;
        auto engine = roomstest::makeEngine (preset, s);
        if (pipes == Pipes::asWritten)
        {
            // The graph reads every pipe's gains at each sample, so these are the ones it rings with.
            auto& graph = const_cast<NetworkGraph&> (engine->getGraph());
            const auto gain = (float) roomstest::writtenDecay (size, decay, s.flow).pipeGain;
            for (std::size_t c = 0; c < graph.getNumConnections(); ++c)
                graph.getConnection (c).inputGain = graph.getConnection (c).outputGain = gain;
            graph.settlePipeGains();
        }

        const auto window = (std::size_t) std::lround (kWindow * kRate);
        const auto chord = (std::size_t) std::lround (kChordSeconds * kRate);
        const auto total = chord + (std::size_t) (kTailSeconds * kRate);
        constexpr double notes[] = {130.81, 196.0, 261.63, 329.63};
        double energy = 0.0;
        float l = 0.0f, r = 0.0f;
        for (std::size_t n = 0; n < total; ++n)
        {
            float x = 0.0f;
            if (n < chord)
                for (const double hz : notes)
                    x += (float) (0.05 * std::sin (2.0 * 3.14159265358979323846 * hz * (double) n / kRate));
            engine->process (x, x, l, r);
            energy += (double) l * l + (double) r * r;
            if ((n + 1) % window != 0)
                continue;
            levels.push_back (10.0 * std::log10 (energy / (double) window + 1.0e-30));
            energy = 0.0;

            const auto chordWindows = chord / window;
            if (levels.size() == chordWindows + 2)
            {
                chordEnd = *std::max_element (levels.end() - 3, levels.end());
                firstAfter = levels.size();
            }
            if (firstAfter > 0 && levels.back() < chordEnd - kEnoughFall)
                break;
        }
    }

    /** How far the loudest window after the chord rises above its end, in dB. */
    double rise() const
    {
        return *std::max_element (levels.begin() + (std::ptrdiff_t) firstAfter, levels.end()) - chordEnd;
    }

    /** How far the loudest one-second stretch from 3 s after the chord on rises above the loudest
        window of those first 3 s, in dB: a tail that holds may swing, one that climbs does not. */
    double lateClimb() const
    {
        const auto early = firstAfter + 3 * kWindowsPerSecond;
        if (levels.size() < early + kWindowsPerSecond)
            return -kEnoughFall; // fell away early
        const double earlyLoudest =
            *std::max_element (levels.begin() + (std::ptrdiff_t) firstAfter, levels.begin() + (std::ptrdiff_t) early);
        double latest = -1.0e9;
        for (auto i = early; i + kWindowsPerSecond <= levels.size(); ++i)
        {
            double energy = 0.0;
            for (auto k = i; k < i + kWindowsPerSecond; ++k)
                energy += std::pow (10.0, levels[k] / 10.0);
            latest = std::max (latest, 10.0 * std::log10 (energy / (double) kWindowsPerSecond));
        }
        return latest - earlyLoudest;
    }

    /** Seconds from the chord's end until the level first lies `depth` dB below it (placed
        between the windows on either side by their levels); infinite if it never does. */
    double fallSeconds (double depth) const
    {
        const double target = chordEnd - depth;
        for (auto i = firstAfter; i < levels.size(); ++i)
            if (levels[i] < target)
            {
                const double share = (levels[i - 1] - target) / (levels[i - 1] - levels[i]);
                return ((double) i + share) * kWindow - kChordSeconds;
            }
        return std::numeric_limits<double>::infinity();
    }

    /** The level of the second around `seconds` after the chord, relative to the chord's end;
        -kEnoughFall once the tail has fallen that far. */
    double levelAfter (double seconds) const
    {
        const auto from = (std::size_t) std::lround ((kChordSeconds + seconds - 0.5) / kWindow);
        const auto to = from + kWindowsPerSecond;
        if (to > levels.size())
            return -kEnoughFall;
        double energy = 0.0;
        for (auto i = from; i < to; ++i)
            energy += std::pow (10.0, levels[i] / 10.0);
        return std::max (-kEnoughFall, 10.0 * std::log10 (energy / (double) kWindowsPerSecond) - chordEnd);
    }

    /** The level of the last second rendered, relative to the chord's end; far down when the
        tail fell away early. */
    double levelAtEnd() const
    {
        if (levels.back() < chordEnd - kEnoughFall)
            return -kEnoughFall;
        double energy = 0.0;
        for (auto i = levels.size() - kWindowsPerSecond; i < levels.size(); ++i)
            energy += std::pow (10.0, levels[i] / 10.0);
        return 10.0 * std::log10 (energy / (double) kWindowsPerSecond) - chordEnd;
    }
};

struct RoomAndSize
{
    const char* room;
    int preset;
    float size;
};

void PrintTo (const RoomAndSize& c, std::ostream* os) { *os << c.room << ", size " << c.size; }

/** The presets the room choice reaches, from the smallest size up; below 0.43 the rooms are
    small, and those near 0.4 come close to holding from decay 0.95 on. */
std::vector<RoomAndSize> roomChoicesBySize()
{
    std::vector<RoomAndSize> cases;
    for (const auto& [room, preset] :
         {std::pair{"Alcove", 6}, std::pair{"Cloud", 5}, std::pair{"Void", 9}, std::pair{"Abyss", 2}})
        for (const float size : {0.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.75f, 1.0f})
            cases.push_back ({room, preset, size});
    return cases;
}

class RoomTail : public testing::TestWithParam<RoomAndSize>
{
};
} // namespace

TEST_P (RoomTail, LengthensAsTheDecayRisesAndNeverClimbs)
{
    // Up to decay 0.9 the rooms and pipes follow the decay mapping as it is; a swell after the
    // chord is part of that sound. Above it, rooms that nearly hold their sound must not keep
    // gathering what the pipes feed them: the tail may swell a little more than at 0.9, and may
    // hold and swing, but never climb; and each step up the knob leaves it at least as loud
    // later on, as a longer decay should.
    const auto [room, preset, size] = GetParam();
    constexpr float kDecays[] = {0.9f, 0.91f, 0.92f, 0.93f, 0.94f, 0.95f, 0.96f, 0.97f, 0.98f, 0.99f, 1.0f};
    constexpr double kLaterSeconds[] = {5.0, 10.0, 20.0, 30.0};
    constexpr double kLevelSlack = 1.0; // dB: the rooms' modulation swings a held level by about as much

    std::vector<ChordTail> tails;
    for (const float decay : kDecays)
        tails.emplace_back (preset, size, decay);

    const double allowedRise = std::max (6.0, tails.front().rise() + 2.0);
    for (std::size_t k = 1; k < tails.size(); ++k)
    {
        const auto& tail = tails[k];
        SCOPED_TRACE (testing::Message() << "decay " << kDecays[k]);
        ASSERT_GT (tail.firstAfter, 0u);
        EXPECT_LT (tail.rise(), allowedRise);
        EXPECT_LT (tail.lateClimb(), 3.0);
        for (const double seconds : kLaterSeconds)
            EXPECT_GE (tail.levelAfter (seconds), tails[k - 1].levelAfter (seconds) - kLevelSlack)
                << seconds << " s after the chord, against decay " << kDecays[k - 1];
    }

    // The top of the knob holds the large rooms (small ones ring short at any decay).
    const bool longRoom = preset == 9 || preset == 2;
    if (longRoom && size >= 0.5f)
    {
        EXPECT_GT (tails.back().levelAtEnd(), -40.0) << "the top of the decay should hold";
    }
}

INSTANTIATE_TEST_SUITE_P (RoomChoices, RoomTail, testing::ValuesIn (roomChoicesBySize()),
                          [] (const testing::TestParamInfo<RoomAndSize>& p) {
                              return std::string (p.param.room) + "Size" +
                                     std::to_string ((int) std::lround (p.param.size * 100.0f));
                          });

namespace
{
struct RoomAndDecay
{
    const char* room;
    int preset;
    float decay;
};

void PrintTo (const RoomAndDecay& c, std::ostream* os) { *os << c.room << ", decay " << c.decay; }

class SmallRoomTail : public testing::TestWithParam<RoomAndDecay>
{
};
} // namespace

TEST_P (SmallRoomTail, FallsAsLongAsWithTheDecaysOwnCoupling)
{
    // At the smallest size the small-room factor keeps the rooms' loop gain near 0.94 even at the
    // top of the decay: their tail only falls, however strongly the pipes join them, so nothing
    // holds the pipes back there. The chord takes as long to fall 60 dB as with every pipe at the
    // decay's own coupling.
    const auto c = GetParam();
    const ChordTail built (c.preset, 0.0f, c.decay);
    const ChordTail written (c.preset, 0.0f, c.decay, ChordTail::Pipes::asWritten);
    const double expected = written.fallSeconds (60.0);
    ASSERT_LT (expected, ChordTail::kTailSeconds);
    EXPECT_NEAR (built.fallSeconds (60.0) / expected, 1.0, 0.1)
        << "fell 60 dB in " << built.fallSeconds (60.0) << " s, with the decay's coupling in " << expected << " s";
}

INSTANTIATE_TEST_SUITE_P (RoomChoices, SmallRoomTail,
                          testing::Values (RoomAndDecay{"Alcove", 6, 0.95f}, RoomAndDecay{"Alcove", 6, 1.0f},
                                           RoomAndDecay{"Cloud", 5, 0.95f}, RoomAndDecay{"Cloud", 5, 1.0f},
                                           RoomAndDecay{"Void", 9, 0.95f}, RoomAndDecay{"Void", 9, 1.0f},
                                           RoomAndDecay{"Abyss", 2, 0.95f}, RoomAndDecay{"Abyss", 2, 1.0f}),
                          [] (const testing::TestParamInfo<RoomAndDecay>& p) {
                              return std::string (p.param.room) + "Decay" +
                                     std::to_string ((int) std::lround (p.param.decay * 100.0f));
                          });

TEST (ReverbPresetSound, RebuildingWhileTheTailRingsIsClean)
{
    // Tear the network down and build it again, preset after preset, with sound running in
    // between; processing after every rebuild allocates nothing.
    auto engine = roomstest::makeEngine (2);
    const auto input = roomstest::noise (4096, 23);
    float l = 0.0f, r = 0.0f;
    for (const int preset : {2, 5, 9, 6, 1, 8, 4, 0, 7, 3, 10, 2, 2})
    {
        SCOPED_TRACE (testing::Message() << "preset " << preset);
        roomstest::rebuild (*engine, preset);
        ASSERT_EQ (engine->getCurrentPreset(), preset);

        orvtest::AllocationScope scope;
        double energy = 0.0;
        for (const float x : input)
        {
            engine->process (x, x, l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
            energy += (double) l * l + (double) r * r;
        }
        EXPECT_EQ (scope.count(), 0u);
        EXPECT_GT (energy, 0.0);
    }
}

TEST (ReverbPresetSound, DecayTimeHoldsAcrossSampleRates)
{
    // Line and pipe lengths, filters and smoothing follow the rate, so a tone's tail lasts as
    // long at 48 and 96 kHz as at 44.1 kHz. (Each room's mid output lags by a fixed 2048
    // samples, so where rooms in series ring briefly, as in Alcove, the sum's shape does vary
    // with the rate; these large rooms ring long enough for the lag not to matter.)
    for (const int preset : {2, 9})
    {
        SCOPED_TRACE (testing::Message() << "preset " << preset);
        const double reference = presetT60 (preset, {}, 3.0, kRate, true);
        for (const double rate : {48000.0, 96000.0})
        {
            const double seconds = presetT60 (preset, {}, 3.0, rate, true);
            EXPECT_NEAR (seconds, reference, 0.08 * reference) << rate << " Hz";
        }
    }
}
