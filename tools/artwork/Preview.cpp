/*
 * Builds a still picture of the instrument panel from its resource pictures and a PanelState.
 * defaultPanelState turns each knob's default plain value into a strip frame and sets the chips
 * and the glow to their starting states. renderPanel then stretches the background to the
 * requested size and draws one frame from each knob strip. It covers the big knob's area with a
 * glow image that renderGlow composes from the background, that knob's frame and up to eight
 * weighted string layers, and last draws the chips and the preset display. Knobs and glow scale by
 * width alone, while chips and the preset display scale on each axis separately.
 */
#include "Preview.h"

#include "Chip.h"
#include "Palette.h"

namespace artwork
{
namespace
{
// Default plain values and their ranges (start, end, skew), as a fresh instance has them.
struct KnobDefault
{
    const char* id;
    // Plain value and its range; skew is the exponent that defaultPanelState raises the normalised
    // value to.
    double value, start, end, skew;
};

// Each id is also the key in PanelState::frames, and its frame count is read from the layout's
// knob of that id.
const KnobDefault kKnobDefaults[] = {
    {"attack", 0.524, 0.005, 4.0, 0.3}, {"form", 0.32, 0, 1, 1},          {"orvanth", 0.83, 0, 1, 1},
    {"effect", 0.79, 0, 1, 1},          {"release", 3.0, 0.05, 6.0, 0.3}, {"space", 0.73, 0, 1, 1},
    {"roomsize", 0.5, 0, 1, 1},         {"roomdecay", 0.6, 0, 1, 1},
};

// Switched on after every chip has been set off, so these are the only chips a fresh panel shows
// lit.
const char* const kChipsOnByDefault[] = {"synmode_strings", "room_abyss"};

// With no note sounding the glow still breathes: about 0.6 to 1 times 0.035 x 0.83 + 0.012.
constexpr float kRestingGlow = 0.033f;

// Components go straight to fromFloatRGBA, which reads them on a 0 to 1 scale.
juce::Colour toJuce (const Colour& c)
{
    return juce::Colour::fromFloatRGBA ((float) c.r, (float) c.g, (float) c.b, (float) c.a);
}

// A missing or unreadable file gives JUCE's invalid (null) image.
juce::Image load (const juce::File& resources, const juce::String& fileName)
{
    return juce::ImageFileFormat::loadFrom (resources.getChildFile (fileName));
}

// Each of x, y, width and height is scaled and rounded on its own, so an edge can be a pixel off
// the rounded scaled sum: with s = 1.5, x = 5 and w = 5 both give 8, ending at 16 rather than at
// 15.
juce::Rectangle<int> panelRect (int x, int y, int w, int h, float s)
{
    return {(int) lroundf ((float) x * s), (int) lroundf ((float) y * s), (int) lroundf ((float) w * s),
            (int) lroundf ((float) h * s)};
}

// Strips stack their frames vertically, so frame k starts k frame heights down; the clipped image
// shares the strip's pixels.
juce::Image frameOf (const juce::Image& strip, const KnobPlace& knob, int frame)
{
    return strip.getClippedImage ({0, frame * knob.frameHeight, knob.frameWidth, knob.frameHeight});
}

// The resonator glow over the big knob: base picture, bilinear layers and the tone mapping, for a
// glow that is as large in pixels as it is on screen.
juce::Image renderGlow (const Layout& layout, const juce::File& resources, const juce::Image& background,
                        const juce::Image& frame, const float* intensity, juce::Rectangle<int> bounds, float k)
{
    const auto& knob = layout.knob (kResonatorId);
    const auto W = bounds.getWidth(), H = bounds.getHeight();
    // Bounds are in panel pixels at scale k. gx and gy are their origin back in layout pixels, and
    // ax and ay, which reduce to 1 / k, are layout pixels per glow pixel.
    const auto gx = (float) bounds.getX() / k, gy = (float) bounds.getY() / k;
    const auto ax = ((float) W / k) / (float) W, ay = ((float) H / k) / (float) H;
    const auto& area = layout.glowLayer;

    juce::Image base (juce::Image::ARGB, W, H, true, juce::SoftwareImageType());
    {
        juce::Graphics g (base);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Maps layout coordinates into the glow image: shift so that (gx, gy) sits at the origin,
        // then scale by what reduces to k.
        const auto toGlow = juce::AffineTransform::translation (-gx, -gy).scaled ((float) W / ((float) W / k),
                                                                                  (float) H / ((float) H / k));
        g.drawImageTransformed (background, toGlow);
        g.drawImageTransformed (
            frame, juce::AffineTransform::translation ((float) knob.destX, (float) knob.destY).followedBy (toGlow));
    }

    // Per-pixel RGB sums of the weighted layers on a 0 to 1 scale per unit of intensity; with
    // intensities up to 2 over eight layers a sum can go well past 1.
    std::vector<float> sum ((size_t) W * (size_t) H * 3, 0.0f);

    // intensity must hold eight values, one per layer file; strings at or below 0.002 are skipped
    // and their layers never loaded.
    for (int s = 0; s < 8; ++s)
    {
        if (intensity[s] <= 0.002f)
            continue;

        const auto layer = load (resources, "delta_orvanth_s" + juce::String (s) + ".png");
        const juce::Image::BitmapData src (layer, juce::Image::BitmapData::readOnly);
        // Layer pixels per layout pixel across the glow area, so a layer may be stored at any
        // resolution.
        const auto fx = (float) layer.getWidth() / (float) area.w, fy = (float) layer.getHeight() / (float) area.h;

        for (int j = 0; j < H; ++j)
        {
            // Centre of glow row j, taken to layout pixels, made relative to the glow area, scaled
            // to layer pixels and less a half, so whole values fall on pixel centres.
            const auto v = (((float) j + 0.5f) * ay + gy - (float) area.y) * fy - 0.5f;
            const auto y0 = (int) std::floor (v);
            // Rows whose 2 x 2 neighbourhood leaves the layer add nothing; this also drops the
            // layer's last row, and the same test below drops its last column.
            if (y0 < 0 || y0 + 1 >= layer.getHeight())
                continue;
            const auto ty = v - (float) y0;

            for (int i = 0; i < W; ++i)
            {
                const auto u = (((float) i + 0.5f) * ax + gx - (float) area.x) * fx - 0.5f;
                const auto x0 = (int) std::floor (u);
                if (x0 < 0 || x0 + 1 >= layer.getWidth())
                    continue;
                const auto tx = u - (float) x0;
                const auto a = src.getPixelColour (x0, y0), b = src.getPixelColour (x0 + 1, y0);
                const auto c = src.getPixelColour (x0, y0 + 1), d = src.getPixelColour (x0 + 1, y0 + 1);
                // Bilinear blend of the four neighbours on a 0 to 1 scale: with ty = 0 and tx =
                // 0.25 between 100 and 200 it gives 125 / 255, about 0.49.
                auto mixChannel = [&] (float ca, float cb, float cc, float cd)
                {
                    const auto top = ca + (cb - ca) * tx, bottom = cc + (cd - cc) * tx;
                    return (top * (1 - ty) + bottom * ty) / 255.0f;
                };
                auto* out = &sum[((size_t) j * (size_t) W + (size_t) i) * 3];
                out[0] += intensity[s] * mixChannel (a.getRed(), b.getRed(), c.getRed(), d.getRed());
                out[1] += intensity[s] * mixChannel (a.getGreen(), b.getGreen(), c.getGreen(), d.getGreen());
                out[2] += intensity[s] * mixChannel (a.getBlue(), b.getBlue(), c.getBlue(), d.getBlue());
            }
        }
    }

    // Identity up to 200, then a shoulder 255 - 55 e^(-(i - 200) / 55) that meets 200 at i = 200
    // and approaches 255: i = 255 maps to 235, and the cap of 1023 maps to 255.
    auto lut = [] (int i)
    { return i < 200 ? i : juce::jlimit (0, 255, (int) lroundf (255.0f - 55.0f * expf (-(float) (i - 200) / 55.0f))); };

    // An opaque RGB image, so drawing it in renderPanel covers the knob area with the background,
    // frame and glow composed here.
    juce::Image out (juce::Image::RGB, W, H, false, juce::SoftwareImageType());
    const juce::Image::BitmapData from (base, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);

    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i)
        {
            const auto p = from.getPixelColour (i, j);
            const auto* t = &sum[((size_t) j * (size_t) W + (size_t) i) * 3];
            const int channel[3] = {p.getRed(), p.getGreen(), p.getBlue()};
            int lit[3];
            for (int c = 0; c < 3; ++c)
                lit[c] = lut (std::min (1023, channel[c] + (int) (t[c] * 255.0f)));
            to.setPixelColour (i, j, juce::Colour ((juce::uint8) lit[0], (juce::uint8) lit[1], (juce::uint8) lit[2]));
        }

