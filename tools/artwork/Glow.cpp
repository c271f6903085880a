/*
 * Renders the light of one resonator string as an opaque RGB picture over the layout's glow
 * rectangle. stringLight gives the light at one panel point. It uses the point's angle from the
 * string's cell centre and its radius against the ring's inner edge, filament and outer edge. It
 * mixes an ember fill with a brighter filament line. renderGlowLayer maps each layer pixel to
 * panel coordinates, averages a 3 x 3 grid of samples and clamps each channel to 1.
 */
#include "Glow.h"

#include "Geometry.h"
#include "Palette.h"
#include "Resonator.h"

namespace artwork
{
namespace
{
// Nine samples per pixel in all.
constexpr int kSamples = 3; // per axis, per layer pixel

// Light of string s at a panel point, per channel, before clamping.
Colour stringLight (const ResonatorRing& ring, int string, double px, double py)
{
    const auto dx = px - ring.centreX, dy = py - ring.centreY;
    const auto r = geo::length (dx, dy);
    // String s is centred at dial angle s times the cell width.
    auto delta = geo::dialAngle (dx, dy) - geo::radians (string * ResonatorRing::kCellDegrees);
    // Wrapping into -pi..pi measures the short way round, so -190 degrees becomes 170.
    delta = std::remainder (delta, 2.0 * geo::kPi);
    const auto degrees = std::abs (delta) * 180.0 / geo::kPi;
    const auto halfCell = ResonatorRing::kCellDegrees * 0.5;

    // Inside its own cell at full strength, stopping at the separators.
    const auto cellWindow = 1.0 - geo::smoothstep (halfCell - ResonatorRing::kSeparatorDegrees - 3.0,
                                                   halfCell - ResonatorRing::kSeparatorDegrees + 0.5, degrees);
    // What spills over the knob and the arc: wider, and fading before the neighbours' centres.
    const auto spillWindow = 1.0 - geo::smoothstep (6.0, halfCell + 12.0, degrees);

    const auto width = ring.outer - ring.inner;
    // Both peak on the filament radius; the core is under half as wide, so the line has a sharper
    // centre.
    const auto filament = geo::bump (r - ring.filament, 0.16 * width);
    const auto core = geo::bump (r - ring.filament, 0.07 * width);
    // Ramps in over 4 pixels across the inner edge and out over 4 across the outer edge.
    const auto cell = geo::smoothstep (ring.inner - 1.0, ring.inner + 3.0, r) *
                      (1.0 - geo::smoothstep (ring.outer - 3.0, ring.outer + 1.0, r));
    // A faint halo reaching 1.6 band widths from the filament.
    const auto spill = geo::bump (r - ring.filament, 1.6 * width);

    const auto& e = palette::ember;
    const auto& f = palette::filament;
    // Fill and wire can sum past 1; the caller clamps only after averaging.
    const auto fill = 0.42 * cell * cellWindow + 0.20 * spill * spillWindow;
    const auto wire = (0.75 * filament + 0.45 * core) * cellWindow;
    return {e.r * fill + f.r * wire, e.g * fill + f.g * wire, e.b * fill + f.b * wire, 1.0};
}
} // namespace

Canvas renderGlowLayer (const Layout& layout, int string, int width, int height)
{
    // A missing resonator knob yields the default place, centred at 0, 0 with radius 0.
    const auto ring = ResonatorRing::around (layout.knob (kResonatorId));
    const auto& area = layout.glowLayer;
    // Panel pixels per layer pixel on each axis.
    const auto sx = area.w / width, sy = area.h / height;
    Canvas canvas (width, height);

    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            double r = 0, g = 0, b = 0;

            for (int v = 0; v < kSamples; ++v)
                for (int u = 0; u < kSamples; ++u)
                {
                    // Samples sit at 1/6, 1/2 and 5/6 of the pixel on each axis.
                    const auto light = stringLight (ring, string, area.x + (i + (u + 0.5) / kSamples) * sx,
                                                    area.y + (j + (v + 0.5) / kSamples) * sy);
                    r += light.r;
                    g += light.g;
                    b += light.b;
                }

            const auto n = (double) (kSamples * kSamples);
            canvas.at (i, j) = {(float) std::min (1.0, r / n), (float) std::min (1.0, g / n),
                                (float) std::min (1.0, b / n), 1.0f};
        }

    return canvas;
}
} // namespace artwork
