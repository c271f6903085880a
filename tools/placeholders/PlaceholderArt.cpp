// Writes placeholder pictures for every panel image into a resource directory: numbered knob
// rings, plain pill chips, black glow layers with one soft spot each and a dark panel that marks
// where the manifest puts knobs, pads and the logo. Sizes, frame counts and channel layouts are
// the ones the panel depends on; the content is only meant to be recognisable.
//
// Usage: orvanth_placeholders <resource directory>
// The background reads orvanth_v3_manifest.json from that directory. Output is deterministic.

#include "StrokeFont.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
using placeholders::drawStrokeText;

const juce::Colour kPanel{0xff1d1b19};
const juce::Colour kPanelEdge{0xff34302b};
const juce::Colour kWell{0xff141210};
const juce::Colour kKnobBody{0xff2a2622};
const juce::Colour kCream{0xffe9dcc4};
const juce::Colour kGold{0xffc9a46a};
const juce::Colour kMute{0xff8a8580};
const juce::Colour kInk{0xff141210};
const juce::Colour kGlowSpot{0xffffc878};

// Degrees clockwise from twelve o'clock: frame 0 sits at -135 and the last frame at +135.
constexpr float kKnobStartDegrees = -135.0f;
constexpr float kKnobSweepDegrees = 270.0f;
constexpr int kKnobHitInset = 20; // the hit area lies this far inside each frame
constexpr int kChipPadding = 12;  // chip images are drawn into the pad grown by this much

// One knob strip, its frames stacked vertically, each frameWidth x frameHeight.
struct StripSpec
{
    const char* fileName;
    int frameWidth, frameHeight, frames;
};

// The odd 239-pixel width of form is handled by makeStrip's rounding up of the half size.
const StripSpec kStrips[] = {
    {"attack_strip.png", 210, 210, 48},  {"effect_strip.png", 240, 240, 48},    {"form_strip.png", 239, 240, 48},
    {"release_strip.png", 210, 210, 48}, {"roomdecay_strip.png", 140, 140, 48}, {"roomsize_strip.png", 140, 140, 48},
    {"space_strip.png", 140, 140, 48},   {"orvanth_strip.png", 580, 580, 64},
};

struct ChipSpec
{
    const char* name;
    int width, height;
    const char* label;
};

const ChipSpec kChips[] = {
    {"legacy", 204, 76, "LEGACY"},
    {"room_abyss", 152, 74, "ABYSS"},
    {"room_alcove", 152, 74, "ALCOVE"},
    {"room_cloud", 152, 74, "CLOUD"},
    {"room_void", 153, 74, "VOID"},
    {"setup", 204, 76, "SETUP"},
    {"stop16", 154, 76, "16'"},
    {"stop4", 154, 76, "4'"},
    {"synmode_couple", 180, 74, "COUPLE"},
    {"synmode_halo", 180, 74, "HALO"},
    {"synmode_strings", 180, 74, "STRINGS"},
};

// One layer per resonator string, each a square of kGlowSize pixels.
constexpr int kGlowLayers = 8;
constexpr int kGlowSize = 350;
constexpr float kGlowRingRadius = 132.0f; // the big knob's ring, in layer pixels
constexpr float kGlowSpotRadius = 48.0f;

constexpr int kPanelWidth = 2400;
constexpr int kPanelHeight = 1000;

