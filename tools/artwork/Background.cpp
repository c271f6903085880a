/*
 * Paints the static panel artwork onto one Canvas in a fixed back-to-front order: the faceplate
 * gradient and bevelled edge, the printed name and mark, the preset window, a shadow and tick
 * scale under each knob, the resonator's segmented ring, captions, vertical rules and section
 * headings. Every layer is a Canvas::paint call whose shader returns a colour and a coverage for
 * each pixel centre, so later layers composite over earlier ones and reordering the calls changes
 * the picture. Positions come from the Layout's knobs and pads looked up by id, with a few fixed
 * pixel values for baselines and rule extents. renderBackground is the only entry point and
 * returns the finished canvas.
 */
#include "Background.h"

#include "Geometry.h"
#include "Knob.h"
#include "Palette.h"
#include "Resonator.h"

namespace artwork
{
namespace
{
// Pairs a knob id in the Layout with the word printed under that knob.
struct Caption
{
    const char* knob;
    const char* text;
};

// Captions are drawn in this order, each centred horizontally on its knob.
const Caption kCaptions[] = {
    {"attack", "ATTACK"}, {"form", "FORM"},     {"effect", "EFFECT"},   {"release", "RELEASE"},
    {"space", "SPACE"},   {"roomsize", "SIZE"}, {"roomdecay", "DECAY"},
};

constexpr double kCaptionGap = 46.0; // from the bottom of a knob's hit circle to the caption's baseline
// Font heights handed to the bold font for knob captions and for section headings.
constexpr double kCaptionHeight = 25.0;
constexpr double kHeadingHeight = 21.0;

// Base layer: fills every pixel with a graded colour, then darkens or lightens an 8 px border.
void paintFaceplate (Canvas& canvas, const Layout& layout)
{
    const auto& big = layout.knob (kResonatorId);
    const auto poolX = big.panelX(), poolY = big.panelY();
    // Held as doubles so that y / h and w * 0.5 in the shaders divide in floating point.
    const auto w = (double) canvas.width(), h = (double) canvas.height();

    canvas.paint (Box{0, 0, canvas.width(), canvas.height()},
                  [&] (double x, double y, Colour& c)
                  {
                      // smoothstep of y / h eases from panelTop on the top row to panelBottom on
                      // the bottom row.
                      c = mix (palette::panelTop, palette::panelBottom, geo::smoothstep (0.0, 1.0, y / h));
                      // A warm pool of light behind the big knob.
                      const auto pool = geo::bump (geo::length ((x - poolX) / 1.35, y - poolY), 720.0);
                      // Dividing the x distance by 1.35 stretches the pool sideways; the 0.75 cap
                      // means even its centre keeps a quarter of the gradient colour.
                      c = mix (c, palette::panelPool, 0.75 * pool);
                      // Darker towards the ends and the bottom edge.
                      const auto ex = (x - w * 0.5) / (w * 0.5), ey = (y - h * 0.42) / (h * 0.75);
                      // ex and ey normalise the offset so ex² + ey² is an elliptic distance; below
                      // 0.55 nothing darkens, above 1.25 the full 22 % does. At the bottom corner
                      // ex = -1, ey = 0.58 / 0.75 ≈ 0.77, so the sum ≈ 1.6 and the colour is
                      // scaled by 0.78.
                      c = c.scaled (1.0 - 0.22 * geo::smoothstep (0.55, 1.25, ex * ex + ey * ey));
                      // Coverage 1 over the whole canvas, so this layer lays down the colour at
                      // the palette colours' own alpha.
                      return 1.0;
                  });

    // A machined edge: lit along the top, shaded along the bottom.
    canvas.paint (Box{0, 0, canvas.width(), canvas.height()},
                  [&] (double x, double y, Colour& c)
                  {
                      const auto top = y, side = std::min (x, w - x), bottom = h - y;
                      // Distance in pixels to the nearest of the top, left/right and bottom
                      // borders.
                      const auto edge = std::min (top, std::min (side, bottom));
                      // Pixels more than 8 px inside are left untouched.
                      if (edge > 8.0)
                          return 0.0;
                      // The top edge faces the light, the others fall into shade.
                      c = top <= std::min (side, bottom) ? Colour{1, 0.95, 0.85, 0.08} : Colour{0, 0, 0, 0.35};
                      // Coverage ramps linearly from 0 at 8 px in to 1 at the border, e.g. edge 2
                      // gives 0.75.
                      return geo::clamp01 ((8.0 - edge) / 8.0);
                  });
}

// Paints the shadow and the scale ticks around one knob; the knob itself is not drawn here.
void paintKnobWell (Canvas& canvas, const KnobPlace& knob)
{
    const auto style = knobStyle (knob);
    const auto cx = knob.panelX(), cy = knob.panelY(), radius = knob.radius;
    // The skirt radius is stored as a fraction of the knob's radius and scaled to pixels here.
    const auto skirt = style.skirtRadius * radius;

    // The knob's shadow, thrown a little downwards.
    canvas.paint (Box::around (cx, cy, radius * 1.2),
                  [&] (double x, double y, Colour& c)
                  {
                      // Measuring from a centre 0.06 radius lower moves the shadow downwards.
                      const auto r = geo::length (x - cx, y - cy - 0.06 * radius);
                      c = Colour{0, 0, 0, 0.62};
                      // Full strength inside 0.9 of the skirt, fading by bump over 0.22 radius
                      // beyond it; the 1.2 radius box cuts it off outside.
                      return geo::bump (std::max (0.0, r - 0.9 * skirt), 0.22 * radius);
                  });

    // Scale ticks just outside the value arc; every other tick is longer.
    const auto big = knob.id == kResonatorId;
    // Ticks k = 0 .. ticks - 1 and even k are major, so with 21 or 11 ticks both ends of the sweep
    // get a major tick.
    const auto ticks = big ? 21 : 11;
    // Ticks start just past the outer edge of the value arc: a fixed 16 px gap on the big knob,
    // otherwise a gap that scales with size, e.g. radius 100 gives 7.6 px and a major length of 9
    // px.
    const auto from = style.arcRadius * radius + style.arcHalfWidth + (big ? 16.0 : 0.03 * radius + 4.6);
    const auto lengthMajor = big ? 14.0 : 0.07 * radius + 2.0;

    // The box reaches the tip of a major tick plus 3 px for antialiasing.
    canvas.paint (Box::around (cx, cy, from + lengthMajor + 3),
                  [&] (double x, double y, Colour& c)
                  {
                      const auto dx = x - cx, dy = y - cy;
                      const auto angle = geo::dialAngle (dx, dy);
                      const auto step = geo::radians (kSweepDegrees) / (ticks - 1);
                      // Each pixel is snapped to the tick nearest its dial angle, so only that one
                      // capsule is tested per pixel.
                      const auto k = std::round ((angle - geo::radians (kStartDegrees)) / step);

                      // Pixels whose nearest index falls before the first or after the last tick
                      // belong to no tick.
                      if (k < 0 || k > ticks - 1)
                          return 0.0;

                      const auto major = ((int) k % 2) == 0;
                      const auto a = geo::radians (kStartDegrees) + k * step;
                      const auto len = major ? lengthMajor : lengthMajor * 0.55;
                      const auto halfWidth = big ? 1.5 : 1.2;
                      c = palette::mute.withAlpha (major ? 0.75 : 0.5);
                      // The point (from·sin a, -from·cos a) lies straight above the centre at a =
                      // 0 since y grows downwards, matching the sweep measured from kStartDegrees.
                      return geo::cover (geo::capsule (dx, dy, from * std::sin (a), -from * std::cos (a),
                                                       (from + len) * std::sin (a), -(from + len) * std::cos (a),
                                                       halfWidth));
                  });
}

// Paints the recessed channel around the resonator knob, the filaments within each cell, and the
// separators between cells.
void paintResonatorRing (Canvas& canvas, const ResonatorRing& ring)
{
    const auto cx = ring.centreX, cy = ring.centreY;
    const auto box = Box::around (cx, cy, ring.outer + 6);
    // Angles are in radians; a cell spans 2 · halfCell, and cells are centred on whole multiples
    // of that width.
    const auto halfCell = geo::radians (ResonatorRing::kCellDegrees * 0.5);
    const auto gap = geo::radians (ResonatorRing::kSeparatorDegrees);

    // The channel: smoked glass sunk into the panel, its lower rim catching light.
    canvas.paint (box,
                  [&] (double x, double y, Colour& c)
                  {
                      const auto r = geo::length (x - cx, y - cy - 1.5);
                      c = Colour::fromArgb (0xff4a4037).withAlpha (0.5);
                      // Coverage of the band between inner and outer, widened by 2 px and measured
                      // from a centre 1.5 px lower, so a rim shows around the channel drawn next.
                      return geo::cover (std::abs (r - 0.5 * (ring.inner + ring.outer)) -
                                         0.5 * (ring.outer - ring.inner) - 2.0);
                  });
    canvas.paint (
        box,
        [&] (double x, double y, Colour& c)
        {
            const auto dx = x - cx, dy = y - cy, r = geo::length (dx, dy);
            const auto across = (r - ring.inner) / (ring.outer - ring.inner);
            // t = 0.5 + 0.5·cos(π·across) is 1 at the inner edge, 0.5 midway and 0 at the outer
            // edge, so the second colour sits inside and the recess colour outside.
            c = mix (palette::recess, Colour::fromArgb (0xff1d1915), 0.5 + 0.5 * std::cos (across * geo::kPi));
            // -dy / outer is positive above the centre, so the top of the ring scales up to 1.15
            // and anything at or below the centre stays at 0.85.
            c = c.scaled (0.85 + 0.3 * geo::clamp01 (-dy / ring.outer));
            return geo::cover (std::abs (r - 0.5 * (ring.inner + ring.outer)) - 0.5 * (ring.outer - ring.inner));
        });

    // The eight strings, each a dim filament inside its cell, and the separators between cells.
    canvas.paint (box,
                  [&] (double x, double y, Colour& c)
                  {
                      const auto dx = x - cx, dy = y - cy;
                      const auto angle = geo::dialAngle (dx, dy);
                      // Index of the cell whose centre is nearest this pixel's angle.
                      const auto cell = std::round (angle / (2 * halfCell));
                      const auto centre = cell * 2 * halfCell;
                      c = Colour::fromArgb (0xff5a4a36);
                      // Each filament is an arc at the filament radius, stopped 2.2 separator
                      // widths short of both cell edges so it never touches a separator, at 0.9
                      // opacity at most.
                      return 0.9 * geo::cover (geo::arc (dx, dy, ring.filament, 1.3, centre - halfCell + 2.2 * gap,
                                                         centre + halfCell - 2.2 * gap));
                  });
    canvas.paint (box,
                  [&] (double x, double y, Colour& c)
                  {
                      const auto dx = x - cx, dy = y - cy, r = geo::length (dx, dy);
                      // Shifting by half a cell moves the snapping grid onto the cell boundaries,
                      // where the separators lie.
                      const auto angle = geo::dialAngle (dx, dy) - halfCell;
                      const auto nearest = std::round (angle / (2 * halfCell)) * 2 * halfCell;
                      // sin of the angular offset times the radius is the perpendicular distance
                      // to the separator's radial line.
                      const auto across = std::abs (std::sin (angle - nearest)) * r; // pixels from the separator
                      const auto inRing =
                          geo::cover (std::abs (r - 0.5 * (ring.inner + ring.outer)) - 0.5 * (ring.outer - ring.inner));
                      c = Colour::fromArgb (0xff3a3129);
                      // A 2.4 px half-width line, clipped to the channel band.
                      return inRing * geo::cover (across - 2.4);
                  });
}

// A faint vertical rule that fades out at both ends.
void paintRule (Canvas& canvas, double x, double top, double bottom)
{
    canvas.paint (Box{(int) x - 3, (int) top, (int) x + 4, (int) bottom + 1},
                  [&] (double px, double py, Colour& c)
                  {
                      // Fades in over the first 120 px and out over the last 120 px, e.g. 60 px
                      // below top gives fade 0.5 and alpha 0.08.
                      const auto fade =
                          geo::smoothstep (top, top + 120, py) * (1.0 - geo::smoothstep (bottom - 120, bottom, py));
                      c = palette::gold.withAlpha (0.16 * fade);
                      return geo::cover (std::abs (px - x) - 0.8);
                  });
    canvas.paint (Box{(int) x - 3, (int) top, (int) x + 4, (int) bottom + 1},
                  [&] (double px, double py, Colour& c)
                  {
                      const auto fade =
                          geo::smoothstep (top, top + 120, py) * (1.0 - geo::smoothstep (bottom - 120, bottom, py));
                      c = Colour{0, 0, 0, 0.4 * fade};
                      return geo::cover (std::abs (px - x - 2.0) - 0.8);
                  });
}

void paintText (Canvas& canvas, const Mask& mask, const Colour& colour)
{
    // Printed on the plate: a soft shadow just below the letters, then the ink.
    paintMask (canvas, mask, Colour{0, 0, 0, 0.55}, 0, 2);
    // The ink goes on after the shadow so it sits on top of it.
    paintMask (canvas, mask, colour);
}

// Prints a centred gold heading with a thin rule running from left to right, broken around the
// letters.
void paintHeading (Canvas& canvas, const Fonts& fonts, const juce::String& text, double cx, double baseline,
                   double left, double right)
{
    const auto font = fonts.bold.font (kHeadingHeight, 0.42);
    const auto mask = Type::render (text, font, cx, baseline, Align::centre);
    paintText (canvas, mask, palette::gold);

    // The rule runs through the middle of the capitals rather than along the baseline.
    const auto y = baseline - 0.5 * Type::capHeight (font);
    const auto gap = 18.0;
    // The rendered mask's extent bounds the ink; the rule stops 18 px short of it on each side.
    const auto inkLeft = mask.x0 + 1 - gap, inkRight = mask.x0 + mask.w - 1 + gap;

    canvas.paint (Box{(int) left - 2, (int) y - 4, (int) right + 2, (int) y + 4},
                  [&] (double x, double py, Colour& c)
                  {
                      // Inside the break around the text nothing is painted.
                      if (x > inkLeft && x < inkRight)
                          return 0.0;
                      // The rule fades out over 60 px at both ends.
                      const auto fade =
                          geo::smoothstep (left, left + 60, x) * (1.0 - geo::smoothstep (right - 60, right, x));
                      c = palette::gold.withAlpha (0.32 * fade);
                      return geo::cover (std::abs (py - y) - 0.8);
                  });
}

// Draws the recessed glass window of the preset display in three stacked layers.
void paintPresetWindow (Canvas& canvas, const Rect& r)
{
    const auto corner = 0.22 * r.h;
    // A 12 px margin contains the shapes grown by 3 px and shifted by 2 px.
    const auto all = Box{(int) r.x - 12, (int) r.y - 12, (int) r.right() + 12, (int) r.bottom() + 12};
    // Growing the rectangle and the corner radius by the same amount keeps the outline parallel to
    // the original.
    auto shape = [&] (double x, double y, double grow)
    { return geo::roundedBox (x, y, r.x - grow, r.y - grow, r.w + 2 * grow, r.h + 2 * grow, corner + grow); };

    canvas.paint (all,
                  [&] (double x, double y, Colour& c)
                  {
                      c = Colour::fromArgb (0xff4a4037).withAlpha (0.6);
                      // Sampling at y - 2 moves the grown shape 2 px down, so after the black
                      // frame covers it only a sliver shows below.
                      return geo::cover (shape (x, y - 2.0, 3.0));
                  });
    canvas.paint (all,
                  [&] (double x, double y, Colour& c)
                  {
                      c = Colour{0, 0, 0, 0.9};
                      // A 3 px black frame around the glass.
                      return geo::cover (shape (x, y, 3.0));
                  });
    canvas.paint (all,
                  [&] (double x, double y, Colour& c)
                  {
                      const auto t = geo::clamp01 ((y - r.y) / r.h);
                      c = mix (Colour::fromArgb (0xff0a0908), Colour::fromArgb (0xff14110f), t);
                      // Glass: a faint sheen over the upper half, and an inner shadow under the top edge.
                      c = mix (c, Colour::fromArgb (0xff2a241e), 0.35 * (1.0 - geo::smoothstep (0.0, 0.5, t)));
                      // Within the top 18 % of the height the colour is darkened, down to 0.6 at
                      // the top edge.
                      c = c.scaled (0.6 + 0.4 * geo::smoothstep (0.0, 0.18, t));
                      return geo::cover (shape (x, y, 0.0));
                  });
}

// Prints the title and subtitle, left-aligned with the pad_stop16 pad, on fixed baselines 132 and
// 172.
void paintProductName (Canvas& canvas, const Layout& layout, const Fonts& fonts)
{
    const auto& stops = layout.pad ("pad_stop16");
    const auto left = stops.box.x;

    const auto title = fonts.bold.font (74.0, 0.38);
    paintText (canvas, Type::render ("ORVANTH", title, left, 132.0, Align::left), palette::cream);
    const auto subtitle = fonts.regular.font (22.0, 0.40);
    paintText (canvas, Type::render ("SYMPATHETIC STRING SYNTHESISER", subtitle, left + 3, 172.0, Align::left),
               palette::mute);
}

// Lays out the ring mark and the name side by side, centred as one group on the logo area.
void paintMakerMark (Canvas& canvas, const Layout& layout, const Fonts& fonts)
{
    // The maker's mark: eight points on a ring beside the name, filling the logo link's area.
    const auto& logo = layout.logo;
    const auto maker = fonts.regular.font (58.0, 0.03);
    const auto mark = 0.36 * logo.h;
    const auto gap = 0.30 * logo.h;
    const auto textWidth = Type::inkWidth ("Hollisbrook", maker);
    // The group is the ring's diameter, the gap and the text's ink width; e.g. logo.h 100 gives
    // mark 36 and gap 30.
    const auto left = logo.centreX() - 0.5 * (2 * mark + gap + textWidth);
    const auto markX = left + mark, markY = logo.centreY();
    // Puts the middle of the capitals on the logo's centre line.
    const auto baseline = logo.centreY() + 0.5 * Type::capHeight (maker);

    canvas.paint (Box::around (markX, markY, mark + 4),
                  [&] (double x, double y, Colour& c)
                  {
                      const auto dx = x - markX, dy = y - markY, r = geo::length (dx, dy);
                      const auto angle = geo::dialAngle (dx, dy);
                      const auto step = 2.0 * geo::kPi / 8.0;
                      // Snaps the pixel's angle to the nearest of eight directions, so each pixel
                      // tests only one dot.
                      const auto a = std::round (angle / step) * step;
                      const auto dot =
                          geo::length (dx - 0.68 * mark * std::sin (a), dy + 0.68 * mark * std::cos (a)) - 0.12 * mark;
                      const auto ring = std::abs (r - mark) - 1.6;
                      c = palette::gold;
                      // min of the two distances draws the union of the dots and a ring stroke of
                      // half-width 1.6.
                      return geo::cover (std::min (dot, ring));
                  });
    paintText (canvas, Type::render ("Hollisbrook", maker, left + 2 * mark + gap, baseline, Align::left),
               palette::gold);
}
} // namespace

// Builds the background at the layout's size; the order of calls below is the stacking order.
Canvas renderBackground (const Layout& layout, const Fonts& fonts)
{
    Canvas canvas (layout.width, layout.height);
    paintFaceplate (canvas, layout);
    paintProductName (canvas, layout, fonts);
    paintMakerMark (canvas, layout, fonts);
    paintPresetWindow (canvas, layout.pad ("pad_preset").box);

    // Every knob gets a well, the resonator included.
    for (auto& knob : layout.knobs)
        paintKnobWell (canvas, knob);

    // The ring is painted after the wells, so it lies over the resonator's shadow.
    paintResonatorRing (canvas, ResonatorRing::around (layout.knob (kResonatorId)));

    const auto captionFont = fonts.bold.font (kCaptionHeight, 0.30);

    for (auto& caption : kCaptions)
    {
        const auto& knob = layout.knob (caption.knob);
        // Captions of one row share a baseline: the lowest of that row's knobs sets it.
        auto bottom = knob.panelY() + knob.radius;
        // Knobs whose centres are within 30 px vertically count as one row; the resonator is left
        // out so its size cannot push the captions down.
        for (auto& other : layout.knobs)
            if (other.id != kResonatorId && std::abs (other.panelY() - knob.panelY()) < 30)
                bottom = std::max (bottom, other.panelY() + other.radius);

        // Baselines sit kCaptionGap below the row's lowest knob edge.
        paintText (canvas, Type::render (caption.text, captionFont, knob.panelX(), bottom + kCaptionGap, Align::centre),
                   palette::cream.withAlpha (0.86));
    }

    const auto& stop16 = layout.pad ("pad_stop16");
    const auto& stop4 = layout.pad ("pad_stop4");
    const auto& form = layout.knob ("form");
    const auto& effect = layout.knob ("effect");
    // Rules stand 22 px right of the form knob's frame and 22 px left of the effect knob's, from y
    // 230 to 960.
    paintRule (canvas, form.destX + form.frameWidth + 22.0, 230.0, 960.0);
    paintRule (canvas, effect.destX - 22.0, 230.0, 960.0);
    // Centred between the left of pad_stop16 and the right of pad_stop4, 30 px above pad_stop16.
    paintHeading (canvas, fonts, "OCTAVE", 0.5 * (stop16.box.x + stop4.box.right()), stop16.box.y - 30, stop16.box.x,
                  stop4.box.right());

    const auto& strings = layout.pad ("pad_synmode_strings");
    const auto& couple = layout.pad ("pad_synmode_couple");
    paintHeading (canvas, fonts, "SYMPATHY", 0.5 * (strings.box.x + couple.box.right()), strings.box.y - 30,
                  strings.box.x, couple.box.right());

    const auto& space = layout.knob ("space");
    const auto& decay = layout.knob ("roomdecay");
    const auto& alcove = layout.pad ("pad_room_alcove");
    const auto& abyss = layout.pad ("pad_room_abyss");
    // Centred between the two room knobs, 36 px above the space knob's top edge, with its rule
    // spanning the two room pads.
    paintHeading (canvas, fonts, "ROOM", 0.5 * (space.panelX() + decay.panelX()), space.panelY() - space.radius - 36,
                  alcove.box.x, abyss.box.right());
    return canvas;
}
} // namespace artwork
