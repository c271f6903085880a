#pragma once

#include <array>
#include <cmath>

namespace orvanth
{
/** Reverb preset for each choice of the room parameter: "Alcove", "Cloud", "Void", "Abyss". */
inline constexpr std::array<int, 4> kRoomPreset{6, 5, 9, 2};

/** The room the reverb is prepared with and the one legacy mode keeps. */
inline constexpr int kLegacyRoomPreset = 2;
inline constexpr float kLegacyRoomSize = 0.5f;
inline constexpr float kLegacyRoomDecay = 0.6f;

/** Settings the processor gives the reverb once, when preparing. Low cut and flow are given
    again, unchanged, whenever the width changes. */
struct ReverbStartSettings
{
    float space = 0.0f;
    float roomSize = kLegacyRoomSize;
    float roomDecay = kLegacyRoomDecay;
    float highCut = 0.55f;
    float lowCut = 0.1f;
    float brightness = 0.55f;
    float flow = 0.2f;
    float preDelay = 0.05f; // 10 ms
};
inline constexpr ReverbStartSettings kReverbStart{};

inline constexpr float kModernReverbWidth = 1.35f;
inline constexpr float kLegacyReverbWidth = 1.0f;

/** What was last handed to the reverb (not what it applied: a setter that met a busy lock
    keeps its value for the engine's next rebuild and is not asked again). -1: nothing yet,
    the next block pushes. */
struct ReverbPushCache
{
    float pushedWidth = -1.0f;
    int pushedRoom = -1; // room choice 0..3
    float pushedSize = -1.0f;
    float pushedDecay = -1.0f;
};

/** Room choice index from the raw room parameter value: rounded, limited to 0..3. */
inline int roomChoiceIndex (float value) noexcept
{
    if (!std::isfinite (value))
        return 0;
    const long i = std::lround (value);
    return i < 0 ? 0 : (i > 3 ? 3 : static_cast<int> (i));
}

/** The preset the first block of this mode asks for: legacy mode's own room, else the choice. */
inline int roomPresetFor (bool legacy, float roomValue) noexcept
{
    return legacy ? kLegacyRoomPreset : kRoomPreset[static_cast<std::size_t> (roomChoiceIndex (roomValue))];
}

/** Prepares the engine with the given room (the one the first block will ask for, so it is
    built once) and the fixed start settings, and empties the cache so the next block pushes
    everything for its mode. The engine waits for its lock. */
template <typename Engine>
void prepareReverb (Engine& engine, double sampleRate, ReverbPushCache& cache, int preset = kLegacyRoomPreset)
{
    const auto& s = kReverbStart;
    engine.setRoom (preset);
    engine.prepare (sampleRate);
    engine.setSpace (s.space);
    engine.setRoomSize (s.roomSize);
    engine.setRoomDecay (s.roomDecay);
    engine.setHighCut (s.highCut);
    engine.setLowCut (s.lowCut);
    engine.setBrightness (s.brightness);
    engine.setFlow (s.flow);
    engine.setPreDelay (s.preDelay);
    cache = {};
}

/** One block's reverb parameters; room, size and decay are read in modern mode only. */
struct ReverbBlockValues
{
    bool legacy = false;
    float room = 0.0f; // raw room choice value
    float roomSize = 0.0f;
    float roomDecay = 0.0f;
    float wetLevel = 0.0f; // (1 - "No Verb") * the scene's reverb amount
};

/** The audio thread's per-block hand-off: the room, size and decay of the mode whenever they
    change (legacy mode forces its own room once), the width with low cut and flow whenever it
    changes, and the wet level on every block. Never waits in real time: the engine's setters
    only try its lock and a room request only posts a rebuild (offline they may wait for it). */
template <typename Engine>
void pushReverbSettings (Engine& engine, ReverbPushCache& cache, const ReverbBlockValues& block) noexcept
{
    float targetWidth = kModernReverbWidth;

    if (block.legacy)
    {
        if (cache.pushedRoom >= 0)
        {
            engine.setRoom (kLegacyRoomPreset);
            engine.setRoomSize (kLegacyRoomSize);
            engine.setRoomDecay (kLegacyRoomDecay);
            cache.pushedRoom = -1;
            cache.pushedSize = -1.0f;
            cache.pushedDecay = -1.0f;
        }
        targetWidth = kLegacyReverbWidth;
    }
    else
    {
        const int choice = roomChoiceIndex (block.room);
        if (choice != cache.pushedRoom)
        {
            engine.setRoom (kRoomPreset[static_cast<std::size_t> (choice)]);
            cache.pushedRoom = choice;
        }
        if (block.roomSize != cache.pushedSize)
        {
            engine.setRoomSize (block.roomSize);
            cache.pushedSize = block.roomSize;
        }
        if (block.roomDecay != cache.pushedDecay)
        {
            engine.setRoomDecay (block.roomDecay);
            cache.pushedDecay = block.roomDecay;
        }
    }

    if (targetWidth != cache.pushedWidth)
    {
        engine.setWidth (targetWidth);
        // The first legacy block after preparing has nothing to restore: only its width goes.
        if (!block.legacy || cache.pushedWidth > 0.0f)
        {
            engine.setLowCut (kReverbStart.lowCut);
            engine.setFlow (kReverbStart.flow);
        }
        cache.pushedWidth = targetWidth;
    }

    engine.setSpace (block.wetLevel);
}
} // namespace orvanth
