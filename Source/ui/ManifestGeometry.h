#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>

namespace orvanth::ui
{
// What the editor itself takes from the UI manifest to place its chips, the preset display and
// the logo link. Pixel values are design pixels of the manifest's panel; the _mm values are
// millimetres of the same panel.
struct ManifestGeometry
{
    int designWidth = 0;
    int designHeight = 0;
    std::array<float, 4> logoMm{200.0f, 6.0f, 37.0f, 10.0f}; // logo link x, y, width, height
    std::array<float, 2> panelMm{240.0f, 100.0f};            // panel width, height
    std::map<juce::String, juce::Rectangle<float>> padRects; // pad name to bounding box
};

// Reads the parsed manifest. Nothing is reported: a root that is not a JSON object leaves every
// default, a missing or malformed key leaves its own default, and a pad is kept only when its
// usable points span a box of positive width and height.
ManifestGeometry readManifestGeometry (const juce::var& root);
} // namespace orvanth::ui
