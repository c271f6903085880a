#include "Bench.h"

#include "PanelData.h"
#include "ui/ResonatorGlow.h"

#include <cstdio>

namespace orvbench
{
namespace
{
constexpr int kFrames = 60;

juce::Image loadResource (const juce::String& fileName)
{
    int size = 0;
    const auto* data = PanelData::getNamedResource (fileName.replaceCharacters (".- ", "___").toRawUTF8(), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

/** Milliseconds of CPU per glow paint at the editor's opening size, on a display of the given
    scale: with every cache rebuilt (a layout), and per timer tick (a new composition only). */
void runGlow (float displayScale)
{
    dialworks::FilmstripPanel panel;
    panel.loadManifest (R"({"width_px": 2400, "height_px": 1000, "background": "orvanth_v3_bg.png", "controls": [
        {"id": "orvanth", "strip": "knob.png", "frames": 2, "frame_width": 580, "frame_height": 580,
         "dest_x": 910, "dest_y": 200}]})",
                        [] (const juce::String& name)
                        {
                            // Two frames stand in for the 64 of the real strip: one frame is drawn either way.
                            return name == "knob.png" ? juce::Image (juce::Image::ARGB, 580, 1160, true)
                                                      : loadResource (name);
                        });
    panel.setSize (1056, 440);

    orvanth::ui::ResonatorGlow glow (panel);
    glow.loadLayers (juce::JSON::parse (juce::String::createStringFromData (PanelData::orvanth_v3_manifest_json,
                                                                            PanelData::orvanth_v3_manifest_jsonSize)),
                     "orvanth", loadResource);
    panel.addChildComponent (glow);
    glow.knobRect = {910, 200, 580, 580};
    glow.setBounds (400, 88, 256, 256);

    juce::Image screen (juce::Image::RGB, juce::roundToInt (256 * displayScale), juce::roundToInt (256 * displayScale),
                        false);
    juce::Graphics g (screen);
    g.addTransform (juce::AffineTransform::scale (displayScale));
    glow.intensity.fill (0.6f);

    const auto perPaint = [&] (bool relayout)
    {
        const auto start = threadCpuSeconds();
        for (int i = 0; i < kFrames; ++i)
        {
            if (relayout)
                glow.cachedW = glow.cachedH = 0;
            glow.dirty = true;
            glow.paint (g);
        }
        return (threadCpuSeconds() - start) * 1000.0 / kFrames;
    };

    const auto rebuild = perPaint (true);
    const auto tick = perPaint (false);
    std::printf ("%-44s %4d px  rebuild %7.2f ms  tick %6.2f ms\n", "Resonator glow, eight layers lit", glow.cachedW,
                 rebuild, tick);
    std::fflush (stdout);
}
} // namespace

void runGlowBenchmarks()
{
    runGlow (1.0f);
    runGlow (2.0f);
}
} // namespace orvbench
