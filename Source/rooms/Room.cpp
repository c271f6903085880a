/*
 * Constructs rooms, pushes their geometry and settings into the network, and resets a room in
 * place around its existing network.
 */
#include "rooms/Room.h"

namespace Morrowhall
{
Room::Room (int roomId)
    : id (roomId)
    , name ("Room " + std::to_string (roomId))
{
    geometry.recalculate();
}

void Room::applyToNetwork() noexcept
{
    network.configureFromGeometry (geometry);
    network.setDiffusion (diffusion);
    network.setBrightness (brightness);
    network.setFeedback (feedback);
    network.setModulationDepth (modDepth);
    network.setModulationRate (modRate);
}

void Room::restart (int newId, double rate)
{
    // Moved aside first, since assigning a fresh Room replaces every field, the network too.
    FeedbackDelayNetwork kept (std::move (network));
    *this = Room (newId);
    network = std::move (kept);
    sampleRate = rate;
    network.restart (rate);
}
} // namespace Morrowhall
