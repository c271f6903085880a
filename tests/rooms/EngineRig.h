#pragma once

#include "rooms/CorridorReverbEngine.h"
#include "support/Analysis.h"

#include <cmath>
#include <memory>

namespace roomstest
{
/** The reverb settings as the processor leaves them after preparing (wet level at full). */
struct ReverbSettings
{
    float roomSize = 0.5f;
    float roomDecay = 0.6f;
    float lowCut = 0.1f;
    float highCut = 0.55f;
    float brightness = 0.55f;
    float flow = 0.2f;
    float preDelay = 0.05f;
    float width = 1.35f;
    float space = 1.0f;
};

/** An engine built for a preset with these settings: they are stored first, so the build that
    preparing runs reads them all, as it does for a preset the processor requests. */
inline std::unique_ptr<Morrowhall::CorridorReverbEngine> makeEngine (int preset, const ReverbSettings& s = {},
                                                                     double rate = 44100.0)
{
    auto engine = std::make_unique<Morrowhall::CorridorReverbEngine>();
    engine->setRoomSize (s.roomSize);
    engine->setRoomDecay (s.roomDecay);
    engine->setLowCut (s.lowCut);
    engine->setHighCut (s.highCut);
    engine->setBrightness (s.brightness);
    engine->setFlow (s.flow);
    engine->setPreDelay (s.preDelay);
    engine->setWidth (s.width);
    engine->setSpace (s.space);
    engine->setRoom (preset);
    engine->prepare (rate);
    return engine;
}

/** Rebuilds a prepared engine for another preset on the calling thread: preparing builds the
    last requested preset. */
inline void rebuild (Morrowhall::CorridorReverbEngine& engine, int preset)
{
    engine.setRoom (preset);
    engine.prepare (engine.getSampleRate());
}

/** Stands in for the message thread through a whole room change, ticking every 10 ms of audio
    (silence here) until the last requested preset is built: a heard wet signal fades out first. */
inline void completeRoomChange (Morrowhall::CorridorReverbEngine& engine)
{
    const auto tick = (int) std::lround (0.01 * engine.getSampleRate());
    engine.serviceRequests();
    for (int ticks = 0; ticks < 100 && engine.getPendingPreset() != engine.getCurrentPreset(); ++ticks)
    {
        float l = 0.0f, r = 0.0f;
        for (int n = 0; n < tick; ++n)
            engine.process (0.0f, 0.0f, l, r);
        engine.serviceRequests();
    }
}

struct Stereo
{
    orvtest::Signal left, right;
};

/** Runs a mono signal into both inputs, followed by `tail` samples of silence. */
inline Stereo render (Morrowhall::CorridorReverbEngine& engine, const orvtest::Signal& input, std::size_t tail = 0)
{
    const auto length = input.size() + tail;
    Stereo out{orvtest::Signal (length), orvtest::Signal (length)};
    for (std::size_t n = 0; n < length; ++n)
    {
        const float x = n < input.size() ? input[n] : 0.0f;
        engine.process (x, x, out.left[n], out.right[n]);
    }
    return out;
}
} // namespace roomstest