    return out;
}

void paintPresetDisplay (juce::Graphics& g, juce::Rectangle<float> r, const Fonts& fonts, const juce::String& name)
{
    const auto w = r.getWidth(), h = r.getHeight();
    // Widths kept for the left and right quote, each at most 1.4 h, the right one taking only what
    // is left: w = 300 and h = 40 give 56 and 56, leaving 188 for the name, while w = 60 gives 56
    // and 4.
    const auto a1 = std::min (w, 1.4f * h), a2 = std::min (w - a1, 1.4f * h);

    // The display's angle quotes, as chevrons of about the size its font gives them.
    auto chevron = [&] (float cx, float direction)
    {
        // size is half the chevron's height; direction -1 points it left and 1 right, its tip half
        // a size to that side of cx.
        const auto cy = r.getCentreY(), size = 0.13f * h;
        juce::Path p;
        p.startNewSubPath (cx - direction * 0.5f * size, cy - size);
        p.lineTo (cx + direction * 0.5f * size, cy);
        p.lineTo (cx - direction * 0.5f * size, cy + size);
        g.setColour (toJuce (palette::gold).withAlpha (0.6f));
        g.strokePath (p, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    chevron (r.getX() + 0.5f * a1, -1.0f);
    chevron (r.getRight() - 0.5f * a2, 1.0f);

    g.setColour (toJuce (palette::cream).withAlpha ((juce::uint8) 224));
    g.setFont (fonts.regular.font (0.42 * h, 0.22));
    // Centred between the two quote areas, with an ellipsis if the name does not fit.
    g.drawText (name.toUpperCase(), r.withTrimmedLeft (a1).withTrimmedRight (a2), juce::Justification::centred, true);
}
} // namespace

PanelState defaultPanelState (const Layout& layout)
{
    PanelState state;

    for (auto& d : kKnobDefaults)
    {
        // Normalise within the range, then raise to the skew: attack's 0.524 gives 0.130, then
        // 0.542, so on a 48-frame strip it picks round(47 x 0.542) = 25.
        const auto proportion = (float) std::pow ((d.value - d.start) / (d.end - d.start), d.skew);
        const auto frames = layout.knob (d.id).frames;
        // Clamped, so a value outside its range still names a real frame.
        state.frames[d.id] = juce::jlimit (0, frames - 1, juce::roundToInt ((float) (frames - 1) * proportion));
    }

    // Every chip gets an entry, because renderPanel looks chips up with at(), which throws
    // std::out_of_range for a missing name.
    for (auto& chip : kChips)
        state.chipsOn[chip.name] = false;

    for (auto* name : kChipsOnByDefault)
        state.chipsOn[name] = true;

    std::fill (std::begin (state.glow), std::end (state.glow), kRestingGlow);
    state.programName = "Monolith";
    return state;
}

juce::Image renderPanel (const Layout& layout, const Fonts& fonts, const juce::File& resources, const PanelState& state,
                         int width, int height)
{
    juce::Image panel (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (panel);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto background = load (resources, layout.background);
    // s scales by width alone and serves knobs and glow; sx and sy follow each axis and match s
    // only when the requested size keeps the layout's aspect ratio.
    const auto s = (float) width / (float) layout.width;
    const auto sx = (float) width / (float) layout.width, sy = (float) height / (float) layout.height;
    g.drawImage (background, panel.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    juce::Image resonatorFrame;

    for (auto& knob : layout.knobs)
    {
        // A knob with no frame in the state shows frame 0; each knob's strip is loaded from disk
        // on every call.
        const auto found = state.frames.find (knob.id);
        const auto frame =
            frameOf (load (resources, knob.strip), knob, found != state.frames.end() ? found->second : 0);
        g.drawImage (frame, panelRect (knob.destX, knob.destY, knob.frameWidth, knob.frameHeight, s).toFloat(),
                     juce::RectanglePlacement::stretchToFit);

        // A deep copy of the resonator frame, which renderGlow redraws under the glow.
        if (knob.id == kResonatorId)
            resonatorFrame = frame.createCopy();
    }

    const auto& big = layout.knob (kResonatorId);
    // Rounded outward to whole pixels, unlike panelRect's separate rounding, so the glow covers
    // the whole drawn frame.
    const auto glowBounds = juce::Rectangle<float> ((float) big.destX * s, (float) big.destY * s,
                                                    (float) big.frameWidth * s, (float) big.frameHeight * s)
                                .getSmallestIntegerContainer();
    // Drawn after the knobs, so the glow image, holding its own background and frame, covers the
    // resonator knob.
    g.drawImageAt (renderGlow (layout, resources, background, resonatorFrame, state.glow, glowBounds, s),
                   glowBounds.getX(), glowBounds.getY());

    for (auto& chip : kChips)
    {
        if (chip.pad == nullptr)
            continue;

        // The chip's bounds are the pad grown by the margin, scaled and made whole; its picture
        // fills the scaled grown pad inside them.
        const auto& pad = layout.pad (chip.pad);
        const auto m = (float) Pad::kChipMargin;
        const auto left = (std::floor ((float) pad.box.x) - m) * sx, top = (std::floor ((float) pad.box.y) - m) * sy;
        const auto right = (std::ceil ((float) pad.box.right()) + m) * sx;
        const auto bottom = (std::ceil ((float) pad.box.bottom()) + m) * sy;
        const auto on = state.chipsOn.at (chip.name);
        const auto picture = load (resources, "chip_" + juce::String (chip.name) + (on ? "_on.png" : "_off.png"));
        g.drawImage (picture, {left, top, right - left, bottom - top}, juce::RectanglePlacement::stretchToFit);
    }

    // The pad named pad_preset must be in the layout; its scaled box is widened to whole pixels.
    const auto& preset = layout.pad ("pad_preset").box;
    paintPresetDisplay (g,
                        juce::Rectangle<float> ((float) preset.x * sx, (float) preset.y * sy, (float) preset.w * sx,
                                                (float) preset.h * sy)
                            .getSmallestIntegerContainer()
                            .toFloat(),
                        fonts, state.programName);
    return panel;
}
} // namespace artwork
