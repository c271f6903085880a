#pragma once

#include "Layout.h"

namespace artwork
{
// The ring of eight string cells around the big knob, between its skirt and its value arc.
// String s sits at dial angle s x 45 degrees, string 0 at twelve o'clock, going clockwise.
struct ResonatorRing
{
    double centreX = 0, centreY = 0; // panel pixels
    double inner = 0, outer = 0, filament = 0;

    static constexpr int kStrings = 8;
    static constexpr double kCellDegrees = 360.0 / kStrings;
    static constexpr double kSeparatorDegrees = 1.6; // half the gap between two cells

    static ResonatorRing around (const KnobPlace& knob)
    {
        ResonatorRing ring;
        ring.centreX = knob.panelX();
        ring.centreY = knob.panelY();
        ring.inner = 0.725 * knob.radius;
        ring.outer = 0.87 * knob.radius;
        ring.filament = 0.5 * (ring.inner + ring.outer);
        return ring;
    }
};
} // namespace artwork
