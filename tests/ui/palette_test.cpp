#include "ui/Palette.h"

#include <gtest/gtest.h>

using namespace orvanth::ui;

TEST (Palette, TextColoursAreOpaqueAndStandApartFromTheInk)
{
    // Drawn straight over the bitmap panel, so no colour may let the panel show through; the
    // dark ink must read against the light ON pill it is written on.
    for (const auto* colour : {&kCream, &kGold, &kMute, &kInk})
        EXPECT_TRUE (colour->isOpaque());

    for (const auto* light : {&kCream, &kGold, &kMute})
        EXPECT_GT (light->getPerceivedBrightness() - kInk.getPerceivedBrightness(), 0.4f);

    // Main text outshines secondary text.
    EXPECT_GT (kCream.getPerceivedBrightness(), kMute.getPerceivedBrightness());
}

TEST (Palette, FuturaAsksForTheChosenPlainFace)
{
    const auto font = futura (11.0f, 0.22f);
    EXPECT_EQ (font.getTypefaceName(), textFace());
    EXPECT_EQ (font.getTypefaceStyle(), "Regular");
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
    // Without Futura the substitute must still produce glyphs, and the kerning the panel asks
    // for must widen the text.
    EXPECT_GT (futura (11.0f, 0.0f).getStringWidthFloat ("SETUP"), 10.0f);
    EXPECT_GT (futura (11.0f, 0.22f).getStringWidthFloat ("SETUP"), futura (11.0f, 0.0f).getStringWidthFloat ("SETUP"));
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
