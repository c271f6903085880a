#pragma once

#include <juce_graphics/juce_graphics.h>

// A tiny built-in stroke font (capitals, digits, apostrophe and space). The placeholder art
// uses it instead of a system typeface so the generated pictures are identical on every machine.
namespace placeholders
{
// Draws text centred on a point; height is the cap height in pixels.
void drawStrokeText (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float height,
                     juce::Colour colour);

// Width in pixels that drawStrokeText would cover at this cap height.
float strokeTextWidth (const juce::String& text, float height);
} // namespace placeholders
