#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace artwork
{
// The big knob, whose control the resonator glow sits on.
inline const char* const kResonatorId = "orvanth";

// One filmstrip knob as the manifest places it, with the dial's centre and radius inside a frame
// (the centre and half size of the hit square).
struct KnobPlace
{
    juce::String id, strip;
    int frames = 1, frameWidth = 0, frameHeight = 0, destX = 0, destY = 0;
    double centreX = 0, centreY = 0, radius = 0;

    double panelX() const { return destX + centreX; }
    double panelY() const { return destY + centreY; }
};

struct Rect
{
    double x = 0, y = 0, w = 0, h = 0;

    double right() const { return x + w; }
    double bottom() const { return y + h; }
    double centreX() const { return x + w * 0.5; }
    double centreY() const { return y + h * 0.5; }
};

struct Pad
{
    juce::String name;
    Rect box;

    // The chip picture covers the pad grown by this many pixels from its floored and ceiled edges.
    static constexpr int kChipMargin = 12;

    int chipX() const { return (int) std::floor (box.x) - kChipMargin; }
    int chipY() const { return (int) std::floor (box.y) - kChipMargin; }
    int chipWidth() const { return (int) std::ceil (box.right()) + kChipMargin - chipX(); }
    int chipHeight() const { return (int) std::ceil (box.bottom()) + kChipMargin - chipY(); }
};

struct Layout
{
    int width = 0, height = 0;
    juce::String background;
    std::vector<KnobPlace> knobs;
    std::vector<Pad> pads;
    Rect logo;      // panel pixels
    Rect glowLayer; // panel pixels covered by each glow layer picture

    const KnobPlace& knob (const juce::String& id) const;
    const Pad& pad (const juce::String& name) const;
};

// Reads the UI manifest; returns false when it is not there or not an object.
bool readLayout (const juce::File& manifest, Layout& layout);
} // namespace artwork
