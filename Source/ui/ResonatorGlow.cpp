/*
 * Renders the knob's glow at physical pixel resolution in three cached stages. loadLayers keeps
 * each string layer's picture. On a size change, paint's rebuildLayers resamples every picture
 * into a float plane and records per-row spans of non-zero and lit pixels. It then drops the base,
 * so rebuildBase redraws the panel background and the knob's current frame into baseRGB and the
 * opaque output. compose adds the active layers, each weighted by its string's intensity, to the
 * base and runs every channel through the tone map. paint composes lazily when dirty, while update
 * composes at once and repaints only the changed bands.
 */
#include "ResonatorGlow.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace orvanth::ui
{
namespace
{
constexpr int kKneeStart = 200;    // tone map is the identity below this byte value
constexpr float kKneeSpan = 55.0f; // headroom above the knee, and its time constant
// Floor for the panel scale in mappingFor, so that a zero scale cannot divide by zero.
constexpr float kMinPanelScale = 0.000001f;
constexpr float kLitThreshold = 1.5f / 255.0f; // channel sum below which a layer pixel counts as dark
constexpr float kActiveIntensity = 0.002f;     // strings at or below this add nothing

// Index is a base byte plus the scaled glow sum. Below the knee the value is unchanged; above it
// the value is 255 - 55·exp(-(i - 200)/55), which meets the identity at 200 and approaches 255
// without passing it. Example: i = 255 gives about 234.8, stored as 235; i = 1023 rounds to 255.
std::array<uint8_t, 1024> makeToneMap()
{
    std::array<uint8_t, 1024> table{};

    for (int i = 0; i < (int) table.size(); ++i)
    {
        const auto v = i < kKneeStart
                           ? i
                           : (int) std::lroundf (255.0f - kKneeSpan * std::exp (-(float) (i - kKneeStart) / kKneeSpan));
        table[(size_t) i] = (uint8_t) juce::jlimit (0, 255, v);
    }

    return table;
}

// A picture as 0..1 channel values, three per pixel, row by row: RGB as stored, ARGB
// unpremultiplied (a zero alpha reads as black), single-channel as grey, anything else black.
std::vector<float> unitRgb (const juce::Image& image)
{
    const auto w = image.getWidth();
    const auto h = image.getHeight();
    std::vector<float> rgb ((size_t) w * (size_t) h * 3, 0.0f);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto* p = data.getPixelPointer (x, y);
            juce::uint8 r = 0, g = 0, b = 0;

            if (data.pixelFormat == juce::Image::RGB)
            {
                const auto* px = reinterpret_cast<const juce::PixelRGB*> (p);
                r = px->getRed();
                g = px->getGreen();
                b = px->getBlue();
            }
            else if (data.pixelFormat == juce::Image::ARGB)
            {
                auto px = *reinterpret_cast<const juce::PixelARGB*> (p);
                px.unpremultiply();
                r = px.getRed();
                g = px.getGreen();
                b = px.getBlue();
            }
            else if (data.pixelFormat == juce::Image::SingleChannel)
            {
                r = g = b = *p;
            }

            auto* out = rgb.data() + ((size_t) y * (size_t) w + (size_t) x) * 3;
            out[0] = (float) r / 255.0f;
            out[1] = (float) g / 255.0f;
            out[2] = (float) b / 255.0f;
        }
    }

    return rgb;
}

float lerp (float a, float b, float t) { return a + (b - a) * t; }
} // namespace

ResonatorGlow::ResonatorGlow (dialworks::FilmstripPanel& p)
    : lut (makeToneMap())
    , panel (&p)
{
    // Opaque, because output already holds the panel background under the knob.
    setOpaque (true);
    // Neither this component nor its children take clicks, so they reach what lies beneath,
    // including the knob.
    setInterceptsMouseClicks (false, false);
}

ResonatorGlow::~ResonatorGlow() = default;

