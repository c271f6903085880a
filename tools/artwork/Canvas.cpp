/*
 * Implements the colour arithmetic, the premultiplied float canvas and the PNG output. Shaders
 * supply straight-alpha Colours; blendOver and fill premultiply them into the stored Pixels,
 * drawRegion composites one premultiplied canvas over another, and PngWriter divides alpha back
 * out when it writes 8-bit rows. A PngWriter is constructed, fed canvases by write until their
 * rows add up to its height, then closed by finish, which the destructor also calls. A libpng
 * error jumps back to a setjmp and clears ok, after which write does nothing and finish reports
 * false.
 */
#include "Canvas.h"

#include <cstdio>
#include <png.h>

namespace artwork
{
Colour Colour::fromArgb (unsigned argb)
{
    // Alpha is the top byte, then red, green and blue; e.g. 0x80ff0000 gives r = 1 and a = 128/255
    // ≈ 0.5.
    return {((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0,
            ((argb >> 24) & 0xff) / 255.0};
}

Colour mix (const Colour& x, const Colour& y, double t)
{
    // Linear interpolation of every channel including alpha; t = 0 gives x, t = 1 gives y, and
    // values outside 0..1 extrapolate.
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Box Box::around (double cx, double cy, double radius)
{
    // Rounds outwards and adds a 1 px margin, e.g. cx 10.5, radius 2 gives x0 = 7 and x1 = 14.
    return {(int) std::floor (cx - radius) - 1, (int) std::floor (cy - radius) - 1, (int) std::ceil (cx + radius) + 1,
            (int) std::ceil (cy + radius) + 1};
}

Box Box::clippedTo (int width, int height) const
{
    // The result can be empty (x0 >= x1), in which case paint and light visit no pixels.
    return {std::max (0, x0), std::max (0, y0), std::min (width, x1), std::min (height, y1)};
}

// Pixels start at all zeros, i.e. fully transparent.
Canvas::Canvas (int width, int height)
    : w (width)
    , h (height)
    , pixels ((size_t) width * (size_t) height)
{
}

void Canvas::fill (const Colour& c)
{
    // Stored premultiplied, so each colour channel is multiplied by alpha.
    const Pixel p{(float) (c.r * c.a), (float) (c.g * c.a), (float) (c.b * c.a), (float) c.a};
    std::fill (pixels.begin(), pixels.end(), p);
}

void Canvas::blendOver (Pixel& dst, const Colour& c, double cover)
{
    // Source-over with straight-alpha input: c.a 0.5 at cover 0.5 gives a = 0.25, so the
    // destination keeps 75 %.
    const auto a = c.a * cover;
    const auto keep = 1.0 - a;
    dst.r = (float) (c.r * a + dst.r * keep);
    dst.g = (float) (c.g * a + dst.g * keep);
    dst.b = (float) (c.b * a + dst.b * keep);
    dst.a = (float) (a + dst.a * keep);
}

void Canvas::blendAdd (Pixel& dst, const Colour& c, double amount)
{
    const auto k = c.a * amount;
    dst.r = (float) std::min (1.0, dst.r + c.r * k);
    dst.g = (float) std::min (1.0, dst.g + c.g * k);
    dst.b = (float) std::min (1.0, dst.b + c.b * k);
    // Channels are clamped to 1 and alpha is raised to at least the largest channel, keeping every
    // channel no greater than alpha as premultiplied storage needs.
    dst.a = std::min (1.0f, std::max (dst.a, std::max (dst.r, std::max (dst.g, dst.b))));
}

void Canvas::draw (const Canvas& src, int x, int y) { drawRegion (src, 0, 0, src.w, src.h, x, y); }

// The source is already premultiplied, so its channels are added unscaled; only target coordinates
// are clipped, and the source region must lie within src.
void Canvas::drawRegion (const Canvas& src, int srcX, int srcY, int width, int height, int x, int y)
{
    for (int j = 0; j < height; ++j)
    {
        const auto ty = y + j;
        if (ty < 0 || ty >= h)
            continue;

        for (int i = 0; i < width; ++i)
        {
            const auto tx = x + i;
            if (tx < 0 || tx >= w)
                continue;

            const auto& s = src.at (srcX + i, srcY + j);
            auto& d = at (tx, ty);
            const auto keep = 1.0 - s.a;
            d.r = (float) (s.r + d.r * keep);
            d.g = (float) (s.g + d.g * keep);
            d.b = (float) (s.b + d.b * keep);
            d.a = (float) (s.a + d.a * keep);
        }
    }
}

namespace
{
// Clamps to 0..1 before rounding to the nearest byte.
unsigned char toByte (double v) { return (unsigned char) std::lround (std::clamp (v, 0.0, 1.0) * 255.0); }
} // namespace

// rowsWritten counts across all write calls; row is one reused buffer for a single output line.
struct PngWriter::State
{
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int width = 0, height = 0, rowsWritten = 0;
    bool withAlpha = true, ok = false;
    std::vector<unsigned char> row;
};

PngWriter::PngWriter (const std::string& path, int width, int height, bool withAlpha)
    : state (new State)
{
    auto& s = *state;
    s.width = width;
    s.height = height;
    s.withAlpha = withAlpha;
    // Four bytes per pixel with alpha, three without.
    s.row.resize ((size_t) width * (withAlpha ? 4u : 3u));
    s.file = std::fopen (path.c_str(), "wb");

    // If the file cannot be opened ok stays false and finish returns false.
    if (s.file == nullptr)
        return;

    s.png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    s.info = s.png != nullptr ? png_create_info_struct (s.png) : nullptr;

    // A libpng error during the setup below jumps back to this setjmp and returns with ok still
    // false.
    if (s.info == nullptr || setjmp (png_jmpbuf (s.png)))
        return;

    png_init_io (s.png, s.file);
    png_set_compression_level (s.png, 9);
    png_set_IHDR (s.png, s.info, (png_uint_32) width, (png_uint_32) height, 8,
                  withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (s.png, s.info);
    s.ok = true;
}

PngWriter::~PngWriter()
{
    finish();
    delete state;
}

void PngWriter::write (const Canvas& rows)
{
    auto& s = *state;

    // The jump buffer is re-armed in each call so an error during this write lands in a live
    // frame; a width mismatch or an earlier failure stops here.
    if (!s.ok || rows.width() != s.width || setjmp (png_jmpbuf (s.png)))
    {
        s.ok = false;
        return;
    }

    // Rows beyond the picture's height are ignored.
    for (int y = 0; y < rows.height() && s.rowsWritten < s.height; ++y, ++s.rowsWritten)
    {
        auto* out = s.row.data();

        for (int x = 0; x < rows.width(); ++x)
        {
            const auto& p = rows.at (x, y);
            const auto alpha = s.withAlpha ? (double) p.a : 1.0;
            const auto a = toByte (alpha);

            // Fully transparent pixels are written as zeros, avoiding a division by zero alpha.
            if (a == 0)
            {
                for (int c = s.withAlpha ? 4 : 3; --c >= 0;)
                    *out++ = 0;
                continue;
            }

            // Un-premultiplies, e.g. r 0.25 at alpha 0.5 writes 128; without alpha the stored
            // values are written as they are.
            const auto k = s.withAlpha ? 1.0 / alpha : 1.0;
            *out++ = toByte (p.r * k);
            *out++ = toByte (p.g * k);
            *out++ = toByte (p.b * k);

            if (s.withAlpha)
                *out++ = a;
        }

        png_write_row (s.png, s.row.data());
    }
}

bool PngWriter::finish()
{
    auto& s = *state;

    if (s.file == nullptr)
        return false;

    // The PNG is only ended if every row of the picture arrived.
    if (s.ok && s.rowsWritten == s.height && !setjmp (png_jmpbuf (s.png)))
        png_write_end (s.png, nullptr);
    else
        s.ok = false;

    png_destroy_write_struct (&s.png, &s.info);
    // A failing fclose also makes the result false.
    s.ok = (std::fclose (s.file) == 0) && s.ok;
    // Clearing the file makes a second call, such as the destructor's, return false at once.
    s.file = nullptr;
    return s.ok;
}

// Writes the whole canvas in one go as a picture of exactly its size.
bool writePng (const Canvas& canvas, const std::string& path, bool withAlpha)
{
    PngWriter writer (path, canvas.width(), canvas.height(), withAlpha);
    writer.write (canvas);
    return writer.finish();
}
} // namespace artwork
