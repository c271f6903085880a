#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvanth::ui
{
// The program-name overlay: a dark band across the middle of the window, shown for a while
// after every program change and fading out at the end.
namespace overlay
{
constexpr double kShowSeconds = 3.5;
constexpr double kFadeSeconds = 0.8;
constexpr float kBandHeight = 70.0f;
constexpr float kBandOpacity = 0.72f;
constexpr juce::uint32 kTextColour = 0xffead9b0;
constexpr float kNameHeight = 38.0f;
constexpr float kArrowHeight = 44.0f;
constexpr float kArrowOpacity = 0.55f;
constexpr int kArrowInset = 26, kArrowWidth = 40;

// Opacity at `now` of an overlay shown until `until` (seconds): 1, then a linear fade to 0.
float alphaAt (double until, double now) noexcept;

// The band in a window of w x h.
juce::Rectangle<float> band (int w, int h) noexcept;

// The framework's default face in its slanted style, which some faces call "Oblique": asked
// for "Italic" alone, such a face would draw upright.
juce::Font nameFont();
} // namespace overlay
} // namespace orvanth::ui
