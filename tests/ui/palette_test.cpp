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

TEST (Palette, FuturaAsksForThePlainFuturaFace)
{
    const auto font = futura (11.0f, 0.22f);
    EXPECT_EQ (font.getTypefaceName(), "Futura");
    EXPECT_EQ (font.getTypefaceStyle(), "Regular");
}

TEST (Palette, FuturaFallsBackToAnInstalledFaceThatStillDrawsText)
{
    // The face is not installed here; the substitute must still produce glyphs, and the
    // kerning the panel asks for must widen the text.
    EXPECT_GT (futura (11.0f, 0.0f).getStringWidthFloat ("SETUP"), 10.0f);
    EXPECT_GT (futura (11.0f, 0.22f).getStringWidthFloat ("SETUP"), futura (11.0f, 0.0f).getStringWidthFloat ("SETUP"));
}
