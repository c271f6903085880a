/*
 * Draws the frames of a filmstrip knob and writes them as one vertical PNG strip. renderKnobFrame
 * picks a style by the knob's id and turns the frame index into a dial angle. It then paints the
 * value arc first, the body over it, and the pointer last. The body is skirt, seam, cap, then an
 * optional turned step and centre dome. The shading helpers all take one shared light from the
 * upper left and front. writeKnobStrip renders frames in batches of one thread per frame, then
 * appends each batch to the writer in frame order.
 */
#include "Knob.h"

#include "Geometry.h"
#include "Palette.h"

#include <thread>

namespace artwork
{
namespace
{
// The default light, shared by every shading helper so that all parts agree on where it comes
// from.
const geo::Light kLight;

// t is 0 at the cap's edge and 1 at the skirt's edge; height runs +1 at the top of the skirt to -1
// at the bottom.
Colour skirtShade (double ux, double uy, double t, double height, double contrast)
{
    // The skirt's broad face takes the light from above as one smooth fall; its rounded outer
    // edge, where it turns down to the panel, catches the light by its normal.
    const auto face = palette::skirt.scaled (1.0 + contrast * 0.45 * height);
    // The normal tilts outward more toward the rim: slope 0.4 at t = 0, 0.95 at t = 0.5, 2.6 at t
    // = 1.
    const auto slope = 0.4 + 2.2 * t * t;
    double nx = ux * slope, ny = uy * slope, nz = 1.0;
    geo::normalise (nx, ny, nz);
    const auto diffuse = kLight.diffuse (nx, ny, nz);
    const auto spec = kLight.specular (nx, ny, nz, 28.0);
    auto edge = palette::skirt.scaled (1.0 + contrast * (1.25 * diffuse - 0.45));
    edge = mix (edge, palette::specular, 0.32 * contrast * spec);
    // Only the outer part, from t 0.55 to 0.95, turns from the flat face to the lit edge.
    return mix (face, edge, geo::smoothstep (0.55, 0.95, t));
}

Colour capShade (double dx, double dy, double rho, const KnobStyle& s)
{
    // Turned metal: concentric grain throws two streaks of light along the light's direction.
    const auto phi = std::atan2 (dy, dx);
    // Both angles use plain atan2 (y, x), so their difference is the angle from the light's
    // direction.
    const auto towardsLight = std::atan2 (kLight.y, kLight.x);
    const auto c2 = std::cos (phi - towardsLight);
    // cos to the sixth peaks both facing and opposite the light, giving two streaks.
    const auto streak = std::pow (c2 * c2, 3.0);
    const auto sheen = 0.5 + 0.5 * c2; // brighter on the lit side
    const auto centreFall = rho / s.capRadius;
    const auto k =
        0.10 + s.capContrast * (0.50 * streak * (0.55 + 0.45 * sheen) + 0.10 * sheen) - 0.06 * centreFall * centreFall;
    return mix (palette::capDark, palette::capLight, geo::clamp01 (k));
}

Colour bevelShade (double ux, double uy)
{
    // A fixed outward tilt of 1.3, steeper than most of the skirt, so the bevel reads as a sharp
    // chamfer.
    double nx = ux * 1.3, ny = uy * 1.3, nz = 1.0;
    geo::normalise (nx, ny, nz);
    const auto diffuse = kLight.diffuse (nx, ny, nz);
    const auto spec = kLight.specular (nx, ny, nz, 14.0);
    auto c = palette::capDark.scaled (0.35 + 1.5 * diffuse);
    return mix (c, palette::specular, 0.55 * spec);
}

Colour bossShade (double ux, double uy, double t)
{
    // A polished dome at the centre of the cap.
    double nx = ux * 0.9 * t, ny = uy * 0.9 * t, nz = 1.0;
    geo::normalise (nx, ny, nz);
    const auto diffuse = kLight.diffuse (nx, ny, nz);
    auto c = palette::capDark.scaled (0.5 + 1.1 * diffuse);
    return mix (c, palette::specular, 0.7 * kLight.specular (nx, ny, nz, 40.0));
}

void paintBody (Canvas& canvas, double cx, double cy, double radius, const KnobStyle& s)
{
    // Style radii are fractions of the knob radius; here they become pixels.
    const auto skirtR = s.skirtRadius * radius, capR = s.capRadius * radius, bevelW = s.bevel * radius;

    canvas.paint (Box::around (cx, cy, skirtR),
                  [&] (double x, double y, Colour& c)
                  {
                      const auto dx = x - cx, dy = y - cy, r = geo::length (dx, dy);
                      // Guards the exact centre, where the direction is undefined.
                      const auto ux = r > 0 ? dx / r : 0.0, uy = r > 0 ? dy / r : 0.0;
                      // Inside the cap t is 0, but the cap is painted over that part.
                      const auto t = geo::clamp01 ((r - capR) / (skirtR - capR));
                      c = skirtShade (ux, uy, t, -dy / skirtR, s.skirtContrast);
                      return geo::cover (r - skirtR);
                  });

    // A dark seam where the cap sits in the skirt.
    canvas.paint (Box::around (cx, cy, capR + 3),
                  [&] (double x, double y, Colour& c)
                  {
                      const auto r = geo::length (x - cx, y - cy);
                      c = Colour{0, 0, 0, 0.55};
                      // A band 1.3 pixels in half width centred 0.8 pixels outside the cap edge;
                      // the box's 3-pixel pad holds it.
                      return geo::cover (std::abs (r - capR - 0.8) - 1.3);
                  });

    canvas.paint (Box::around (cx, cy, capR),
                  [&] (double x, double y, Colour& c)
                  {
                      const auto dx = x - cx, dy = y - cy, r = geo::length (dx, dy);
                      const auto ux = r > 0 ? dx / r : 0.0, uy = r > 0 ? dy / r : 0.0;
                      // The bevel blends in over 1.6 pixels centred bevelW inside the cap edge.
                      const auto inBevel = geo::smoothstep (capR - bevelW - 0.8, capR - bevelW + 0.8, r);
                      c = mix (capShade (dx, dy, r / radius, s), bevelShade (ux, uy), inBevel);
                      return geo::cover (r - capR);
                  });

    if (s.stepRadius > 0)
    {
        // A turned step in the cap: a fine ring lit on its upper left, shaded on its lower right.
        const auto stepR = s.stepRadius * radius;
        canvas.paint (Box::around (cx, cy, stepR + 4),
                      [&] (double x, double y, Colour& c)
                      {
                          const auto dx = x - cx, dy = y - cy, r = geo::length (dx, dy);
                          // Positive on the side away from the light: straight below the centre
                          // facing is 0.70, so this line takes specular at alpha 0.29 there.
                          const auto facing = r > 0 ? -(dx * kLight.x + dy * kLight.y) / r : 0.0;
                          c = facing > 0 ? palette::specular.withAlpha (0.08 + 0.30 * facing)
                                         : Colour{0, 0, 0, 0.15 - 0.35 * facing};
                          return geo::cover (std::abs (r - stepR) - 1.0);
                      });
        canvas.paint (Box::around (cx, cy, stepR + 4),
                      [&] (double x, double y, Colour& c)
                      {
                          const auto dx = x - cx, dy = y - cy, r = geo::length (dx, dy);
                          const auto facing = r > 0 ? -(dx * kLight.x + dy * kLight.y) / r : 0.0;
                          c = facing > 0 ? Colour{0, 0, 0, 0.10 + 0.30 * facing}
                                         : palette::specular.withAlpha (0.05 - 0.22 * facing);
                          // The second line, 2.2 pixels further out, takes the opposite shading
                          // from the first.
                          return geo::cover (std::abs (r - stepR - 2.2) - 1.0);
                      });
    }

    if (s.bossRadius > 0)
    {
        const auto bossR = s.bossRadius * radius;
        canvas.paint (Box::around (cx, cy, bossR + 4),
                      [&] (double x, double y, Colour& c)
                      {
                          // The shadow's centre is 1 pixel below the dome, and the shadow is 1.5
                          // pixels wider.
                          const auto r = geo::length (x - cx, y - cy - 1.0);
                          c = Colour{0, 0, 0, 0.5};
                          return geo::cover (r - bossR - 1.5);
                      });
        canvas.paint (Box::around (cx, cy, bossR + 3),
                      [&] (double x, double y, Colour& c)
                      {
                          const auto dx = x - cx, dy = y - cy, r = geo::length (dx, dy);
                          const auto ux = r > 0 ? dx / r : 0.0, uy = r > 0 ? dy / r : 0.0;
                          c = bossShade (ux, uy, r / bossR);
                          return geo::cover (r - bossR);
                      });
    }
}

void paintPointer (Canvas& canvas, double cx, double cy, double radius, double angle, const KnobStyle& s)
{
    const auto halfWidth = s.pointerHalfWidth;
    // Unit vector of the dial angle: angle 0 points straight up.
    const auto sx = std::sin (angle), sy = -std::cos (angle);
    const auto ax = cx + sx * s.pointerFrom * radius, ay = cy + sy * s.pointerFrom * radius;
    const auto bx = cx + sx * s.pointerTo * radius, by = cy + sy * s.pointerTo * radius;
    const auto box = Box::around (cx, cy, s.pointerTo * radius + halfWidth + 4);

    // Engraved: a soft dark channel, then the inlay slightly above it.
    canvas.paint (box,
                  [&] (double x, double y, Colour& c)
                  {
                      c = Colour{0, 0, 0, 0.5};
                      // The channel is sampled 0.8 pixels higher, which moves it down, and it is
                      // 1.4 pixels wider than the inlay.
                      return geo::cover (geo::capsule (x, y - 0.8, ax, ay, bx, by, halfWidth + 1.4));
                  });
    canvas.paint (box,
                  [&] (double x, double y, Colour& c)
                  {
                      const auto d = geo::capsule (x, y, ax, ay, bx, by, halfWidth);
                      // Whitens by up to 25% toward the inlay's centre line.
                      c = mix (palette::cream, Colour{1, 1, 1, 1}, 0.25 * geo::clamp01 (-d / halfWidth));
                      return geo::cover (d);
                  });
}

void paintArc (Canvas& canvas, double cx, double cy, double radius, double angle, const KnobStyle& s)
{
    const auto halfWidth = s.arcHalfWidth;
    const auto arcR = s.arcRadius * radius;
    // The full travel, from -135 to +135 degrees.
    const auto from = geo::radians (kStartDegrees), to = geo::radians (kStartDegrees + kSweepDegrees);
    const auto box = Box::around (cx, cy, arcR + halfWidth + 0.1 * radius);

    canvas.paint (box,
                  [&] (double x, double y, Colour& c)
                  {
                      // The dark track of the whole travel, painted first so the lit part and the
                      // body lie over it.
                      c = Colour{0.02, 0.017, 0.014, 0.62};
                      return geo::cover (geo::arc (x - cx, y - cy, arcR, halfWidth, from, to));
                  });

    const auto bloom = s.bloom * radius + 3.0;
    canvas.light (box,
                  [&] (double x, double y, Colour& c)
                  {
                      // At frame 0 the angle equals from, so the lit arc is only its round end, a
                      // dot at the start.
                      const auto d = geo::arc (x - cx, y - cy, arcR, halfWidth, from, angle);
                      c = palette::gold;
                      return 0.22 * geo::bump (std::max (0.0, d), bloom);
                  });

    canvas.paint (box,
                  [&] (double x, double y, Colour& c)
                  {
                      const auto dx = x - cx, dy = y - cy;
                      const auto d = geo::arc (dx, dy, arcR, halfWidth, from, angle);
                      // along runs 0 at the start to 1 at the current angle. The guard avoids
                      // dividing by zero at frame 0. The last 18% brightens toward goldBright.
                      const auto along =
                          angle > from ? geo::clamp01 ((geo::dialAngle (dx, dy) - from) / (angle - from)) : 1.0;
                      c = mix (palette::gold, palette::goldBright, 0.45 * geo::smoothstep (0.82, 1.0, along));
                      return geo::cover (d);
                  });
}
} // namespace

KnobStyle knobStyle (const KnobPlace& knob)
{
    const auto r = knob.radius;

    // The big knob's broad surfaces are calmer, which keeps its strip small and lets the strings'
    // light read; the small knobs keep arcs and pointers visible at the window's 0.44 scale.
    if (knob.id == kResonatorId)
        return {0.955, 0.014 * r + 0.8, 0.68, 0.555, 0.030, 0.33, 0.515, 4.0, 0.07, 0.28, 0.65, 1.0, 0.04};

    return {0.905, 0.03 * r + 1.6, 0.77, 0.62, 0.045, 0.20, 0.55, 0.022 * r + 1.2, 0.0, 0.0, 1.0, 1.0, 0.075};
}

double frameAngle (const KnobPlace& knob, int frame)
{
    // With 101 frames, frame 50 gives 0.5, which is 0 degrees, straight up. A single frame always
    // shows the start.
    const auto position = knob.frames > 1 ? (double) frame / (double) (knob.frames - 1) : 0.0;
    return geo::radians (kStartDegrees + kSweepDegrees * position);
}

Canvas renderKnobFrame (const KnobPlace& knob, int frame)
{
    Canvas canvas (knob.frameWidth, knob.frameHeight);
    const auto style = knobStyle (knob);
    const auto angle = frameAngle (knob, frame);

    // Order matters: the body covers the track's inner side and the pointer lies on the cap.
    paintArc (canvas, knob.centreX, knob.centreY, knob.radius, angle, style);
    paintBody (canvas, knob.centreX, knob.centreY, knob.radius, style);
    paintPointer (canvas, knob.centreX, knob.centreY, knob.radius, angle, style);
    return canvas;
}

bool writeKnobStrip (const KnobPlace& knob, const std::string& path)
{
    // The strip stacks all frames vertically, with alpha.
    PngWriter writer (path, knob.frameWidth, knob.frameHeight * knob.frames, true);
    // hardware_concurrency may report 0, so at least one frame is drawn per batch.
    const auto batch = (int) std::max (1u, std::thread::hardware_concurrency());

    // Frames are drawn side by side, each by its own thread, and written in order.
    for (int first = 0; first < knob.frames; first += batch)
    {
        std::vector<Canvas> frames;
        // The last batch can be short: 101 frames in batches of 8 leave 5 from frame 96.
        const auto count = std::min (batch, knob.frames - first);
        frames.reserve ((size_t) count);

        // All slots exist before any thread starts, so no thread sees the vector reallocate.
        for (int i = 0; i < count; ++i)
            frames.emplace_back (knob.frameWidth, knob.frameHeight);

        std::vector<std::thread> threads;

        for (int i = 0; i < count; ++i)
            threads.emplace_back ([&, i] { frames[(size_t) i] = renderKnobFrame (knob, first + i); });

        for (auto& t : threads)
            t.join();

        // Written only after the whole batch has joined, in frame order.
        for (auto& f : frames)
            writer.write (f);
    }

    return writer.finish();
}
} // namespace artwork
