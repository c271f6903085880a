/*
 * Times the whole processor holding the chord with each of four room values at 44.1 and 96 kHz,
 * reporting each run through report.
 */
#include "Bench.h"
#include "HeldChord.h"

namespace orvbench
{
void runReverbRoomBenchmarks()
{
    struct RoomChoice
    {
        const char* scenario;
        // The plain value applied to "room"; each scenario string names the preset that value
        // selects.
        float index; // the room parameter
    };
    constexpr RoomChoice kRooms[] = {
        {"processor, 8 notes, room Alcove (preset 6)", 0.0f},
        {"processor, 8 notes, room Cloud (preset 5)", 1.0f},
        {"processor, 8 notes, room Void (preset 9)", 2.0f},
        {"processor, 8 notes, room Abyss (preset 2)", 3.0f},
    };

    for (double sr : {44100.0, 96000.0})
        for (const auto& room : kRooms)
            report (room.scenario, sr, false, runHeldChordTimed (sr, {{"room", room.index}}));
}
} // namespace orvbench
