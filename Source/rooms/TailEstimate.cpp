#include "rooms/TailEstimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Morrowhall
{
namespace
{
// Energy scattered evenly over a room's lines loses 20 log10(1/g) dB per pass of the mean line,
// which sets each room's pace; absorption and damping only shorten it.
constexpr double kTailDepthDb = 100.0; // full scale down to below anything audible

// A room fed through pipes starts below the first room by the pipes' gains, lifted by its own
// loop (a loop of gain g holds 1 / (1 - g^2) times the power it is fed) and by the pipe's
// resonance, whose 2.25 peak is mixed in at 0.3.
constexpr double kPipePeakDb = 2.77;

// Rooms in series build up before they fall, and the modulation and the mixing spread the pace:
// measured falls stay within this share of the paced one.
constexpr double kBuildUpAllowance = 1.3;

// The rooms' 5 Hz output blockers settle this long over the same depth.
constexpr double kBlockerHz = 5.0;
constexpr double kDbPerNeper = 8.6858896;
constexpr double kBlockerSettleSeconds = kTailDepthDb / kDbPerNeper / (2.0 * 3.14159265358979323846 * kBlockerHz);

// A tail longer than this is a room that holds its sound.
constexpr double kHoldSeconds = 300.0;

using RoomLevels = std::array<double, NetworkGraph::kMaxRooms>;

bool isKnownId (int id) noexcept { return id >= 0 && id < static_cast<int> (NetworkGraph::kMaxRooms); }

/** Each room's level against the first room's in dB, from the pipes that feed it; where the
    pipes make a loop every room counts as loud as the first. */
RoomLevels roomLevels (const NetworkGraph& graph) noexcept
{
    RoomLevels level{};
    if (!graph.isAcyclic())
        return level;

    std::array<bool, NetworkGraph::kMaxRooms> placed{};
    for (const int id : graph.getProcessingOrder())
    {
        const auto* room = graph.findRoom (id);
        if (room == nullptr || !isKnownId (id))
            continue;
        const double g = room->network.getFeedbackTarget();
        const double loopDb = -10.0 * std::log10 (1.0 - g * g);

        bool fed = false;
        double loudest = -std::numeric_limits<double>::infinity();
        for (std::size_t c = 0; c < graph.getNumConnections(); ++c)
        {
            const auto& connection = graph.getConnection (c);
            const int from = connection.fromRoom;
            if (connection.toRoom != id || !isKnownId (from) || !placed[(std::size_t) from])
                continue;
            const double gain = std::max (1.0e-6, (double) connection.inputGain * connection.outputGain);
            loudest = std::max (loudest, level[(std::size_t) from] + 20.0 * std::log10 (gain) + loopDb + kPipePeakDb);
            fed = true;
        }
        level[(std::size_t) id] = fed ? loudest : 0.0;
        placed[(std::size_t) id] = true;
    }
    return level;
}
} // namespace

double estimateTailSeconds (const NetworkGraph& graph) noexcept
{
    const double rate = graph.getSampleRate();
    const auto level = roomLevels (graph);
    const double loudest = std::max (0.0, *std::max_element (level.begin(), level.end()));

    // What the sound passes through once: the pre-delay, every room's mid lag and every pipe.
    double passage = graph.preDelayLine.getTargetDelay();
    double fallSeconds = 0.0;
    for (std::size_t i = 0; i < graph.getNumRooms(); ++i)
    {
        const auto& room = graph.getRoom (i);
        const auto& network = room.network;
        passage += static_cast<double> (FeedbackDelayNetwork::kMidDelaySamples);
        if (network.getNumLines() == 0)
            continue;

        double lineSamples = 0.0;
        for (std::size_t k = 0; k < network.getNumLines(); ++k)
            lineSamples += static_cast<double> (network.getLine (k).getTargetDelay());
        const double meanLineSeconds = lineSamples / static_cast<double> (network.getNumLines()) / rate;
        const double dbPerPass = -20.0 * std::log10 (static_cast<double> (network.getFeedbackTarget()));
        const double startDb = isKnownId (room.id) ? level[(std::size_t) room.id] - loudest : 0.0;
        const double depthDb = kTailDepthDb + startDb;
        if (depthDb > 0.0)
            fallSeconds = std::max (fallSeconds, depthDb * meanLineSeconds / dbPerPass);
    }
    for (std::size_t j = 0; j < graph.getNumPipes(); ++j)
        passage += graph.getPipe (j).getDelayLine().getTargetDelay();

    const double seconds = passage / rate + kBlockerSettleSeconds + kBuildUpAllowance * fallSeconds;
    return seconds > kHoldSeconds ? std::numeric_limits<double>::infinity() : seconds;
}
} // namespace Morrowhall
