#pragma once

#include "rooms/FeedbackDelayNetwork.h"
#include "rooms/RoomGeometry.h"

#include <string>

namespace Morrowhall
{
/** One simulated room of the network graph: its geometry, its feedback delay network and the
    settings the graph and the engine push into that network. The graph owns every room and
    writes the fields directly; applyToNetwork() hands geometry and settings to the network. */
class Room
{
public:
    /** A room with the default geometry (recalculated) and an unprepared network. Allocates. */
    explicit Room (int roomId);

    /** Configures the network from the geometry, then pushes diffusion, brightness, feedback and
        modulation through the network's setters, which clamp them. Call off the audio thread or
        between samples under the engine's lock. */
    void applyToNetwork() noexcept;

    /** Becomes exactly a new room with this id whose network is prepared at the rate, keeping
        the network's buffers: at the rate they were sized for, nothing is allocated. */
    void restart (int newId, double rate);

    int id = 0;
    std::string name; // "Room <id>"
    double sampleRate = 44100.0;
    RoomGeometry geometry;
    FeedbackDelayNetwork network;

    float level = 1.0f;          // linear output gain
    float pan = 0.0f;            // -1 left to +1 right
    float diffusion = 0.5f;      // 0 to 1
    float brightness = 1.0f;     // 0.1 to 2
    float feedback = 1.0f;       // network loop gain as requested
    float modDepth = 0.3f;       // 0 to 1
    float modRate = 1.0f;        // Hz
    float rmsSensitivity = 0.0f; // weight of the room's level in its absorption morph

    /** Sum of everything fed to the room for the current sample; the graph consumes it. */
    float input = 0.0f;
};
} // namespace Morrowhall
