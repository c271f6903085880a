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

// The faces the panel's live text asks for, in order: "Futura", then the face the artwork's
// lettering is drawn with (Debian's fonts-beteckna), so live text and pictures match.
inline const char* const kTextFaces[] = {"Futura", "BetecknaGS"};

// The first of kTextFaces among the installed family names, else the system's sans-serif face.
inline juce::String chooseTextFace (const juce::StringArray& installedFamilies)
{
    for (const auto* face : kTextFaces)
        if (installedFamilies.contains (face))
            return face;

    return juce::Font::getDefaultSansSerifFontName();
}

// Chosen once: listing the installed faces scans the font directories.
inline const juce::String& textFace()
{
    static const juce::String face = chooseTextFace (juce::Font::findAllTypefaceNames());
    return face;
}

// The panel's text face, built anew on every call (message thread, from paint routines).
inline juce::Font futura (float height, float extraKerningFactor)
{
    return juce::Font (textFace(), "Regular", height).withExtraKerningFactor (extraKerningFactor);
}
// Whether the font's face has a glyph of its own for every character of text: a character it
// lacks takes the face's "missing" shape, the same as a private-use character no face defines.
inline bool drawsEveryCharacter (const juce::Font& font, const juce::String& text)
{
    const auto typeface = font.getTypefacePtr();

    if (typeface == nullptr)
        return false;

    juce::Path missing;
    typeface->getOutlineForGlyph ((int) 0x10fffd, missing);

    for (const auto c : text)
    {
        if (juce::CharacterFunctions::isWhitespace (c))
            continue;

        juce::Path glyph;
        typeface->getOutlineForGlyph ((int) c, glyph);

        if (glyph == missing)
            return false;
    }

    return true;
}

// The panel's face for this text, or the system's sans-serif face where the panel's face lacks
// one of its characters (the artwork's face has no angle quotes).
inline juce::Font futura (float height, float extraKerningFactor, const juce::String& text)
{
    const auto font = futura (height, extraKerningFactor);

    if (drawsEveryCharacter (font, text))
        return font;

    return juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", height)
        .withExtraKerningFactor (extraKerningFactor);
}
} // namespace orvanth::ui
