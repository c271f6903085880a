/*
 * Turns text into coverage masks using a typeface read from a font file. Type keeps the file's
 * bytes and the typeface made from them, and font() builds fonts of a given height and tracking.
 * The static helpers go through outline, which lays the text out with its baseline at y = 0 and
 * turns the glyphs into one path. render places that path by its ink, rasterises it and copies the
 * coverage into a Mask, which paintMask paints onto a Canvas in one colour.
 */
#include "Typography.h"

namespace artwork
{
Type::Type (const juce::File& fontFile)
{
    // An unreadable or empty file leaves typeface null, which isValid reports.
    if (fontFile.loadFileAsData (data) && data.getSize() > 0)
        typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

juce::Font Type::font (double height, double tracking) const
{
    juce::Font f (typeface);
    f.setHeight ((float) height);
    f.setExtraKerningFactor ((float) tracking);
    return f;
}

namespace
{
juce::Path outline (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}
} // namespace

// The baseline is at y = 0 and y grows downward, so the top of the H is minus the cap height.
double Type::capHeight (const juce::Font& font) { return -outline ("H", font).getBounds().getY(); }

double Type::inkWidth (const juce::String& text, const juce::Font& font)
{
    return outline (text, font).getBounds().getWidth();
}

Mask Type::render (const juce::String& text, const juce::Font& font, double x, double baseline, Align align)
{
    auto path = outline (text, font);
    const auto ink = path.getBounds();
    // Alignment uses the ink bounds, not the advance width, so side bearings do not shift the
    // text.
    const auto left = align == Align::left ? x : align == Align::centre ? x - ink.getWidth() * 0.5 : x - ink.getWidth();
    path.applyTransform (juce::AffineTransform::translation ((float) (left - ink.getX()), (float) baseline));

    const auto placed = path.getBounds();
    Mask mask;
    // The mask spans the placed ink rounded outward plus one pixel on each side: ink from x = 10.3
    // to 20.7 gives x0 = 9 and w = 13.
    mask.x0 = (int) std::floor (placed.getX()) - 1;
    mask.y0 = (int) std::floor (placed.getY()) - 1;
    mask.w = (int) std::ceil (placed.getRight()) + 1 - mask.x0;
    mask.h = (int) std::ceil (placed.getBottom()) + 1 - mask.y0;

    juce::Image image (juce::Image::SingleChannel, mask.w, mask.h, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (path, juce::AffineTransform::translation ((float) -mask.x0, (float) -mask.y0));
    }

    mask.cover.resize ((size_t) mask.w * (size_t) mask.h);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < mask.h; ++y)
        for (int x = 0; x < mask.w; ++x)
            mask.cover[(size_t) y * (size_t) mask.w + (size_t) x] = *bits.getPixelPointer (x, y) / 255.0f;

    return mask;
}

void paintMask (Canvas& canvas, const Mask& mask, const Colour& colour, int dx, int dy)
{
    canvas.paint (Box{mask.x0 + dx, mask.y0 + dy, mask.x0 + mask.w + dx, mask.y0 + mask.h + dy},
                  [&] (double x, double y, Colour& c)
                  {
                      c = colour;
                      // Coverage is read at the pixel minus the offset, so dx and dy move the
                      // paint, not the mask.
                      return mask.at ((int) x - dx, (int) y - dy);
                  });
}
} // namespace artwork
