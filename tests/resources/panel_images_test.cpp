/*
 * Checks every embedded panel picture against a table of expected sizes and channel layouts. For
 * each row, the named resource is fetched from PanelData and its PNG header is parsed for width,
 * height, bit depth and colour type. The same bytes are then decoded with JUCE, so the pixels must
 * agree with the header. The rows checked are counted and compared with the resource list size
 * minus one, so a picture resource with no row here makes the count differ.
 */
#include "PanelData.h"
#include "PngHeader.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
using orvtest::PngHeader;
// PNG colour-type codes as the header reader reports them. The decode check also uses kRgba to
// decide whether an alpha channel is expected.
constexpr int kRgba = orvtest::kPngRgba;
constexpr int kRgb = orvtest::kPngRgb;

struct PictureRow
{
    const char* name;
    // For a strip, height is frames times frame height: the attack strip's 48 frames of 210 give
    // 10080.
    int width, height, colourType;
};

// Pixel size and channel layout of every picture; strips are frame width x (frames x frame height).
const PictureRow kPictures[] = {
    {"attack_strip_png", 210, 48 * 210, kRgba},      {"chip_legacy_off_png", 204, 76, kRgba},
    {"chip_legacy_on_png", 204, 76, kRgba},          {"chip_room_abyss_off_png", 152, 74, kRgba},
    {"chip_room_abyss_on_png", 152, 74, kRgba},      {"chip_room_alcove_off_png", 152, 74, kRgba},
    {"chip_room_alcove_on_png", 152, 74, kRgba},     {"chip_room_cloud_off_png", 152, 74, kRgba},
    {"chip_room_cloud_on_png", 152, 74, kRgba},      {"chip_room_void_off_png", 153, 74, kRgba},
    {"chip_room_void_on_png", 153, 74, kRgba},       {"chip_setup_off_png", 204, 76, kRgba},
    {"chip_setup_on_png", 204, 76, kRgba},           {"chip_stop16_off_png", 154, 76, kRgba},
    {"chip_stop16_on_png", 154, 76, kRgba},          {"chip_stop4_off_png", 154, 76, kRgba},
    {"chip_stop4_on_png", 154, 76, kRgba},           {"chip_synmode_couple_off_png", 180, 74, kRgba},
    {"chip_synmode_couple_on_png", 180, 74, kRgba},  {"chip_synmode_halo_off_png", 180, 74, kRgba},
    {"chip_synmode_halo_on_png", 180, 74, kRgba},    {"chip_synmode_strings_off_png", 180, 74, kRgba},
    {"chip_synmode_strings_on_png", 180, 74, kRgba}, {"delta_orvanth_s0_png", 350, 350, kRgb},
    {"delta_orvanth_s1_png", 350, 350, kRgb},        {"delta_orvanth_s2_png", 350, 350, kRgb},
    {"delta_orvanth_s3_png", 350, 350, kRgb},        {"delta_orvanth_s4_png", 350, 350, kRgb},
    {"delta_orvanth_s5_png", 350, 350, kRgb},        {"delta_orvanth_s6_png", 350, 350, kRgb},
    {"delta_orvanth_s7_png", 350, 350, kRgb},        {"effect_strip_png", 240, 48 * 240, kRgba},
    {"form_strip_png", 239, 48 * 240, kRgba},        {"release_strip_png", 210, 48 * 210, kRgba},
    {"roomdecay_strip_png", 140, 48 * 140, kRgba},   {"roomsize_strip_png", 140, 48 * 140, kRgba},
    {"space_strip_png", 140, 48 * 140, kRgba},       {"orvanth_strip_png", 580, 64 * 580, kRgba},
    {"orvanth_v3_bg_png", 2400, 1000, kRgba},
};
} // namespace

TEST (PanelImages, EveryPictureHasItsSizeAndChannelLayoutAndDecodes)
{
    // An ASSERT failure returns from the whole test, so the final count check is reached only when
    // every row passed its header and decode assertions.
    int pictures = 0;

    for (const auto& row : kPictures)
    {
        // Tags every failure inside this iteration with the resource name.
        SCOPED_TRACE (row.name);
        int size = 0;
        // The lookup fills size, and both data and size go to the header reader and to the
        // decoder.
        const auto* data = PanelData::getNamedResource (row.name, size);
        PngHeader header;
        ASSERT_TRUE (orvtest::readPngHeader (data, size, header));

        // The header fields are unsigned 32-bit values, so the expected ints are cast before
        // comparing.
        EXPECT_EQ (header.width, (std::uint32_t) row.width);
        EXPECT_EQ (header.height, (std::uint32_t) row.height);
        // Every picture is expected at 8 bits per channel.
        EXPECT_EQ (header.bitDepth, 8);
        EXPECT_EQ (header.colourType, row.colourType);
        ++pictures;

        // The header may claim what the pixels don't deliver, so decode too.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.width);
        EXPECT_EQ (image.getHeight(), row.height);
        // An RGB picture must decode without alpha and an RGBA one with it.
        EXPECT_EQ (image.hasAlphaChannel(), row.colourType == kRgba);
    }

    // Every resource but the manifest is a picture.
    EXPECT_EQ (pictures, PanelData::namedResourceListSize - 1);
}
