#pragma once

// The sound fingerprint of a render: its level in octave bands over consecutive 100 ms windows.
//
// A level is the mean square of the window's stereo signal (left and right power added) within
// the band, in dB (a full-scale sine in both channels reads +3 dB), from a Hann-windowed spectrum.
// Levels more than kFloorBelowPeakDb below the render's loudest entry carry noise-level detail a
// comparison must not depend on: they are written as the floor and compared as it.
#include "Renders.h"

#include <array>
#include <string>
#include <vector>

namespace orvrender
{
constexpr int kNumBands = 10;
/** Octave band centres, Hz; each band spans centre / sqrt 2 to centre * sqrt 2. */
constexpr std::array<double, kNumBands> kBandCentres{31.25,  62.5,   125.0,  250.0,  500.0,
                                                     1000.0, 2000.0, 4000.0, 8000.0, 16000.0};
constexpr double kWindowSeconds = 0.1;
constexpr double kFloorBelowPeakDb = 80.0;

struct Fingerprint
{
    std::vector<std::array<double, kNumBands>> levels; // dB, one row per window
    double peakDb = -300.0;                            // the loudest entry

    double floorDb() const { return peakDb - kFloorBelowPeakDb; }
};

Fingerprint fingerprintOf (const Stereo& render);

/** The file's text: a header naming the bands, then one line per window (start time in seconds,
    then each band's level to 0.01 dB, or "floor"). */
std::string toText (const Fingerprint& f, const std::string& renderName);
/** Reads toText's format; false when the text is not one. */
bool fromText (const std::string& text, Fingerprint& f);

struct Difference
{
    int window = 0;
    int band = 0;
    double reference = 0.0, measured = 0.0; // dB, after the reference's floor
};

/** Entries that differ by more than toleranceDb, after both are raised to the reference's floor;
    a missing or extra window counts as a difference at every band. */
std::vector<Difference> compare (const Fingerprint& reference, const Fingerprint& measured, double toleranceDb);
} // namespace orvrender
