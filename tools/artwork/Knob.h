#pragma once

#include "Canvas.h"
#include "Layout.h"

namespace artwork
{
// A machined knob: radii in units of the knob's radius (the half size of its hit square), widths
// in pixels.
struct KnobStyle
{
    double arcRadius, arcHalfWidth; // the value arc's centre line and half width
    double skirtRadius, capRadius, bevel;
    double pointerFrom, pointerTo, pointerHalfWidth;
    double bossRadius, stepRadius;     // centre dome and turned step of the cap; 0 for none
    double capContrast, skirtContrast; // how strongly the light plays on cap and skirt
    double bloom;                      // reach of the value arc's glow
};

// The dial's travel: frame k shows kStartDegrees + kSweepDegrees * k / (frames - 1).
constexpr double kStartDegrees = -135.0;
constexpr double kSweepDegrees = 270.0;

KnobStyle knobStyle (const KnobPlace& knob);
double frameAngle (const KnobPlace& knob, int frame); // radians, dial convention

// One frame of the knob, transparent around it.
Canvas renderKnobFrame (const KnobPlace& knob, int frame);

// Writes the vertical filmstrip of all frames.
bool writeKnobStrip (const KnobPlace& knob, const std::string& path);
} // namespace artwork