bool ResonatorGlow::loadLayers (const juce::var& root, const juce::String& id,
                                const dialworks::FilmstripPanel::ImageLoader& loadImage)
{
    resonatorId = id;
    // Earlier layers are dropped first, so a load that finds nothing leaves the glow hidden.
    srcs.clear();

    const auto gui = root.getDynamicObject() != nullptr ? root["gui"] : juce::var();

    if (gui.getDynamicObject() != nullptr && loadImage)
    {
        if (const auto* deltas = gui["deltas"].getArray())
        {
            for (const auto& delta : *deltas)
            {
                if (delta.getDynamicObject() == nullptr || delta["resonator"].toString() != resonatorId)
                    continue;

                const auto& stringValue = delta["string"];
                // A missing field becomes -1, which the unsigned comparison below turns into a
                // huge value and rejects, along with every index of 8 or more.
                const auto string = stringValue.isVoid() || stringValue.isUndefined() ? -1 : (int) stringValue;

                if ((unsigned) string >= (unsigned) kNumStrings)
                    continue;

                auto image = loadImage ("delta_" + delta["id"].toString() + ".png");

                if (!image.isValid())
                    continue;

                // Each accepted delta overwrites layerRect, so every layer is placed by the last
                // accepted delta's rectangle.
                layerRect = {(int) delta["x"], (int) delta["y"], (int) delta["w"], (int) delta["h"]};
                srcs.push_back ({string, std::move (image)});
            }
        }
    }

    setVisible (!srcs.empty());
    return !srcs.empty();
}

ResonatorGlow::Mapping ResonatorGlow::mappingFor (int pixelsW, int pixelsH) const
{
    const auto k = juce::jmax (panel->getScale(), kMinPanelScale);
    Mapping m;
    m.designW = (float) getWidth() / k;
    m.designH = (float) getHeight() / k;
    m.gx = (float) getX() / k;
    m.gy = (float) getY() / k;
    // Example: a 100 x 50 component at panel scale 0.5 covers 200 x 100 design pixels; rendered at
    // 200 x 100 glow pixels, ax and ay are 1.
    m.ax = m.designW / (float) pixelsW;
    m.ay = m.designH / (float) pixelsH;
    return m;
}

