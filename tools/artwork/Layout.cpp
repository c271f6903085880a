/*
 * Reads the UI manifest JSON into a Layout. Knob places come from the controls array, and pad
 * rectangles are the bounding boxes of the gui quads. The glow rectangle comes from the first gui
 * delta and the logo from millimetres. Lookups by name are linear searches that fall back to a
 * static default, so callers always get a reference. readLayout appends to the vectors without
 * clearing them first.
 */
#include "Layout.h"

namespace artwork
{
const KnobPlace& Layout::knob (const juce::String& id) const
{
    for (auto& k : knobs)
        if (k.id == id)
            return k;

    // A miss returns this default: one frame, zero size, radius 0.
    static const KnobPlace none;
    return none;
}

const Pad& Layout::pad (const juce::String& name) const
{
    for (auto& p : pads)
        if (p.name == name)
            return p;

    static const Pad none;
    return none;
}

bool readLayout (const juce::File& manifest, Layout& layout)
{
    const auto root = juce::JSON::parse (manifest.loadFileAsString());

    if (!root.isObject())
        return false;

    layout.width = root["width_px"];
    layout.height = root["height_px"];
    layout.background = root["background"].toString();

    if (auto* controls = root["controls"].getArray())
        for (auto& c : *controls)
        {
            KnobPlace k;
            k.id = c["id"].toString();
            k.strip = c["strip"].toString();
            // A missing or zero frame count becomes 1, so frame angles and the strip always have
            // one frame.
            k.frames = juce::jmax (1, (int) c["frames"]);
            k.frameWidth = c["frame_width"];
            k.frameHeight = c["frame_height"];
            k.destX = c["dest_x"];
            k.destY = c["dest_y"];
            // Missing fields convert to 0.
            const int hitX = c["hit_x"], hitY = c["hit_y"], hitW = c["hit_w"], hitH = c["hit_h"];
            // The dial centre is given inside the frame: hit_x 520, dest_x 500 and hit_w 80 give
            // centreX 60.
            k.centreX = hitX - k.destX + hitW * 0.5;
            k.centreY = hitY - k.destY + hitH * 0.5;
            k.radius = juce::jmin (hitW, hitH) * 0.5;
            layout.knobs.push_back (k);
        }

    if (auto* quads = root["gui"]["quads"].getDynamicObject())
        for (auto& property : quads->getProperties())
        {
            // Sentinels so the first point sets both bounds.
            double minX = 1.0e9, minY = 1.0e9, maxX = -1.0e9, maxY = -1.0e9;

            if (auto* points = property.value.getArray())
                for (auto& p : *points)
                    if (p.isArray() && p.size() >= 2)
                    {
                        // Narrowed to float as the editor reads them, so 1842.9999999999998 is 1843.
                        const auto x = (double) (float) (double) p[0], y = (double) (float) (double) p[1];
                        minX = juce::jmin (minX, x);
                        maxX = juce::jmax (maxX, x);
                        minY = juce::jmin (minY, y);
                        maxY = juce::jmax (maxY, y);
                    }

            // Quads whose points give no positive width and height are dropped.
            if (minX < maxX && minY < maxY)
                layout.pads.push_back ({property.name.toString(), {minX, minY, maxX - minX, maxY - minY}});
        }

    if (auto* deltas = root["gui"]["deltas"].getArray(); deltas != nullptr && !deltas->isEmpty())
    {
        const auto& d = deltas->getReference (0);
        // Only the first delta is used; each value is truncated to an integer.
        layout.glowLayer = {(double) (int) d["x"], (double) (int) d["y"], (double) (int) d["w"], (double) (int) d["h"]};
    }

    // Millimetres of the panel, ten pixels each on the 2400 x 1000 design.
    if (auto* logo = root["vell_logo_mm"].getArray(); logo != nullptr && logo->size() == 4)
    {
        // Pixels per millimetre: a 2400-pixel width gives 10.
        const auto mm = (double) layout.width / 240.0;
        layout.logo = {(double) (*logo)[0] * mm, (double) (*logo)[1] * mm, (double) (*logo)[2] * mm,
                       (double) (*logo)[3] * mm};
    }

    // Succeeds even when fields are missing; they stay at their defaults.
    return true;
}
} // namespace artwork
