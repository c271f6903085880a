#pragma once

#include "Canvas.h"

#include <juce_graphics/juce_graphics.h>

namespace artwork
{
// Coverage of a piece of text, in the pixel grid of the canvas it is drawn on.
struct Mask
{
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> cover;

    double at (int x, int y) const
    {
        x -= x0;
        y -= y0;
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0 : (double) cover[(size_t) y * (size_t) w + (size_t) x];
    }

    Box box (int grow = 0) const { return {x0 - grow, y0 - grow, x0 + w + grow, y0 + h + grow}; }
};

enum class Align
{
    left,
    centre,
    right
};

// A typeface read from a font file, so that the pictures never depend on what the system
// would substitute for a family name.
class Type
{
public:
    explicit Type (const juce::File& fontFile);

    bool isValid() const { return typeface != nullptr; }

    // Letters of the given height (the font's em square) spread by tracking x height.
    juce::Font font (double height, double tracking) const;

    // Cap height of a font from this typeface, in pixels.
    static double capHeight (const juce::Font& font);

    // Text with its baseline at y; x is the left edge, centre or right edge of the ink.
    static Mask render (const juce::String& text, const juce::Font& font, double x, double baseline, Align align);

    // Width of the text's ink.
    static double inkWidth (const juce::String& text, const juce::Font& font);

private:
    juce::MemoryBlock data;
    juce::Typeface::Ptr typeface;
};

// Paints a mask in one colour, each pixel's coverage times opacity.
void paintMask (Canvas& canvas, const Mask& mask, const Colour& colour, int dx = 0, int dy = 0);
} // namespace artwork