void ResonatorGlow::paint (juce::Graphics& g)
{
    if (srcs.empty())
        return;

    // The factor is at least 1, so on a 2x screen the glow has twice the pixels in each direction.
    const auto s = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto knob = panel->getControlState (resonatorId);

    if (knob.strip == nullptr || !knob.strip->isValid())
        return;

    const auto w = juce::jmax (1, juce::roundToInt ((float) getWidth() * s));
    const auto h = juce::jmax (1, juce::roundToInt ((float) getHeight() * s));

    // Layers come first: rebuildLayers sets cachedW / cachedH, which rebuildBase reads, and it
    // invalidates baseImage, so the base is always redrawn after a layer rebuild.
    if (w != cachedW || h != cachedH)
        rebuildLayers (w, h);

    // The new base resets output to the unlit picture, so a compose is forced.
    if (std::abs (knob.framePosition - lastFrame) > 0.01f || !baseImage.isValid())
    {
        rebuildBase (knob, knob.framePosition);
        dirty = true;
    }

    if (dirty)
        compose();

    // Output is at physical resolution and is stretched back over the logical bounds.
    g.drawImage (output, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void ResonatorGlow::rebuildLayers (int w, int h)
{
    cachedW = w;
    cachedH = h;
    layers.clear();
    // rowMin starts at w and rowMax at 0, an empty span that lit pixels below widen.
    rowMin.assign ((size_t) h, w);
    rowMax.assign ((size_t) h, 0);

    const auto m = mappingFor (w, h);

    for (const auto& src : srcs)
    {
        Layer layer{src.string, std::vector<float> ((size_t) w * (size_t) h * 3, 0.0f), {}, {}};

        const auto sw = src.image.getWidth();
        const auto sh = src.image.getHeight();
        const auto fx = (float) sw / (float) juce::jmax (1, layerRect.w);
        const auto fy = (float) sh / (float) juce::jmax (1, layerRect.h);
        const auto source = unitRgb (src.image);
        const auto stride = (size_t) sw * 3;

        for (int j = 0; j < h; ++j)
        {
            // Row centre in design pixels, shifted into the layer rectangle and scaled to source
            // pixels; the 0.5 puts integer values on source pixel centres. Example: ay 0.5, gy
            // equal to layerRect.y and fy 2 give v = 0.25 · 2 - 0.5 = 0 for row 0, exactly source
            // row 0.
            const auto v = (((float) j + 0.5f) * m.ay + m.gy - (float) layerRect.y) * fy - 0.5f;
            const auto y0 = (int) std::floor (v);

            // Bilinear sampling needs rows y0 and y0 + 1; where they fall outside the source, the
            // glow row stays zero.
            if (y0 < 0 || y0 + 1 >= sh)
                continue;

            const auto ty = v - (float) y0;
            auto* row = layer.rgb.data() + (size_t) j * (size_t) w * 3;

            for (int i = 0; i < w; ++i)
            {
                const auto u = (((float) i + 0.5f) * m.ax + m.gx - (float) layerRect.x) * fx - 0.5f;
                const auto x0 = (int) std::floor (u);

                if (x0 < 0 || x0 + 1 >= sw)
                    continue;

                const auto tx = u - (float) x0;
                const auto* a = source.data() + (size_t) y0 * stride + (size_t) x0 * 3; // (x0, y0)
                const auto* c = a + stride;                                             // (x0, y0 + 1)
                auto* px = row + (size_t) i * 3;

                for (size_t ch = 0; ch < 3; ++ch)
                    px[ch] = lerp (a[ch], a[ch + 3], tx) * (1.0f - ty) + lerp (c[ch], c[ch + 3], tx) * ty;

                // Only pixels above the threshold widen the shared span, and compose works only
                // inside it, so fainter non-zero pixels outside it are never added.
                if (px[0] + px[1] + px[2] > kLitThreshold)
                {
                    rowMin[(size_t) j] = juce::jmin (rowMin[(size_t) j], i);
                    rowMax[(size_t) j] = juce::jmax (rowMax[(size_t) j], i + 1);
                }
            }
        }

        // Zero values add nothing to a sum, so composing may skip them.
        layer.from.assign ((size_t) h, 0);
        layer.to.assign ((size_t) h, 0);
        for (int j = 0; j < h; ++j)
        {
            const auto* row = layer.rgb.data() + (size_t) j * (size_t) w * 3;
            int first = w, last = -1;
            for (int i = 0; i < w; ++i)
            {
                if (row[3 * i] != 0.0f || row[3 * i + 1] != 0.0f || row[3 * i + 2] != 0.0f)
                {
                    first = juce::jmin (first, i);
                    last = i;
                }
            }
            if (last >= first)
            {
                layer.from[(size_t) j] = first;
                layer.to[(size_t) j] = last + 1;
            }
        }

        layers.push_back (std::move (layer));
    }

    // Dropping the base makes the next paint redraw it at the new size.
    baseImage = {};
}

void ResonatorGlow::rebuildBase (const dialworks::FilmstripPanel::ControlState& knob, float framePosition)
{
    const auto w = cachedW;
    const auto h = cachedH;
    baseImage = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

    if (const auto m = mappingFor (w, h); m.designW > 0.0f && m.designH > 0.0f)
    {
        juce::Graphics g (baseImage);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        const auto designToGlow =
            juce::AffineTransform::translation (-m.gx, -m.gy).scaled ((float) w / m.designW, (float) h / m.designH);

        if (panel->background.isValid())
            g.drawImageTransformed (panel->background, designToGlow);

        // The frame nearest framePosition, clamped to the strip; frames are stacked vertically, so
        // frame f starts f frame heights down.
        const auto f = juce::jlimit (0, knob.frames - 1, juce::roundToInt (framePosition));
        const auto frame = knob.strip->getClippedImage ({0, f * knob.frameHeight, knob.frameWidth, knob.frameHeight});
        g.drawImageTransformed (
            frame,
            juce::AffineTransform::translation ((float) knobRect.x, (float) knobRect.y).followedBy (designToGlow));
    }

    baseRGB.resize ((size_t) w * (size_t) h * 3);
    // Output starts as an opaque copy of the unlit picture; compose rewrites only pixels inside
    // lit spans, so all others keep these values.
    output = juce::Image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());

    const juce::Image::BitmapData base (baseImage, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (output, juce::Image::BitmapData::writeOnly);

    for (int j = 0; j < h; ++j)
    {
        for (int i = 0; i < w; ++i)
        {
            auto px = *reinterpret_cast<const juce::PixelARGB*> (base.getPixelPointer (i, j));
            px.unpremultiply();

            auto* rgb = baseRGB.data() + ((size_t) j * (size_t) w + (size_t) i) * 3;
            rgb[0] = px.getRed();
            rgb[1] = px.getGreen();
            rgb[2] = px.getBlue();
            reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (i, j))->setARGB (255, rgb[0], rgb[1], rgb[2]);
        }
    }

    lastFrame = framePosition;
}

void ResonatorGlow::update()
{
    // Set first, so that when the checks below fall back to a full repaint, paint still composes.
    dirty = true;
    const auto knob = panel->getControlState (resonatorId);

    // These cases need paint's rebuild path, so the whole component is repainted instead of
    // composing here.
    if (cachedW <= 0 || cachedH <= 0 || !baseImage.isValid() || knob.strip == nullptr ||
        std::abs (knob.framePosition - lastFrame) > 0.01f)
    {
        repaint();
        return;
    }

    const auto changed = compose();

    // Glow pixels to component pixels, a pixel wider all round for the resampling at other scales.
    const auto toComponent =
        juce::AffineTransform::scale ((float) getWidth() / (float) cachedW, (float) getHeight() / (float) cachedH);
    for (const auto& r : changed)
        repaint (r.toFloat().transformedBy (toComponent).getSmallestIntegerContainer().expanded (1));
}

juce::RectangleList<int> ResonatorGlow::compose()
{
    dirty = false;

    // Up to kMaxActiveLayers layers above the activity threshold, in load order; any further
    // active layer is ignored.
    std::array<const Layer*, kMaxActiveLayers> active{};
    std::array<float, kMaxActiveLayers> weight{};
    int numActive = 0;

    for (const auto& layer : layers)
    {
        const auto level = intensity[(size_t) layer.string];

        if (numActive < kMaxActiveLayers && level > kActiveIntensity)
        {
            active[(size_t) numActive] = &layer;
            weight[(size_t) numActive] = level;
            ++numActive;
        }
    }

    constexpr int kBandRows = 8; // changed rows are reported in bands of this many
    const auto w = (size_t) cachedW;
    const auto maxIndex = (int) lut.size() - 1;
    rowSums.resize (w * 3);
    juce::RectangleList<int> changed;
    int bandLeft = cachedW, bandRight = 0;
    // Read-write, so each pixel can be compared with its current value before it is written.
    juce::Image::BitmapData out (output, juce::Image::BitmapData::readWrite);

    for (int j = 0; j < cachedH; ++j)
    {
        // A row without lit pixels has an empty span (rowMin W, rowMax 0).
        const auto from = (size_t) rowMin[(size_t) j] * 3;
        // jmax keeps an empty span at zero length rather than a wrapped-around size.
        const auto to = juce::jmax (from, (size_t) rowMax[(size_t) j] * 3);
        const auto rowStart = (size_t) j * w * 3;

        // Layer by layer over the row, each sum built in the same order as pixel by pixel (a
        // multiply, then an add: the vector operations round exactly as the scalar ones). A
        // layer's zero values would add exactly 0 and are skipped.
        juce::FloatVectorOperations::clear (rowSums.data() + from, (int) (to - from));
        for (int a = 0; a < numActive; ++a)
        {
            const auto& layer = *active[(size_t) a];
            const auto start = juce::jmax (from, (size_t) layer.from[(size_t) j] * 3);
            const auto end = juce::jmin (to, (size_t) layer.to[(size_t) j] * 3);
            if (start < end)
                juce::FloatVectorOperations::addWithMultiply (rowSums.data() + start,
                                                              layer.rgb.data() + rowStart + start, weight[(size_t) a],
                                                              (int) (end - start));
        }

        auto* line = out.getLinePointer (j);

        for (int i = rowMin[(size_t) j]; i < rowMax[(size_t) j]; ++i)
        {
            const auto index = (size_t) i * 3;
            const auto map = [&] (size_t k) -> uint8_t
            {
                // Capped before the conversion so no weight can overflow the integer.
                const auto t = (int) juce::jmin (rowSums[k] * 255.0f, (float) maxIndex);
                // Example: base 180 and sum 0.2 give t = 51 (truncated, not rounded), index 231
                // and a tone-mapped 224.
                return lut[(size_t) juce::jmin (baseRGB[rowStart + k] + t, maxIndex)];
            };
            const uint8_t mapped[3] = {map (index), map (index + 1), map (index + 2)};

            auto* px = reinterpret_cast<juce::PixelRGB*> (line + (size_t) i * (size_t) out.pixelStride);

            // Unchanged pixels are neither written nor counted, so a steady glow reports no
            // changed area.
            if (px->getRed() != mapped[0] || px->getGreen() != mapped[1] || px->getBlue() != mapped[2])
            {
                px->setARGB (255, mapped[0], mapped[1], mapped[2]);
                bandLeft = juce::jmin (bandLeft, i);
                bandRight = juce::jmax (bandRight, i + 1);
            }
        }

        // A band closes every kBandRows rows and at the last row; with a height of 20, j = 19
        // reports rows 16 to 19.
        if ((j + 1) % kBandRows == 0 || j + 1 == cachedH)
        {
            if (bandLeft < bandRight)
            {
                const auto top = j - j % kBandRows;
                changed.addWithoutMerging ({bandLeft, top, bandRight - bandLeft, j + 1 - top});
            }

            bandLeft = cachedW;
            bandRight = 0;
        }
    }

    return changed;
}
} // namespace orvanth::ui
