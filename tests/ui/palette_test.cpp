#include "ui/Palette.h"

#include <gtest/gtest.h>

using namespace orvanth::ui;

TEST (Palette, ColoursAreTheirOpaqueArgbValues)
{
    const struct
    {
        const juce::Colour& colour;
        juce::uint32 argb;
    } cases[] = {{kCream, 0xffe9dcc4}, {kGold, 0xffc9a46a}, {kMute, 0xff8a8580}, {kInk, 0xff141210}};

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.colour.getARGB(), c.argb);
        EXPECT_TRUE (c.colour.isOpaque());
    }

    EXPECT_EQ (kCream.getRed(), 233);
    EXPECT_EQ (kGold.getGreen(), 164);
    EXPECT_EQ (kMute.getBlue(), 128);
}

TEST (Palette, FuturaCarriesItsNameStyleHeightAndKerning)
{
    const struct
    {
        float height, kerning;
    } cases[] = {{11.0f, 0.22f}, {11.0f, 0.05f}, {10.0f, 0.22f}, {13.0f, 0.22f}, {19.84f, 0.22f}};

    for (const auto& c : cases)
    {
        const auto font = futura (c.height, c.kerning);
        EXPECT_EQ (font.getTypefaceName(), "Futura");
        EXPECT_EQ (font.getTypefaceStyle(), "Regular");
        EXPECT_FALSE (font.isBold());
        EXPECT_FALSE (font.isItalic());
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning);
    }
}

TEST (Palette, FuturaFallsBackToAnInstalledFaceThatStillDrawsText)
{
    // The face is not installed here; the substitute must still produce glyphs.
    EXPECT_GT (futura (11.0f, 0.22f).getStringWidthFloat ("SETUP"), 10.0f);
}
