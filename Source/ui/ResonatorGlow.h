#pragma once

#include "FilmstripPanel.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvanth::ui
{
// Lights the big knob with the energy of the eight sympathetic strings. A child of the panel
// lying over the knob's drawn rectangle: it renders, at the screen's physical resolution, the
// panel background and the knob's current frame, adds every string's glow layer weighted by
// that string's intensity and passes each channel through a soft-saturating tone map.
//
// The editor places it, writes knobRect and zeroes cachedW / cachedH on every layout; its timer
// advances env, intensity and phase and calls update. Message thread only.
class ResonatorGlow : public juce::Component
{
public:
    static constexpr int kNumStrings = 8;
    static constexpr int kMaxActiveLayers = 8;

    struct Src
    {
        int string = 0; // 0 to 7
        juce::Image image;
    };

    struct Layer
    {
        int string = 0;
        std::vector<float> rgb;    // W x H x 3, row by row, each 0 to 1
        std::vector<int> from, to; // per row: every value outside columns [from, to) is exactly 0
    };

    struct IntRect
    {
        int x = 0, y = 0, w = 0, h = 0;
    };

    explicit ResonatorGlow (dialworks::FilmstripPanel& panel);
    ~ResonatorGlow() override;

    // Takes the layers of "gui"."deltas" that belong to resonatorId and whose picture loads;
    // shows the glow exactly when at least one did, and returns that.
    bool loadLayers (const juce::var& root, const juce::String& resonatorId,
                     const dialworks::FilmstripPanel::ImageLoader& loadImage);

    void paint (juce::Graphics&) override;

    // After the timer advanced the strings: composes at once and repaints only what changed on
    // screen. Before the first paint has built the caches, or when the knob has turned, the
    // whole glow is repainted and composed there instead.
    void update();

    const std::vector<Src>& getSources() const noexcept { return srcs; }
    const std::vector<Layer>& getLayers() const noexcept { return layers; }
    const std::vector<int>& getRowMin() const noexcept { return rowMin; }
    const std::vector<int>& getRowMax() const noexcept { return rowMax; }
    IntRect getLayerRect() const noexcept { return layerRect; }
    const std::vector<uint8_t>& getBaseRGB() const noexcept { return baseRGB; }
    const juce::Image& getOutput() const noexcept { return output; }
    float getLastFrame() const noexcept { return lastFrame; }

    // Written by the editor's layout: the knob's drawn rectangle in design pixels (x and y are
    // used), and the cached pixel size, zeroed to force a rebuild at the next paint.
    IntRect knobRect;
    int cachedW = 0, cachedH = 0;

    // Advanced by the editor's timer. Compositing reads only intensity.
    bool dirty = true;
    std::array<float, kNumStrings> env{};
    std::array<float, kNumStrings> intensity{};
    std::array<float, kNumStrings> phase{0.0f, 0.9f, 1.8f, 2.7f, 3.6f, 4.5f, 5.4f, 6.3f};
    const std::array<float, kNumStrings> rate{7.0f, 10.65f, 8.46f, 12.11f, 9.92f, 7.73f, 11.38f, 9.19f}; // 1/s

    // Tone map: identity below 200, then a soft knee towards 255.
    const std::array<uint8_t, 1024> lut;

private:
    // Where the glow lies in design pixels, and how many design pixels one glow pixel covers.
    struct Mapping
    {
        float gx, gy, ax, ay;
        float designW, designH;
    };

    Mapping mappingFor (int pixelsW, int pixelsH) const;
    void rebuildLayers (int pixelsW, int pixelsH);
    void rebuildBase (const dialworks::FilmstripPanel::ControlState& knob, float framePosition);
    // Writes the lit picture into output; returns the glow pixels whose value changed, as bands
    // of rows.
    juce::RectangleList<int> compose();

    dialworks::FilmstripPanel* panel;
    juce::String resonatorId;
    std::vector<Src> srcs;
    std::vector<Layer> layers;
    std::vector<int> rowMin, rowMax; // per glow row: every layer is dark outside [rowMin, rowMax)
    IntRect layerRect;               // design pixels
    std::vector<uint8_t> baseRGB;    // W x H x 3, the unlit picture
    juce::Image baseImage;
    juce::Image output;         // RGB, written in place by compose
    std::vector<float> rowSums; // one row of weighted layer sums, three per pixel
    float lastFrame = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResonatorGlow)
};
} // namespace orvanth::ui
