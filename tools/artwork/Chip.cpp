/*
 * Draws one chip picture, off or on, for an entry of the chip table. keyRect finds where the key
 * sits inside the picture, and renderChip paints over it in a fixed order. First comes either a
 * soft glow around the key (on) or a dark well with a lit lower lip (off). Then the key face with
 * its gradient and top bevel goes on, and last the centred label. A spec with no pad takes a plain
 * margin instead of a place from the layout.
 */
#include "Chip.h"

#include "Fonts.h"
#include "Geometry.h"
#include "Palette.h"

namespace artwork
{
// Main writes an off and an on picture for each of these eleven entries; width and height are the
// picture's pixel size.
const ChipSpec kChips[11] = {
    {"legacy", nullptr, "1.0 SOUND", 204, 76},
    {"room_abyss", "pad_room_abyss", "ABYSS", 152, 74},
    {"room_alcove", "pad_room_alcove", "ALCOVE", 152, 74},
    {"room_cloud", "pad_room_cloud", "CLOUD", 152, 74},
    {"room_void", "pad_room_void", "VOID", 153, 74},
    {"setup", "pad_setup", "SETUP", 204, 76},
    {"stop16", "pad_stop16", "16'", 154, 76},
    {"stop4", "pad_stop4", "4'", 154, 76},
    {"synmode_couple", "pad_synmode_couple", "COUPLE", 180, 74},
    {"synmode_halo", "pad_synmode_halo", "HALO", 180, 74},
    {"synmode_strings", "pad_synmode_strings", "STRINGS", 180, 74},
};

namespace
{
// The editor's hover and press overlay is a rounded rectangle with this corner over the pad;
// the key takes the same outline so that the overlay fits it.
constexpr double kCornerPerHeight = 0.12;

Rect keyRect (const ChipSpec& spec, const Layout& layout)
{
    const auto margin = (double) Pad::kChipMargin;

    // Without a pad, the key is inset by the margin on every side: the legacy 204 x 76 picture
    // gets a key at 12, 12 of size 180 x 52.
    if (spec.pad == nullptr)
        return {margin, margin, spec.width - 2 * margin, spec.height - 2 * margin};

    // An unknown name yields the default Pad, whose chip is 24 pixels square, so the divisions
    // below stay finite.
    const auto& pad = layout.pad (spec.pad);
    // The chip rectangle is stretched to the picture size, so the pad's offset and size inside it
    // are scaled by picture over chip, per axis.
    const auto kx = spec.width / (double) pad.chipWidth(), ky = spec.height / (double) pad.chipHeight();
    return {(pad.box.x - pad.chipX()) * kx, (pad.box.y - pad.chipY()) * ky, pad.box.w * kx, pad.box.h * ky};
}
} // namespace

Canvas renderChip (const ChipSpec& spec, const Layout& layout, const Fonts& fonts, bool on)
{
    Canvas canvas (spec.width, spec.height);
    const auto key = keyRect (spec, layout);
    // For a key 52 pixels high the corner is 6.24.
    const auto corner = kCornerPerHeight * key.h;
    const auto all = Box{0, 0, spec.width, spec.height};
    // Signed distance to the key outline grown by grow on each side; the corner grows too, so the
    // outline stays parallel.
    auto shape = [&] (double x, double y, double grow)
    { return geo::roundedBox (x, y, key.x - grow, key.y - grow, key.w + 2 * grow, key.h + 2 * grow, corner + grow); };

    if (on)
    {
        // Lit from inside: the key's light spills onto the panel around it.
        canvas.paint (all,
                      [&] (double x, double y, Colour& c)
                      {
                          c = palette::gold;
                          // Distance is floored at 0, so the key's inside gets the full 0.30 and
                          // the light fades to nothing 10.5 pixels out.
                          return 0.30 * geo::bump (std::max (0.0, shape (x, y, 0)), 10.5);
                      });
    }
    else
    {
        // The well the key sits in: a dark ring and a lit lower lip.
        canvas.paint (all,
                      [&] (double x, double y, Colour& c)
                      {
                          c = Colour::fromArgb (0xff4a4037).withAlpha (0.55);
                          // Sampling 1.6 pixels higher moves the outline down. This lip is painted
                          // before the dark ring, so only its lower sliver shows.
                          return geo::cover (shape (x, y - 1.6, 2.2));
                      });
        canvas.paint (all,
                      [&] (double x, double y, Colour& c)
                      {
                          c = Colour{0.02, 0.018, 0.015, 0.92};
                          return geo::cover (shape (x, y, 2.2));
                      });
    }

    const auto top = on ? Colour::fromArgb (0xfff3e8d2) : Colour::fromArgb (0xff2c2722);
    const auto bottom = on ? Colour::fromArgb (0xffcfb283) : Colour::fromArgb (0xff1a1714);
    canvas.paint (all,
                  [&] (double x, double y, Colour& c)
                  {
                      // t runs 0 at the key's top edge to 1 at its bottom.
                      const auto t = geo::clamp01 ((y - key.y) / key.h);
                      c = mix (top, bottom, t);
                      // A thin bright bevel along the top edge.
                      const auto rim = geo::clamp01 (1.0 - (y - key.y) / 3.0) * geo::clamp01 (-shape (x, y, 0) / 2.0);
                      c = mix (c, Colour{1, 1, 1, 1}, (on ? 0.55 : 0.12) * rim);
                      return geo::cover (shape (x, y, 0));
                  });

    const auto font = fonts.bold.font (0.44 * key.h, 0.14);
    // The baseline sits half a cap height below the key's centre, so capitals are centred
    // vertically.
    const auto baseline = key.centreY() + 0.5 * Type::capHeight (font);
    const auto mask = Type::render (spec.label, font, key.centreX(), baseline, Align::centre);

    if (on)
        paintMask (canvas, mask, palette::ink.withAlpha (0.92));
    else
    {
        // The dark copy goes down first so that the muted label painted next lies over it.
        paintMask (canvas, mask, Colour{0, 0, 0, 0.6}, 0, -1);
        paintMask (canvas, mask, palette::mute);
    }

    return canvas;
}
} // namespace artwork
