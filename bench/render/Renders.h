#pragma once

// The reproducible whole-processor renders shared by orvanth_render (reference renders before and
// after a speed change, and the sound fingerprint files) and the fingerprint test.
//
// Variation is seeded, every voice's stop phases are seeded, and the processor renders as a host
// does offline, so a requested room is built on the rendering thread at the block that asks for
// it: two runs of one build give the same samples.
#include <string>
#include <utility>
#include <vector>

namespace orvrender
{
using Settings = std::vector<std::pair<std::string, float>>;

/** A parameter change as a host automates it: between blocks, before the block that holds the moment. */
struct TimedSetting
{
    double at = 0.0; // seconds
    std::string id;
    float plain = 0.0f;
};

/** A mod-wheel (controller 1) message at a moment. */
struct WheelMove
{
    double at = 0.0; // seconds
    int value = 0;   // 0..127
};

struct Case
{
    std::string name;
    double sampleRate = 48000.0;
    Settings settings;
    int program = -1;       // a factory program loaded before preparing, or -1
    double seconds = 4.0;   // length of the render
    double releaseAt = 2.5; // seconds: the chord's note-offs
    bool lateEntry = false; // one note after a second of silence, then the chord
    bool busy = false;      // a run of overlapping notes, more than the voices, in short blocks
    // Parameter changes and mod-wheel moves while the render runs.
    std::vector<TimedSetting> automation;
    std::vector<WheelMove> wheel;
};

/** The seventeen four-second renders: rates, eco, every room, legacy, Halo, Couple, a late
    entry and a busy run. */
std::vector<Case> referenceCases();

/** The ten factory programs, each a chord held and released, then its whole tail. */
std::vector<Case> programCases();

/** The chord held while "Effect" walks through the twelve scene rows, one render per mode: up
    with the mod wheel at rest, then back down with it fully up. */
std::vector<Case> sceneCases();

/** Every case the fingerprint covers: the programs, the reference renders, then the scene walks. */
std::vector<Case> fingerprintCases();

struct Stereo
{
    std::vector<float> left, right;
    double sampleRate = 48000.0;
};

/** Renders one case with a fresh processor; extra settings apply after the case's own. */
Stereo render (const Case& c, const Settings& extra = {});
} // namespace orvrender
