#include "PanelData.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>

// What the editor relies on in the pictures themselves, beyond their sizes.
namespace
{
juce::Image picture (const char* resourceName)
{
    int size = 0;
    const auto* data = PanelData::getNamedResource (resourceName, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

struct StripRow
{
    const char* name;
    int frames, frameWidth, frameHeight;
};

const StripRow kStrips[] = {
    {"attack_strip_png", 48, 210, 210},    {"form_strip_png", 48, 239, 240},    {"effect_strip_png", 48, 240, 240},
    {"release_strip_png", 48, 210, 210},   {"space_strip_png", 48, 140, 140},   {"roomsize_strip_png", 48, 140, 140},
    {"roomdecay_strip_png", 48, 140, 140}, {"orvanth_strip_png", 64, 580, 580},
};

bool rowIsClear (const juce::Image::BitmapData& bits, int y)
{
    for (int x = 0; x < bits.width; ++x)
        if (bits.getPixelColour (x, y).getAlpha() != 0)
            return false;
    return true;
}

bool framesEqual (const juce::Image::BitmapData& bits, int a, int b, int frameHeight)
{
    for (int y = 0; y < frameHeight; ++y)
        if (std::memcmp (bits.getLinePointer (a * frameHeight + y), bits.getLinePointer (b * frameHeight + y),
                         (size_t) (bits.width * bits.pixelStride)) != 0)
            return false;
    return true;
}
} // namespace

// Each frame holds an opaque knob with clear space around it, so no frame bleeds into its
// neighbours and the panel shows through around every knob; and no two neighbouring frames are
// alike, so every step of the value moves the knob.
TEST (PanelArtwork, KnobFramesHoldOneKnobEachAndMove)
{
    for (const auto& row : kStrips)
    {
        SCOPED_TRACE (row.name);
        const auto strip = picture (row.name);
        ASSERT_TRUE (strip.isValid());
        const juce::Image::BitmapData bits (strip, juce::Image::BitmapData::readOnly);

        for (int k = 0; k < row.frames; ++k)
        {
            SCOPED_TRACE (k);
            const auto top = k * row.frameHeight;
            EXPECT_TRUE (rowIsClear (bits, top));
            EXPECT_TRUE (rowIsClear (bits, top + row.frameHeight - 1));
            EXPECT_EQ (bits.getPixelColour (0, top + row.frameHeight / 2).getAlpha(), 0);
            EXPECT_EQ (bits.getPixelColour (row.frameWidth / 2, top + row.frameHeight / 2).getAlpha(), 255);

            if (k > 0)
            {
                EXPECT_FALSE (framesEqual (bits, k - 1, k, row.frameHeight));
            }
        }
    }
}

// The glow shows its layers only over the big knob's frame (910, 200, 580 x 580), which lies
// inside the layer rectangle (850, 140, 700 x 700): light beyond it would end in a hard edge.
// Each layer lights its own string's place, string s at s x 45 degrees clockwise from twelve.
TEST (PanelArtwork, GlowLayersLightTheirStringOverTheKnobOnly)
{
    constexpr double kDesignPerPixel = 2.0; // 700 design pixels over 350 layer pixels
    constexpr int kFirst = (int) (60 / kDesignPerPixel) - 1, kLast = (int) ((60 + 580) / kDesignPerPixel);

    for (int s = 0; s < 8; ++s)
    {
        SCOPED_TRACE (s);
        const auto name = "delta_orvanth_s" + juce::String (s) + "_png";
        const auto layer = picture (name.toRawUTF8());
        ASSERT_TRUE (layer.isValid());
        const juce::Image::BitmapData bits (layer, juce::Image::BitmapData::readOnly);

        int outside = 0, brightest = 0;
        double weight = 0, sumX = 0, sumY = 0;

        for (int y = 0; y < layer.getHeight(); ++y)
            for (int x = 0; x < layer.getWidth(); ++x)
            {
                const auto c = bits.getPixelColour (x, y);
                const auto light = c.getRed() + c.getGreen() + c.getBlue();

                if (x < kFirst || x > kLast || y < kFirst || y > kLast)
                    outside += light > 0 ? 1 : 0;

                brightest = std::max (brightest, (int) c.getRed());
                weight += light;
                sumX += light * (x + 0.5);
                sumY += light * (y + 0.5);
            }

        EXPECT_EQ (outside, 0);
        EXPECT_GT (brightest, 200);
        ASSERT_GT (weight, 0.0);

        const auto dx = sumX / weight - layer.getWidth() * 0.5, dy = sumY / weight - layer.getHeight() * 0.5;
        const auto degrees = std::atan2 (dx, -dy) * 180.0 / juce::MathConstants<double>::pi;
        EXPECT_NEAR (std::remainder (degrees - 45.0 * s, 360.0), 0.0, 2.0);
    }
}

// Nothing of the editor's black fill may show through the panel.
TEST (PanelArtwork, BackgroundIsOpaque)
{
    const auto background = picture ("orvanth_v3_bg_png");
    ASSERT_TRUE (background.isValid());
    const juce::Image::BitmapData bits (background, juce::Image::BitmapData::readOnly);
    int holes = 0;

    for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x)
            holes += bits.getPixelColour (x, y).getAlpha() != 255 ? 1 : 0;

    EXPECT_EQ (holes, 0);
}

// A chip's two states look different, and its corners stay clear for the panel under it.
TEST (PanelArtwork, ChipStatesDifferAndLeaveTheirCornersClear)
{
    const char* const names[] = {"legacy", "room_abyss", "room_alcove",    "room_cloud",   "room_void",      "setup",
                                 "stop16", "stop4",      "synmode_couple", "synmode_halo", "synmode_strings"};

    for (auto* name : names)
    {
        SCOPED_TRACE (name);
        const auto off = picture (("chip_" + juce::String (name) + "_off_png").toRawUTF8());
        const auto on = picture (("chip_" + juce::String (name) + "_on_png").toRawUTF8());
        ASSERT_TRUE (off.isValid() && on.isValid());

        const juce::Image::BitmapData a (off, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (on, juce::Image::BitmapData::readOnly);
        int differing = 0;

        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                differing += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;

        EXPECT_GT (differing, a.width * a.height / 4);

        for (auto* image : {&a, &b})
        {
            EXPECT_EQ (image->getPixelColour (0, 0).getAlpha(), 0);
            EXPECT_EQ (image->getPixelColour (image->width - 1, image->height - 1).getAlpha(), 0);
        }
    }
}
