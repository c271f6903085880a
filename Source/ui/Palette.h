#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvanth::ui
{
// Colours of the text and shapes drawn over the bitmap panel. Inline, so every translation
// unit shares one object of each.
inline const juce::Colour kCream{0xffe9dcc4}; // main text, ON pill, preset name
inline const juce::Colour kGold{0xffc9a46a};  // accents: card outline and heading, arrows, badge
inline const juce::Colour kMute{0xff8a8580};  // secondary text: subtitles, OFF pill text
inline const juce::Colour kInk{0xff141210};   // dark text on the light ON pill

// The panel's text face. No font file is embedded: where "Futura" is not installed the
// framework's typeface matching picks a substitute. Built anew on every call (message thread,
// from paint routines).
inline juce::Font futura (float height, float extraKerningFactor)
{
    return juce::Font ("Futura", "Regular", height).withExtraKerningFactor (extraKerningFactor);
}
} // namespace orvanth::ui
