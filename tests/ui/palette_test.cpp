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

TEST (Palette, FuturaCarriesTheChosenFaceStyleHeightAndKerning)
{
    const struct
    {
        float height, kerning;
    } cases[] = {{11.0f, 0.22f}, {11.0f, 0.05f}, {10.0f, 0.22f}, {13.0f, 0.22f}, {19.84f, 0.22f}};

    for (const auto& c : cases)
    {
        const auto font = futura (c.height, c.kerning);
        EXPECT_EQ (font.getTypefaceName(), textFace());
        EXPECT_EQ (font.getTypefaceStyle(), "Regular");
        EXPECT_FALSE (font.isBold());
        EXPECT_FALSE (font.isItalic());
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning);
    }
}

TEST (Palette, TextFacePrefersFuturaThenTheArtworksFaceThenTheSystemFace)
{
    const auto system = juce::Font::getDefaultSansSerifFontName();
    const struct
    {
        juce::StringArray installed;
        juce::String chosen;
    } cases[] = {
        {{"DejaVu Sans", "Futura", "BetecknaGS"}, "Futura"},
        {{"BetecknaGS", "Futura"}, "Futura"},
        {{"DejaVu Sans", "BetecknaGS", "BetecknaGSCondensed"}, "BetecknaGS"},
        {{"DejaVu Sans", "BetecknaGSCondensed", "Beteckna"}, system},
        {{}, system},
    };

    for (const auto& c : cases)
        EXPECT_EQ (chooseTextFace (c.installed), c.chosen) << c.installed.joinIntoString (", ");
}

TEST (Palette, LiveTextDrawsWithTheArtworksFaceWhereFuturaIsMissing)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    if (installed.contains ("Futura"))
        GTEST_SKIP() << "Futura is installed";
    if (!installed.contains ("BetecknaGS"))
        GTEST_SKIP() << "the artwork's face (fonts-beteckna) is not installed";

    // The face that actually draws, not only the name asked for.
    const auto drawn = futura (11.0f, 0.22f).getTypefacePtr();
    ASSERT_NE (drawn, nullptr);
    EXPECT_EQ (drawn->getName(), "BetecknaGS");
    EXPECT_EQ (drawn->getStyle(), "Regular");

    // Its glyphs are the artwork's: the same text is as wide as with the artwork's own file.
    juce::MemoryBlock data;
    ASSERT_TRUE (juce::File ("/usr/share/fonts/truetype/beteckna/BetecknaGS.ttf").loadFileAsData (data));
    const juce::Font artwork (juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()));
    EXPECT_NEAR (futura (40.0f, 0.0f).getStringWidthFloat ("1.0 SOUND"),
                 artwork.withHeight (40.0f).getStringWidthFloat ("1.0 SOUND"), 0.01f);
}

TEST (Palette, FuturaFallsBackToAnInstalledFaceThatStillDrawsText)
{
    EXPECT_GT (futura (11.0f, 0.22f).getStringWidthFloat ("SETUP"), 10.0f);
}

TEST (Palette, PanelTextsDrawWithGlyphsOfTheirOwn)
{
    // A character no face defines is told apart from one the face draws.
    EXPECT_FALSE (drawsEveryCharacter (futura (11.0f, 0.22f), juce::String::charToString (0x10fffc)));
    EXPECT_TRUE (drawsEveryCharacter (futura (11.0f, 0.22f), "SETUP"));

    // The preset display's arrows, which the artwork's face lacks, come from a face that has them.
    const auto arrows = juce::String::fromUTF8 ("\xe2\x80\xb9\xe2\x80\xba");
    EXPECT_TRUE (drawsEveryCharacter (futura (20.0f, 0.22f, arrows), arrows));

    // Everything else the panel writes draws in the panel's face itself.
    const char* texts[] = {"SETUP",
                           "REVERB",
                           "The room behind the strings",
                           "Lower CPU: lighter oversampling",
                           "Pitch wheel up / down, in semitones",
                           "Only for projects made with Orvanth 1.0",
                           "ON OFF 1.0 SOUND",
                           "MONOLITH GLASS CHOIR"};
    for (const auto* text : texts)
        EXPECT_TRUE (drawsEveryCharacter (futura (13.0f, 0.22f), text)) << text;
    EXPECT_TRUE (drawsEveryCharacter (futura (11.0f, 0.05f), juce::String::fromUTF8 ("\xc2\xb1"
                                                                                     "12")));
}
