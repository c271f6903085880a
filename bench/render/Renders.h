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
};

/** The seventeen four-second renders: rates, eco, every room, legacy, Halo, Couple, a late
    entry and a busy run. */
std::vector<Case> referenceCases();

/** The ten factory programs, each a chord held and released, then its whole tail. */
std::vector<Case> programCases();

/** Every case the fingerprint covers: the programs, then the reference renders. */
std::vector<Case> fingerprintCases();

struct Stereo
{
    std::vector<float> left, right;
    double sampleRate = 48000.0;
};

/** Renders one case with a fresh processor; extra settings apply after the case's own. */
Stereo render (const Case& c, const Settings& extra = {});
} // namespace orvrender
