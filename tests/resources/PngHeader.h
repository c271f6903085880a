/*
 * Parses just enough of a PNG byte buffer to report its image size, bit depth and colour type, so
 * tests can check embedded images without decoding them.
 */
#pragma once

#include <cstdint>
#include <cstring>

namespace orvtest
{
constexpr int kPngRgba = 6; // PNG colour types
constexpr int kPngRgb = 2;

struct PngHeader
{
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
};

// Reads the signature and the IHDR chunk, which must come first in every PNG file.
inline bool readPngHeader (const char* data, int size, PngHeader& header)
{
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    auto bigEndian = [] (const unsigned char* p)
    { return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | p[3]; };

    // 33 bytes is the eight-byte signature plus the IHDR chunk's length, type, 13 data bytes and
    // CRC; shorter input or a wrong signature returns false with header untouched.
    if (data == nullptr || size < 33 || std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return false;

    if (bigEndian (bytes + 8) != 13 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return false;

    header.width = bigEndian (bytes + 16);
    header.height = bigEndian (bytes + 20);
    header.bitDepth = bytes[24];
    header.colourType = bytes[25];
    return true;
}
} // namespace orvtest
