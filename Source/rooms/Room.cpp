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
} // namespace Morrowhall
