/*
 * Tests the preset overlay's free functions: the fade-out alpha against the time it was shown, the
 * band it fills across the middle of the editor, and the font used for the preset name.
 */
#include "ui/PresetOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace overlay = orvanth::ui::overlay;

TEST (PresetOverlay, ShowsFullyThenFadesOverTheLastPointEightSeconds)
{
    // The cases imply that kShowSeconds is 3.5. Alpha stays full to 2.7 s and then falls linearly
    // over 0.8 s: at 3.1 s it is (3.5 - 3.1) / 0.8 = 0.5, and at 3.49 s it is 0.01 / 0.8 = 0.0125.
    const double shownAt = 100.0, until = shownAt + overlay::kShowSeconds;
    const struct
    {
        double after;
        float alpha;
    } cases[] = {{0.0, 1.0f},  {2.0, 1.0f},     {2.7, 1.0f}, {3.1, 0.5f},
                 {3.3, 0.25f}, {3.49, 0.0125f}, {3.5, 0.0f}, {5.0, 0.0f}};

    for (const auto& c : cases)
        EXPECT_NEAR (overlay::alphaAt (until, shownAt + c.after), c.alpha, 1e-4f) << c.after;
}

TEST (PresetOverlay, BandIsSeventyPixelsAcrossTheMiddle)
{
    // The band is centred vertically: (440 - 70) / 2 = 185. For a height of 71, (71 - 70) / 2
    // keeps the fractional offset 0.5.
    EXPECT_EQ (overlay::band (1056, 440), juce::Rectangle<float> (0.0f, 185.0f, 1056.0f, 70.0f));
    EXPECT_EQ (overlay::band (200, 71), juce::Rectangle<float> (0.0f, 0.5f, 200.0f, 70.0f));
}

TEST (PresetOverlay, NameFontIsTheDefaultFaceSlanted)
{
    const auto font = overlay::nameFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 38.0f);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (font.isItalic());

    // Where the default face has a slanted style, that style is what draws.
    const auto upright = juce::Font (38.0f).getTypefacePtr();
    ASSERT_NE (upright, nullptr);
    auto styles = juce::Font::findAllTypefaceStyles (upright->getName());
    const auto hasSlant = std::any_of (styles.begin(), styles.end(),
                                       [] (const juce::String& s)
                                       { return s.containsIgnoreCase ("Italic") || s.containsIgnoreCase ("Oblique"); });
    // The drawn style name is checked only where the system face has an Italic or Oblique style;
    // otherwise no such style exists to expect.
    if (hasSlant)
    {
        const auto drawn = font.getTypefacePtr()->getStyle();
        EXPECT_TRUE (drawn.containsIgnoreCase ("Italic") || drawn.containsIgnoreCase ("Oblique")) << drawn;
    }
}
