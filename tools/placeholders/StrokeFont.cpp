/*
 * Renders text as strokes from a fixed table of polyline glyphs, so output does not depend on
 * installed fonts. drawStrokeText builds one juce::Path in grid units, moving a pen by kAdvance
 * for each character, then strokes it once through a transform that scales grid units to pixels.
 * The transform also offsets the path so that the width from strokeTextWidth and the cap height
 * are centred on the point. Both functions must use the same advance rule for the centring to line
 * up. A character with no glyph, including space, draws nothing but still takes one advance.
 */
#include "StrokeFont.h"

namespace placeholders
{
namespace
{
// Glyphs live on a 4 x 6 grid, y downwards. Each stroke is a polyline: pairs of coordinates,
// strokes separated by a negative value.
struct Glyph
{
    char character;
    std::initializer_list<float> strokes;
};

constexpr float kBreak = -1.0f;
constexpr float kGridWidth = 4.0f;
constexpr float kGridHeight = 6.0f;
// Glyph width of 4 plus a 1.6 gap between neighbouring glyphs.
constexpr float kAdvance = 5.6f;
constexpr float kStrokeWidth = 0.62f;

const Glyph kGlyphs[] = {
    {'A', {0, 6, 0, 2, 2, 0, 4, 2, 4, 6, kBreak, 0, 3.5f, 4, 3.5f}},
    {'B', {0, 3, 3, 3, 4, 2, 4, 1, 3, 0, 0, 0, 0, 6, 3, 6, 4, 5, 4, 4, 3, 3}},
    {'C', {4, 1, 3, 0, 1, 0, 0, 1, 0, 5, 1, 6, 3, 6, 4, 5}},
    {'D', {0, 0, 3, 0, 4, 1, 4, 5, 3, 6, 0, 6, 0, 0}},
    {'E', {4, 0, 0, 0, 0, 6, 4, 6, kBreak, 0, 3, 3, 3}},
    {'F', {4, 0, 0, 0, 0, 6, kBreak, 0, 3, 3, 3}},
    {'G', {4, 1, 3, 0, 1, 0, 0, 1, 0, 5, 1, 6, 3, 6, 4, 5, 4, 3, 2, 3}},
    {'H', {0, 0, 0, 6, kBreak, 4, 0, 4, 6, kBreak, 0, 3, 4, 3}},
    {'I', {1, 0, 3, 0, kBreak, 2, 0, 2, 6, kBreak, 1, 6, 3, 6}},
    {'K', {0, 0, 0, 6, kBreak, 4, 0, 0, 3.5f, kBreak, 1.4f, 2.6f, 4, 6}},
    {'L', {0, 0, 0, 6, 4, 6}},
    {'M', {0, 6, 0, 0, 2, 3, 4, 0, 4, 6}},
    {'N', {0, 6, 0, 0, 4, 6, 4, 0}},
    {'O', {1, 0, 3, 0, 4, 1, 4, 5, 3, 6, 1, 6, 0, 5, 0, 1, 1, 0}},
    {'P', {0, 6, 0, 0, 3, 0, 4, 1, 4, 2, 3, 3, 0, 3}},
    {'R', {0, 6, 0, 0, 3, 0, 4, 1, 4, 2, 3, 3, 0, 3, kBreak, 2, 3, 4, 6}},
    {'S', {4, 1, 3, 0, 1, 0, 0, 1, 0, 2, 1, 3, 3, 3, 4, 4, 4, 5, 3, 6, 1, 6, 0, 5}},
    {'T', {0, 0, 4, 0, kBreak, 2, 0, 2, 6}},
    {'U', {0, 0, 0, 5, 1, 6, 3, 6, 4, 5, 4, 0}},
    {'V', {0, 0, 2, 6, 4, 0}},
    {'Y', {0, 0, 2, 3, 4, 0, kBreak, 2, 3, 2, 6}},
    {'Z', {0, 0, 4, 0, 0, 6, 4, 6}},
    {'0', {1, 0, 3, 0, 4, 1, 4, 5, 3, 6, 1, 6, 0, 5, 0, 1, 1, 0, kBreak, 4, 1, 0, 5}},
    {'1', {1, 1, 2, 0, 2, 6, kBreak, 1, 6, 3, 6}},
    {'2', {0, 1, 1, 0, 3, 0, 4, 1, 4, 2, 0, 6, 4, 6}},
    {'3', {0, 1, 1, 0, 3, 0, 4, 1, 4, 2, 3, 3, 1.5f, 3, kBreak, 3, 3, 4, 4, 4, 5, 3, 6, 1, 6, 0, 5}},
    {'4', {3, 6, 3, 0, 0, 4, 4, 4}},
    {'5', {4, 0, 0, 0, 0, 3, 3, 3, 4, 4, 4, 5, 3, 6, 1, 6, 0, 5}},
    {'6', {4, 1, 3, 0, 1, 0, 0, 1, 0, 5, 1, 6, 3, 6, 4, 5, 4, 4, 3, 3, 0, 3}},
    {'7', {0, 0, 4, 0, 1.5f, 6}},
    {'8', {1, 3, 0, 2, 0, 1, 1, 0, 3, 0, 4, 1, 4, 2, 3, 3, 1, 3, 0, 4, 0, 5, 1, 6, 3, 6, 4, 5, 4, 4, 3, 3}},
    {'9', {4, 3, 1, 3, 0, 2, 0, 1, 1, 0, 3, 0, 4, 1, 4, 5, 3, 6, 1, 6, 0, 5}},
    {'\'', {2, 0, 2, 1.6f}},
};

// Linear scan that returns the first matching entry, or nullptr for an unsupported character.
const Glyph* findGlyph (juce::juce_wchar c)
{
    for (auto& glyph : kGlyphs)
        if (glyph.character == c)
            return &glyph;

    return nullptr;
}

// Appends the glyph's strokes to path, shifted right by originX; y is left in grid units.
void addGlyph (juce::Path& path, const Glyph& glyph, float originX)
{
    bool startStroke = true;
    const float* v = glyph.strokes.begin();

    while (v != glyph.strokes.end())
    {
        // All coordinates are non-negative, so any negative value is a break that starts a new
        // subpath. For example, 'T' yields two subpaths.
        if (*v < 0.0f)
        {
            startStroke = true;
            ++v;
            continue;
        }

        const auto x = originX + v[0];
        const auto y = v[1];
        v += 2;

        if (startStroke)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);

        // Later points in the same stroke become lineTo segments.
        startStroke = false;
    }
}
} // namespace

float strokeTextWidth (const juce::String& text, float height)
{
    if (text.isEmpty())
        return 0.0f;

    const auto scale = height / kGridHeight;
    // Counts n-1 advances plus one glyph width, with no trailing gap. For example, "AB" at height
    // 12 gives a scale of 2 and a width of (5.6 + 4) * 2 = 19.2.
    return ((float) (text.length() - 1) * kAdvance + kGridWidth) * scale;
}

void drawStrokeText (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float height,
                     juce::Colour colour)
{
    juce::Path path;
    float originX = 0.0f;

    for (auto c : text)
    {
        // Lowercase input is folded to capitals, because the table holds only upper-case letters.
        if (auto* glyph = findGlyph (juce::CharacterFunctions::toUpperCase (c)))
            addGlyph (path, *glyph, originX);

        originX += kAdvance;
    }

    const auto scale = height / kGridHeight;
    const auto left = centre.x - strokeTextWidth (text, height) * 0.5f;
    const auto top = centre.y - height * 0.5f;

    g.setColour (colour);
    g.strokePath (
        path, juce::PathStrokeType (kStrokeWidth * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
        juce::AffineTransform::scale (scale).translated (left, top));
}
} // namespace placeholders
