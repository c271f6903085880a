/*
 * Helpers for a fading overlay: its opacity over time, a band centred vertically, and an italic
 * name font.
 */
#include "PresetOverlay.h"

#include <algorithm>

namespace orvanth::ui::overlay
{
namespace
{
bool isSlanted (const juce::String& style)
{
    return style.containsWholeWordIgnoreCase ("Italic") || style.containsWholeWordIgnoreCase ("Oblique");
}
} // namespace

float alphaAt (double until, double now) noexcept
{
    // The negated test also sends NaN to 0. The alpha stays 1 until kFadeSeconds before until,
    // then falls linearly.
    if (!(until > now))
        return 0.0f;

    return (float) std::min (1.0, (until - now) / kFadeSeconds);
}

juce::Rectangle<float> band (int w, int h) noexcept
{
    return {0.0f, ((float) h - kBandHeight) / 2.0f, (float) w, kBandHeight};
}

juce::Font nameFont()
{
    juce::Font font (kNameHeight, juce::Font::italic);

    // If the italic request resolves to an upright face, the family's first installed style naming
    // Italic or Oblique replaces it.
    if (const auto typeface = font.getTypefacePtr(); typeface != nullptr && !isSlanted (typeface->getStyle()))
        for (const auto& style : juce::Font::findAllTypefaceStyles (typeface->getName()))
            if (isSlanted (style))
            {
                font.setTypefaceStyle (style);
                break;
            }

    return font;
}
} // namespace orvanth::ui::overlay
