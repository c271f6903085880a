// Draws every panel picture into a resource directory, and previews of the finished panel.
//
// Usage: orvanth_artwork <resource directory> <preview directory>
// Reads orvanth_v3_manifest.json from the resource directory for every position and size. The
// output depends only on the manifest, this program, the fonts of the fonts-beteckna package and
// the system's JUCE, FreeType, libpng and zlib, so running it again on the same system reproduces
// the committed files byte for byte (scripts/make-artwork.sh --check).

#include "Background.h"
#include "Chip.h"
#include "Fonts.h"
#include "Glow.h"
#include "Knob.h"
#include "Layout.h"
#include "Preview.h"

#include <cstdio>

namespace
{
constexpr int kGlowLayerSize = 350;
constexpr int kWindowWidth = 1056, kWindowHeight = 440;
} // namespace

int main (int argc, char* argv[])
{
    using namespace artwork;

    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <resource directory> <preview directory>\n", argv[0]);
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto dir = cwd.getChildFile (argv[1]);
    const auto previews = cwd.getChildFile (argv[2]);
    Layout layout;

    if (!readLayout (dir.getChildFile ("orvanth_v3_manifest.json"), layout))
    {
        std::fprintf (stderr, "cannot read the manifest in %s\n", dir.getFullPathName().toRawUTF8());
        return 1;
    }

    const Fonts fonts;

    if (!fonts.isValid())
    {
        std::fprintf (stderr, "fonts missing from %s (package fonts-beteckna)\n",
                      Fonts::directory().getFullPathName().toRawUTF8());
        return 1;
    }

    bool ok = true;
    auto report = [&] (const juce::File& file, bool written)
    {
        ok = written && ok;
        std::printf ("%-32s %9lld bytes%s\n", file.getFileName().toRawUTF8(), (long long) file.getSize(),
                     written ? "" : "  FAILED");
    };
    auto write = [&] (const Canvas& canvas, const juce::File& file, bool alpha)
    { report (file, writePng (canvas, file.getFullPathName().toStdString(), alpha)); };

    for (auto& knob : layout.knobs)
    {
        const auto file = dir.getChildFile (knob.strip);
        report (file, writeKnobStrip (knob, file.getFullPathName().toStdString()));
    }

    for (auto& chip : kChips)
    {
        write (renderChip (chip, layout, fonts, false),
               dir.getChildFile ("chip_" + juce::String (chip.name) + "_off.png"), true);
        write (renderChip (chip, layout, fonts, true),
               dir.getChildFile ("chip_" + juce::String (chip.name) + "_on.png"), true);
    }

    for (int s = 0; s < 8; ++s)
        write (renderGlowLayer (layout, s, kGlowLayerSize, kGlowLayerSize),
               dir.getChildFile ("delta_orvanth_s" + juce::String (s) + ".png"), false);

    const auto background = renderBackground (layout, fonts);
    write (background, dir.getChildFile (layout.background), true);

    previews.createDirectory();
    auto writePreview = [&] (const PanelState& state, const juce::String& name)
    {
        const auto file = previews.getChildFile (name);
        const auto image = renderPanel (layout, fonts, dir, state, kWindowWidth, kWindowHeight);
        Canvas canvas (image.getWidth(), image.getHeight());
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = bits.getPixelColour (x, y);
                canvas.at (x, y) = {c.getRed() / 255.0f, c.getGreen() / 255.0f, c.getBlue() / 255.0f, 1.0f};
            }

        write (canvas, file, false);
    };

    auto state = defaultPanelState (layout);
    writePreview (state, "panel-preview.png");

    // A chord ringing in the strings: the glow as it shows while playing.
    const float chord[8] = {1.3f, 0.05f, 0.8f, 0.05f, 1.0f, 0.05f, 0.35f, 0.05f};
    std::copy (std::begin (chord), std::end (chord), state.glow);
    writePreview (state, "panel-preview-playing.png");

    return ok ? 0 : 1;
}
