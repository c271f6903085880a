#pragma once

#include "support/Analysis.h"

#include <vector>

namespace orvtest
{
/** Pitch once per cycle of the fundamental: the signal is band-passed around the nominal
    frequency, then timed between rising zero crossings. Detuned partials of a voice beat
    only slowly against each other at low notes, so a vibrato shows up clearly. */
struct CycleTrack
{
    std::vector<double> seconds; // middle of each cycle
    std::vector<double> cents;   // relative to the nominal frequency
};

CycleTrack cyclePitch (const Signal& x, double sampleRate, double nominalHz);

/** RMS in cents of the track minus its moving average over ±halfWindow seconds, over the
    cycles whose whole averaging window lies within [from, to] seconds: the fast pitch
    movement (vibrato), without the slow drift. */
double fastPitchRms (const CycleTrack& track, double from, double to, double halfWindow);

/** The strongest rate of fast pitch movement in Hz between lo and hi, from [from, to] seconds. */
double pitchModulationRate (const CycleTrack& track, double from, double to, double loHz, double hiHz);

/** Energy that lies between the harmonics of f (anything further than 1 % of the harmonic's
    frequency plus 30 Hz from every harmonic, above 20 Hz) relative to the fundamental's, in dB. */
double inharmonicDb (const Signal& x, double sampleRate, double f);
} // namespace orvtest