bool writePng (const juce::Image& image, const juce::File& file)
{
    // JUCE's FileOutputStream appends to an existing file, so the old picture is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (!out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

// Draws one frame; pixelScale is the size of the frame drawn relative to the frame in the strip.
void drawKnobFrame (juce::Graphics& g, juce::Rectangle<float> frame, int index, int frameCount, float pixelScale)
{
    const auto centre = frame.getCentre();
    // Half the shorter side less the hit inset and six more pixels, all scaled: a 210 frame drawn
    // at half size gives 52.5 - 13 = 39.5.
    const auto radius = juce::jmin (frame.getWidth(), frame.getHeight()) * 0.5f - (kKnobHitInset + 6.0f) * pixelScale;
    // Position 0 to 1 along the travel, with a single-frame strip kept at the start; frame 24 of
    // 48 gives 24 / 47 = 0.51, about 3 degrees past twelve.
    const auto position = frameCount > 1 ? (float) index / (float) (frameCount - 1) : 0.0f;
    const auto start = juce::degreesToRadians (kKnobStartDegrees);
    const auto end = juce::degreesToRadians (kKnobStartDegrees + kKnobSweepDegrees);
    const auto angle = start + (end - start) * position;

    g.setColour (kKnobBody);
    g.fillEllipse (juce::Rectangle<float> (radius * 1.56f, radius * 1.56f).withCentre (centre));

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, end, true);
    g.setColour (kMute.withAlpha (0.7f));
    // Track width follows the radius but never falls below 1.5 pixels of the strip's own size.
    g.strokePath (track, juce::PathStrokeType (juce::jmax (1.5f * pixelScale, radius * 0.03f)));

    // Frame 0 gets no value arc, as its arc would have zero length.
    if (index > 0)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, angle, true);
        g.setColour (kGold);
        g.strokePath (
            value, juce::PathStrokeType (radius * 0.08f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Screen y points down, so sin and -cos put angle 0 at twelve o'clock and turn clockwise; the
    // pointer runs from 0.5 to 0.74 of the radius.
    const auto direction = juce::Point<float> (std::sin (angle), -std::cos (angle));
    g.setColour (kCream);
    g.drawLine (juce::Line<float> (centre + direction * (radius * 0.5f), centre + direction * (radius * 0.74f)),
                radius * 0.06f);

    drawStrokeText (g, juce::String (index), centre, radius * 0.26f, kCream);
}

juce::Image makeStrip (const StripSpec& spec)
{
    // Frames are drawn at half size and doubled without smoothing: the rings keep soft edges and
    // the strips compress to about two thirds of their size when drawn at full resolution.
    const int halfWidth = (spec.frameWidth + 1) / 2;
    const int halfHeight = (spec.frameHeight + 1) / 2;
    // Half-size frames are stacked at halfHeight, rounded up so that an odd size still holds a
    // whole frame.
    juce::Image half (juce::Image::ARGB, halfWidth, halfHeight * spec.frames, true);

    {
        juce::Graphics g (half);

        for (int k = 0; k < spec.frames; ++k)
            drawKnobFrame (g, {0.0f, (float) (k * halfHeight), spec.frameWidth * 0.5f, spec.frameHeight * 0.5f}, k,
                           spec.frames, 0.5f);
    }

    juce::Image image (juce::Image::ARGB, spec.frameWidth, spec.frameHeight * spec.frames, true);
    const juce::Image::BitmapData src (half, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (image, juce::Image::BitmapData::writeOnly);

    for (int k = 0; k < spec.frames; ++k)
        for (int y = 0; y < spec.frameHeight; ++y)
            for (int x = 0; x < spec.frameWidth; ++x)
                dst.setPixelColour (x, k * spec.frameHeight + y, src.getPixelColour (x / 2, k * halfHeight + y / 2));

    return image;
}

juce::Image makeChip (const ChipSpec& spec, bool on)
{
    juce::Image image (juce::Image::ARGB, spec.width, spec.height, true);
    juce::Graphics g (image);

    // kChipPadding is left on each side: LEGACY's 204 x 76 gives a 180 x 52 pill with 26-pixel
    // corners, fully round at the ends.
    const auto pill = juce::Rectangle<float> ((float) spec.width, (float) spec.height).reduced ((float) kChipPadding);
    const auto corner = pill.getHeight() * 0.5f;

    g.setColour (on ? kGold : kWell);
    g.fillRoundedRectangle (pill, corner);
    g.setColour (on ? kCream : kMute);
    // Reduced by a pixel so the 2-pixel outline stays within the fill.
    g.drawRoundedRectangle (pill.reduced (1.0f), corner - 1.0f, 2.0f);

    drawStrokeText (g, spec.label, pill.getCentre(), pill.getHeight() * 0.36f, on ? kInk : kMute);
    return image;
}

juce::Image makeGlowLayer (int string)
{
    juce::Image image (juce::Image::RGB, kGlowSize, kGlowSize, true);
    juce::Graphics g (image);

    // String s sits at s x 45 degrees clockwise from twelve o'clock, as in ResonatorRing.
    const auto angle = juce::degreesToRadians (360.0f * (float) string / (float) kGlowLayers);
    // Spot centre on a 132-pixel ring around the layer's centre: string 2 lands at (307, 175).
    const auto centre = juce::Point<float> (kGlowSize * 0.5f, kGlowSize * 0.5f) +
                        juce::Point<float> (std::sin (angle), -std::cos (angle)) * kGlowRingRadius;

    // Radial gradient from the spot colour at its centre to black at the spot's radius, blending
    // into the cleared black of the RGB image.
    g.setGradientFill (juce::ColourGradient (kGlowSpot, centre, juce::Colours::black,
                                             centre.translated (kGlowSpotRadius, 0.0f), true));
    g.fillEllipse (juce::Rectangle<float> (kGlowSpotRadius * 2.0f, kGlowSpotRadius * 2.0f).withCentre (centre));
    return image;
}

juce::Rectangle<float> rectFromQuad (const juce::var& points)
{
    // Starts inverted so that the first point sets all four bounds.
    float minX = 1.0e9f, minY = 1.0e9f, maxX = -1.0e9f, maxY = -1.0e9f;

    if (auto* array = points.getArray())
        for (auto& point : *array)
            if (point.isArray() && point.size() >= 2)
            {
                minX = juce::jmin (minX, (float) point[0]);
                maxX = juce::jmax (maxX, (float) point[0]);
                minY = juce::jmin (minY, (float) point[1]);
                maxY = juce::jmax (maxY, (float) point[1]);
            }

    // No usable point, or points all on one line, give an empty rectangle.
    return maxX > minX && maxY > minY ? juce::Rectangle<float> (minX, minY, maxX - minX, maxY - minY)
                                      : juce::Rectangle<float>();
}

juce::Image makeBackground (const juce::var& manifest)
{
    juce::Image image (juce::Image::ARGB, kPanelWidth, kPanelHeight, true);
    juce::Graphics g (image);

    g.fillAll (kPanel);
    g.setColour (kPanelEdge);
    g.drawRoundedRectangle (juce::Rectangle<float> ((float) kPanelWidth, (float) kPanelHeight).reduced (14.0f), 18.0f,
                            3.0f);

    drawStrokeText (g, "ORVANTH", {250.0f, 110.0f}, 44.0f, kCream);
    drawStrokeText (g, "PLACEHOLDER ART", {250.0f, 165.0f}, 14.0f, kMute);

    // The logo box is drawn only when the manifest gives exactly four numbers.
    if (auto* logo = manifest["vell_logo_mm"].getArray(); logo != nullptr && logo->size() == 4)
    {
        // Millimetres of a 240 x 100 mm panel: ten design pixels each.
        const juce::Rectangle<float> box ((float) (*logo)[0] * 10.0f, (float) (*logo)[1] * 10.0f,
                                          (float) (*logo)[2] * 10.0f, (float) (*logo)[3] * 10.0f);
        g.setColour (kGold);
        g.drawRoundedRectangle (box, 10.0f, 2.0f);
        drawStrokeText (g, "LOGO", box.getCentre(), 22.0f, kGold);
    }

    if (auto* controls = manifest["controls"].getArray())
        for (auto& control : *controls)
        {
            // A missing field reads as 0, since a void var converts to 0.
            const juce::Rectangle<float> frame ((float) (int) control["dest_x"], (float) (int) control["dest_y"],
                                                (float) (int) control["frame_width"],
                                                (float) (int) control["frame_height"]);
            g.setColour (kPanelEdge);
            // The outline lies 14 pixels inside the frame, six outside the hit area.
            g.drawEllipse (frame.reduced ((float) kKnobHitInset - 6.0f), 2.0f);
            drawStrokeText (g, control["id"].toString(), {frame.getCentreX(), frame.getBottom() + 8.0f}, 14.0f, kMute);
        }

    // Pads are filled after the knob outlines and labels, so a pad drawn over them hides them.
    if (auto* quads = manifest["gui"]["quads"].getDynamicObject())
        for (auto& pad : quads->getProperties())
        {
            const auto box = rectFromQuad (pad.value);
            g.setColour (kWell);
            g.fillRoundedRectangle (box, juce::jmin (12.0f, box.getHeight() * 0.5f));
        }

    // Group captions at fixed positions on the 2400 x 1000 panel.
    drawStrokeText (g, "OCTAVE", {355.0f, 738.0f}, 12.0f, kMute);
    drawStrokeText (g, "MODE", {1200.0f, 872.0f}, 12.0f, kMute);
    drawStrokeText (g, "ROOM", {1839.0f, 862.0f}, 12.0f, kMute);
    return image;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <resource directory>\n", argv[0]);
        // Exit code 2 for wrong usage, 1 for an unreadable manifest or any failed write, 0
        // otherwise.
        return 2;
    }

    // A relative argument is taken from the working directory, and an absolute one stands as
    // given.
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto manifestFile = dir.getChildFile ("orvanth_v3_manifest.json");
    const auto manifest = juce::JSON::parse (manifestFile.loadFileAsString());

    // A missing or unparsable manifest gives a var that is not an object, and then no file is
    // written at all.
    if (!manifest.isObject())
    {
        std::fprintf (stderr, "cannot read %s\n", manifestFile.getFullPathName().toRawUTF8());
        return 1;
    }

    bool ok = true;
    auto write = [&] (const juce::Image& image, const juce::String& name)
    {
        const auto file = dir.getChildFile (name);
        // writePng comes first so every file is still tried after a failure; ok only ever turns
        // false.
        ok = writePng (image, file) && ok;
        std::printf ("%-32s %8lld bytes\n", name.toRawUTF8(), (long long) file.getSize());
    };

    for (auto& strip : kStrips)
        write (makeStrip (strip), strip.fileName);

    for (auto& chip : kChips)
    {
        write (makeChip (chip, false), "chip_" + juce::String (chip.name) + "_off.png");
        write (makeChip (chip, true), "chip_" + juce::String (chip.name) + "_on.png");
    }

    // The names match the layer files renderGlow loads, delta_orvanth_s0.png to
    // delta_orvanth_s7.png.
    for (int s = 0; s < kGlowLayers; ++s)
        write (makeGlowLayer (s), "delta_orvanth_s" + juce::String (s) + ".png");

    write (makeBackground (manifest), "orvanth_v3_bg.png");
    return ok ? 0 : 1;
}
