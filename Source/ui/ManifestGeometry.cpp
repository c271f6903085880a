#include "ManifestGeometry.h"

#include <optional>

namespace orvanth::ui
{
namespace
{
// Narrows each element to float, but only when the array has exactly the expected length.
template <std::size_t N>
void readFloats (const juce::var& value, std::array<float, N>& target)
{
    const auto* array = value.getArray();

    if (array == nullptr || array->size() != (int) N)
        return;

    for (std::size_t i = 0; i < N; ++i)
        target[i] = (float) static_cast<double> (array->getReference ((int) i));
}

// Bounding box of the points given as arrays of at least two numbers; nothing when they span no area.
std::optional<juce::Rectangle<float>> padBounds (const juce::var& points)
{
    float minX = 1.0e9f, minY = 1.0e9f;
    float maxX = -1.0e9f, maxY = -1.0e9f;

    if (const auto* array = points.getArray())
        for (const auto& point : *array)
            if (const auto* xy = point.getArray(); xy != nullptr && xy->size() >= 2)
            {
                const auto x = (float) xy->getReference (0);
                const auto y = (float) xy->getReference (1);
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
                minY = juce::jmin (minY, y);
                maxY = juce::jmax (maxY, y);
            }

    if (minX < maxX && minY < maxY)
        return juce::Rectangle<float> (minX, minY, maxX - minX, maxY - minY);

    return std::nullopt;
}
} // namespace

ManifestGeometry readManifestGeometry (const juce::var& root)
{
    ManifestGeometry geometry;

    // juce::var counts arrays as objects too; only a real JSON object is read.
    if (root.getDynamicObject() == nullptr)
        return geometry;

    geometry.designWidth = (int) root["width_px"];
    readFloats (root["vell_logo_mm"], geometry.logoMm);
    readFloats (root["panel_mm"], geometry.panelMm);
    geometry.designHeight = (int) root["height_px"];

    const auto& gui = root["gui"];

    if (gui.getDynamicObject() == nullptr)
        return geometry;

    if (auto* quads = gui["quads"].getDynamicObject())
        for (const auto& pad : quads->getProperties())
            if (auto box = padBounds (pad.value))
                geometry.padRects[pad.name.toString()] = *box;

    return geometry;
}
} // namespace orvanth::ui
