/*
 * Measures one feedback-delay-network room built from the default geometry on two seconds of noise
 * at three rates. It reports nanoseconds per sample and the real-time factor. When eight-wide
 * lanes are available, the run is repeated with the four-wide lanes for comparison.
 */
#include "Bench.h"

#include "rooms/FeedbackDelayNetwork.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr double kSecondsOfAudio = 2.0;
constexpr int kRepeats = 5; // the fastest run counts: the machine may be busy with other work

/** Seconds of processing time per second of audio for one room of the default box. */
double roomRealTimeFactor (double sampleRate, bool eightWide, double& nanosecondsPerSample)
{
    auto network = std::make_unique<Morrowhall::FeedbackDelayNetwork>();
    // The lane width is chosen before prepare.
    network->setEightWideLanes (eightWide);
    network->prepare (sampleRate);
    Morrowhall::RoomGeometry geometry;
    geometry.recalculate();
    network->configureFromGeometry (geometry);
    network->setFeedback (0.9f);
    network->setModulationDepth (0.3f);

    const auto length = static_cast<std::size_t> (kSecondsOfAudio * sampleRate);
    // Input length follows the rate: 88200 samples at 44.1 kHz and 192000 at 96 kHz, from seed 7.
    const auto input = orvbench::noise (length, 7);

    float sink = 0.0f;
    const auto seconds = orvbench::fastestSeconds (kRepeats,
                                                   [&]
                                                   {
                                                       for (auto v : input)
                                                           sink += network->process (v) + network->getSideOutput();
                                                   });
    // Example: 0.005 s for 88200 samples is about 56.7 ns per sample.
    nanosecondsPerSample = seconds * 1.0e9 / static_cast<double> (length);
    if (sink == 12345.0f) // keeps the loop from being optimised away
        std::puts ("");
    // Example: the same 0.005 s over 2 s of audio gives a factor of 0.0025, which is 400x faster
    // than real time.
    return seconds / kSecondsOfAudio;
}

void printRoomRates (bool eightWide)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        double ns = 0.0;
        const double factor = roomRealTimeFactor (rate, eightWide, ns);
        std::printf ("  %6.0f Hz: %6.1f ns/sample, real-time factor %.4f (%.0fx faster than real time)\n", rate, ns,
                     factor, 1.0 / factor);
    }
}
} // namespace

void runRoomBenchmarks()
{
    const bool eightWide = Morrowhall::FeedbackDelayNetwork::eightWideLanesAvailable();
    std::printf ("Reverb room (FeedbackDelayNetwork, 8 lines, mono in, mid + side out)%s\n",
                 eightWide ? ", eight-wide lanes" : ", four-wide lanes");
    printRoomRates (eightWide);
    // The four-wide table is printed only as a second pass when the wider lanes were used first.
    if (eightWide)
    {
        std::printf ("Reverb room, the four-wide fallback on the same processor\n");
        printRoomRates (false);
    }
}
