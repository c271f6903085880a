#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace artwork
{
// A colour with straight alpha, channels 0 to 1 in sRGB.
struct Colour
{
    double r = 0, g = 0, b = 0, a = 1;

    static Colour fromArgb (unsigned argb);
    Colour withAlpha (double alpha) const { return {r, g, b, alpha}; }
    Colour scaled (double k) const { return {r * k, g * k, b * k, a}; }
};

Colour mix (const Colour& x, const Colour& y, double t);

// Premultiplied pixel, the canvas's storage.
struct Pixel
{
    float r = 0, g = 0, b = 0, a = 0;
};

struct Box
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // half-open

    static Box around (double cx, double cy, double radius);
    Box clippedTo (int width, int height) const;
};

// A float RGBA picture. Drawing goes through per-pixel shaders: a shader gets the pixel centre
// and returns a colour and its coverage, which is composited over what is there. All maths runs
// in double and only basic arithmetic touches the stored floats, so the output is the same on
// every machine with the same libm.
class Canvas
{
public:
    Canvas (int width, int height);

    int width() const { return w; }
    int height() const { return h; }

    Pixel& at (int x, int y) { return pixels[(size_t) y * (size_t) w + (size_t) x]; }
    const Pixel& at (int x, int y) const { return pixels[(size_t) y * (size_t) w + (size_t) x]; }

    void fill (const Colour& c);

    // shader (x, y, Colour& out) returns the coverage 0..1 of out at pixel centre (x, y).
    template <typename Shader>
    void paint (Box box, Shader&& shader)
    {
        box = box.clippedTo (w, h);

        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x)
            {
                Colour c;
                const double cover = shader (x + 0.5, y + 0.5, c);

                if (cover > 0.0)
                    blendOver (at (x, y), c, std::min (1.0, cover));
            }
    }

    // Adds light: colour times amount onto the colour channels, alpha grows to cover it.
    template <typename Shader>
    void light (Box box, Shader&& shader)
    {
        box = box.clippedTo (w, h);

        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x)
            {
                Colour c;
                const double amount = shader (x + 0.5, y + 0.5, c);

                if (amount > 0.0)
                    blendAdd (at (x, y), c, amount);
            }
    }

    // Draws another canvas over this one with its top left corner at (x, y).
    void draw (const Canvas& src, int x, int y);
    void drawRegion (const Canvas& src, int srcX, int srcY, int width, int height, int x, int y);

    static void blendOver (Pixel& dst, const Colour& c, double cover);
    static void blendAdd (Pixel& dst, const Colour& c, double amount);

private:
    int w, h;
    std::vector<Pixel> pixels;
};

// Streams 8-bit RGBA (or RGB) with straight alpha into a PNG file, compression level 9, so that
// a tall filmstrip can be written one frame at a time.
class PngWriter
{
public:
    PngWriter (const std::string& path, int width, int height, bool withAlpha);
    ~PngWriter();

    // Appends every row of the canvas, which must be as wide as the picture.
    void write (const Canvas& rows);
    bool finish();

private:
    struct State;
    State* state;
};

bool writePng (const Canvas& canvas, const std::string& path, bool withAlpha);
} // namespace artwork
