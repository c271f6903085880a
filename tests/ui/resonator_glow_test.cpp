/*
 * Tests ResonatorGlow, a component laid over one knob of a FilmstripPanel. It lights the knob's
 * current frame by adding per-string layer pictures, each weighted by its string's intensity, and
 * maps the sum through a tone-map table. loadLayers picks the manifest layers for one resonator. A
 * paint after the caches are reset builds caches sized to the physical scale: the base frame,
 * float layer pixels and per-row spans of lit pixels. Later paints and update() compose only
 * inside those spans. Setting cachedW and cachedH to 0 forces a rebuild, and the dirty flag forces
 * recomposition after intensities are set directly. GlowRig builds a small panel where glow pixels
 * map one to one onto layer picture pixels.
 */
#include "PanelData.h"
#include "UiTestSupport.h"
#include "ui/ResonatorGlow.h"

#include <gtest/gtest.h>

using orvanth::ui::ResonatorGlow;

namespace
{
using Rgb = std::array<int, 3>;

// These are solid colours for the panel background and the knob's three frames. The triples below
// hold the same values as integers for comparing output pixels.
const juce::Colour kPanelColour{0xff14283c};                            // 20, 40, 60
const juce::Colour kFrameColours[] = {juce::Colour (0xffff6400),        // 255, 100, 0
                                      juce::Colour (0xff28c85a),        // 40, 200, 90
                                      juce::Colours::transparentBlack}; // the background shows
constexpr Rgb kFrame0{255, 100, 0};
constexpr Rgb kFrame1{40, 200, 90};
constexpr Rgb kPanel{20, 40, 60};

// Reads a pixel's colour channels and ignores alpha.
Rgb rgbAt (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    return {c.getRed(), c.getGreen(), c.getBlue()};
}

// Layer pictures are RGB without alpha, like the real ones.
juce::Image layerPicture (std::initializer_list<std::pair<juce::Point<int>, Rgb>> litPixels)
{
    // The picture is cleared to black, so every pixel not listed is unlit.
    juce::Image picture (juce::Image::RGB, 20, 20, true, juce::SoftwareImageType());

    for (const auto& [at, rgb] : litPixels)
        picture.setPixelAt (at.x, at.y,
                            juce::Colour ((juce::uint8) rgb[0], (juce::uint8) rgb[1], (juce::uint8) rgb[2]));

    return picture;
}

// A 40 x 40 design panel shown at 40 x 40 (scale 1) with the knob "orvanth" at (10, 10), 20 x 20,
// three frames. The glow and its layers lie exactly over the knob, so at a physical scale of 1
// glow pixel (i, j) reads layer picture pixel (i, j) with no interpolation.
struct GlowRig
{
    GlowRig()
    {
        // The strip stacks the three 20 x 20 frames vertically, with frame k at y = 20 k.
        juce::Image strip (juce::Image::ARGB, 20, 60, true, juce::SoftwareImageType());
        for (int k = 0; k < 3; ++k)
            strip.clear ({0, 20 * k, 20, 20}, kFrameColours[k]);

        // The loader serves these pictures by name; any other name gets a null image.
        pictures["panel.png"] = orvtest::solidImage (40, 40, kPanelColour);
        pictures["knob.png"] = strip;
        // Layer a belongs to string 0. Its white pixel at (5, 7) is also white in layer b, so two
        // loud strings can overflow the tone-map table.
        pictures["delta_a.png"] = layerPicture ({{{3, 5}, {2, 0, 0}},  // sum 2/255: lit
                                                 {{12, 5}, {1, 0, 0}}, // sum 1/255: dark
                                                 {{4, 6}, {100, 50, 25}},
                                                 {{8, 6}, {100, 50, 25}},
                                                 {{5, 7}, {255, 255, 255}}});
        // Layer b belongs to string 3 and lights (10, 6) besides the shared white pixel.
        pictures["delta_b.png"] = layerPicture ({{{10, 6}, {60, 60, 60}}, {{5, 7}, {255, 255, 255}}});

        panel.loadManifest (R"({"width_px": 40, "height_px": 40, "background": "panel.png", "controls": [
            {"id": "orvanth", "strip": "knob.png", "frames": 3, "frame_width": 20, "frame_height": 20,
             "dest_x": 10, "dest_y": 10}]})",
                            loader());
        panel.setSize (40, 40);
        // The glow's base frame follows this slider, so the slider is bound before any paint.
        bindKnob();

        // Both layers cover the knob's own design rectangle, so layer pixels and frame pixels line
        // up.
        loaded = glow.loadLayers (juce::JSON::parse (R"({"gui": {"deltas": [
            {"id": "a", "x": 10, "y": 10, "w": 20, "h": 20, "resonator": "orvanth", "string": 0},
            {"id": "b", "x": 10, "y": 10, "w": 20, "h": 20, "resonator": "orvanth", "string": 3}]}})"),
                                  "orvanth", loader());
        panel.addChildComponent (glow);
        // knobRect is in the panel's 40 x 40 design coordinates, which equal the component's own
        // coordinates at size 40.
        glow.knobRect = {10, 10, 20, 20};
        glow.setBounds (10, 10, 20, 20);
    }

    // Each request is recorded in asked before the lookup, so tests can see which names loadLayers
    // tried. The lambda captures this, so it must not outlive the rig.
    dialworks::FilmstripPanel::ImageLoader loader()
    {
        return [this] (const juce::String& name)
        {
            asked.add (name);
            return pictures.count (name) ? pictures[name] : juce::Image();
        };
    }

    void bindKnob()
    {
        // Wires the control's slider pointer and makes the panel listen to the slider, as a bound
        // knob would be.
        panel.controls[0]->slider = &slider;
        slider.setRange (0.0, 1.0);
        slider.addListener (&panel);
    }

    // Frame position 2 p with three frames.
    void setFramePosition (double x) { slider.setValue (x / 2.0, juce::dontSendNotification); }

    // Renders the glow at a physical scale. After a cache reset, this is the call that rebuilds
    // the caches.
    juce::Image paint (float scale = 1.0f) { return orvtest::render (glow, scale); }

    Rgb outputAt (int x, int y) const { return rgbAt (glow.getOutput(), x, y); }
    // Gives the expected output of a span pixel with no lit layer: each base channel passed
    // through the tone map.
    Rgb mapped (Rgb base) const
    {
        return {glow.lut[(size_t) base[0]], glow.lut[(size_t) base[1]], glow.lut[(size_t) base[2]]};
    }

    // pictures and asked are declared before panel, so the loader's captures exist for every use.
    // glow is initialised from panel and so must come after it.
    std::map<juce::String, juce::Image> pictures;
    juce::StringArray asked;
    juce::Slider slider;
    dialworks::FilmstripPanel panel;
    ResonatorGlow glow{panel};
    bool loaded = false;
};
} // namespace

// The cases trace the table: the identity up to 200, then a curve that reaches 235 at 255, and 255
// from 459 to the last index, 1023.
TEST (ResonatorGlow, ToneMapIsTheIdentityBelowTheKneeAndSaturatesAbove)
{
    dialworks::FilmstripPanel panel;
    const ResonatorGlow glow (panel);

    const struct
    {
        int index, value;
    } cases[] = {{0, 0},     {1, 1},     {199, 199}, {200, 200}, {210, 209}, {255, 235},
                 {300, 246}, {400, 254}, {458, 254}, {459, 255}, {1023, 255}};

    for (const auto& c : cases)
        EXPECT_EQ (glow.lut[(size_t) c.index], c.value) << "lut[" << c.index << "]";

    // The table never decreases, so a brighter sum never maps darker.
    for (size_t i = 1; i < glow.lut.size(); ++i)
        ASSERT_GE (glow.lut[i], glow.lut[i - 1]);
}

TEST (ResonatorGlow, StartsDarkWithEveryStringWobblingOutOfStep)
{
    dialworks::FilmstripPanel panel;
    const ResonatorGlow glow (panel);

    // Dark at first; each string starts at its own phase and wobbles at its own rate, within a
    // flicker band of 7 to 12.5 cycles a second, so no two strings move together.
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (glow.env[i], 0.0f);
        EXPECT_EQ (glow.intensity[i], 0.0f);
        EXPECT_GE (glow.rate[i], 7.0f);
        EXPECT_LE (glow.rate[i], 12.5f);
        for (size_t j = 0; j < i; ++j)
        {
            EXPECT_NE (glow.phase[i], glow.phase[j]) << i << " " << j;
            EXPECT_GT (std::abs (glow.rate[i] - glow.rate[j]), 0.2f) << i << " " << j;
        }
    }

    // The glow is opaque and takes no clicks, neither itself nor in children, so the knob
    // underneath keeps receiving them.
    EXPECT_TRUE (glow.isOpaque());
    bool clicksHere = true, clicksInChildren = true;
    glow.getInterceptsMouseClicks (clicksHere, clicksInChildren);
    EXPECT_FALSE (clicksHere);
    EXPECT_FALSE (clicksInChildren);
}

TEST (ResonatorGlow, LoadsOnlyTheLayersOfItsResonatorWithAPicture)
{
    std::map<juce::String, juce::Image> pictures;
    for (auto id : {"a", "b", "c", "d", "e", "f", "g", "h"})
        pictures[juce::String ("delta_") + id + ".png"] = orvtest::solidImage (4, 4, juce::Colours::white);

    juce::StringArray asked;
    const auto loader = [&] (const juce::String& name)
    {
        asked.add (name);
        return pictures.count (name) ? pictures[name] : juce::Image();
    };

    dialworks::FilmstripPanel panel;
    ResonatorGlow glow (panel);

    // Accepted entries are a (string 0), g (string 7) and h, whose 2.9 becomes 2. Rejected
    // entries: b and c fall outside 0 to 7, d has no string, e and f differ in case or by a
    // suffix, missing has no picture, and 17 is not an object.
    EXPECT_TRUE (glow.loadLayers (juce::JSON::parse (R"({"gui": {"deltas": [
        {"id": "a", "x": 1, "y": 2, "w": 3, "h": 4, "resonator": "orvanth", "string": 0},
        {"id": "b", "x": 9, "resonator": "orvanth", "string": 8},
        {"id": "c", "x": 9, "resonator": "orvanth", "string": -1},
        {"id": "d", "x": 9, "resonator": "orvanth"},
        {"id": "e", "x": 9, "resonator": "Orvanth", "string": 1},
        {"id": "f", "x": 9, "resonator": "orvanth_", "string": 1},
        {"id": "missing", "x": 9, "resonator": "orvanth", "string": 2},
        17,
        {"id": "g", "x": 5, "y": 6, "w": 7, "h": 8, "resonator": "orvanth", "string": 7},
        {"id": "h", "x": 11, "y": 12, "w": 13, "h": 14, "resonator": "orvanth", "string": 2.9}]}})"),
                                  "orvanth", loader));

    ASSERT_EQ (glow.getSources().size(), 3u);
    EXPECT_EQ (glow.getSources()[0].string, 0);
    EXPECT_EQ (glow.getSources()[1].string, 7);
    EXPECT_EQ (glow.getSources()[2].string, 2);
    // Only entries that pass the resonator and string checks are looked up, so missing is asked
    // for and then dropped for its null image.
    EXPECT_EQ (asked, juce::StringArray ("delta_a.png", "delta_missing.png", "delta_g.png", "delta_h.png"));

    const auto rect = glow.getLayerRect(); // the last accepted layer's
    EXPECT_EQ (std::make_tuple (rect.x, rect.y, rect.w, rect.h), std::make_tuple (11, 12, 13, 14));
    EXPECT_TRUE (glow.isVisible());

    // Nothing usable: no layers, hidden.
    for (auto json : {R"({"gui": {"deltas": [{"id": "a", "resonator": "other", "string": 0}]}})",
                      R"({"gui": {"deltas": {"id": "a"}}})", R"({"gui": [1]})", R"([{"gui": {}}])", "null"})
    {
        // These failing loads run on the glow that has just succeeded: a foreign resonator, deltas
        // that are not an array, gui that is not an object, an array root, and null. Each one
        // clears the earlier sources and hides the glow.
        EXPECT_FALSE (glow.loadLayers (juce::JSON::parse (json), "orvanth", loader)) << json;
        EXPECT_TRUE (glow.getSources().empty());
        EXPECT_FALSE (glow.isVisible());
    }
}

TEST (ResonatorGlow, LoadsTheEightEmbeddedLayers)
{
    // Turns a file name into an embedded resource name by replacing '.', '-' and ' ' with '_'. An
    // unknown resource gives a null image.
    const auto loader = [] (const juce::String& fileName)
    {
        int size = 0;
        const auto resource = fileName.replaceCharacters (".- ", "___");
        const auto* data = PanelData::getNamedResource (resource.toRawUTF8(), size);
        return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
    };
    const auto root = juce::JSON::parse (juce::String::createStringFromData (PanelData::orvanth_v3_manifest_json,
                                                                             PanelData::orvanth_v3_manifest_jsonSize));

    dialworks::FilmstripPanel panel;
    ResonatorGlow glow (panel);
    ASSERT_TRUE (glow.loadLayers (root, "orvanth", loader));

    ASSERT_EQ (glow.getSources().size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        const auto& src = glow.getSources()[(size_t) i];
        EXPECT_EQ (src.string, i);
        // Each embedded picture is 350 x 350, half the 700 x 700 layer rectangle checked below.
        EXPECT_EQ (src.image.getBounds(), juce::Rectangle<int> (350, 350));
    }

    const auto rect = glow.getLayerRect();
    EXPECT_EQ (std::make_tuple (rect.x, rect.y, rect.w, rect.h), std::make_tuple (850, 140, 700, 700));
    // No layer names the resonator attack, so that load fails.
    EXPECT_FALSE (glow.loadLayers (root, "attack", loader));
}

TEST (ResonatorGlow, LayerSizeFollowsThePhysicalScale)
{
    GlowRig rig;
    ASSERT_TRUE (rig.loaded);

    const struct
    {
        float scale;
        int pixels;
    } cases[] = {{1.0f, 20}, {2.0f, 40}, {0.5f, 20}, {1.5f, 30}};

    // The cache side is the 20-pixel glow times the scale, so 1.5 gives 30. At 0.5 the expected
    // side is still 20, not 10.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        rig.glow.cachedW = rig.glow.cachedH = 0; // what the editor's layout does
        rig.paint (c.scale);

        EXPECT_EQ (rig.glow.cachedW, c.pixels);
        EXPECT_EQ (rig.glow.cachedH, c.pixels);
        ASSERT_EQ (rig.glow.getLayers().size(), 2u);
        EXPECT_EQ (rig.glow.getLayers()[1].string, 3);
        // Layer pixels are kept as three floats per cache pixel; at scale 2 that is 40 x 40 x 3 =
        // 4800.
        EXPECT_EQ (rig.glow.getLayers()[0].rgb.size(), (size_t) (c.pixels * c.pixels * 3));
        EXPECT_EQ (rig.glow.getOutput().getBounds(), juce::Rectangle<int> (c.pixels, c.pixels));
        EXPECT_EQ (rig.glow.getRowMin().size(), (size_t) c.pixels);
    }

    // At twice the resolution glow pixel i samples picture column i / 2 - 0.25: row 13 blends
    // picture rows 6 and 7, lit from column 4 (glow 7) to column 10 (glow 22).
    rig.glow.cachedW = rig.glow.cachedH = 0;
    rig.paint (2.0f);
    EXPECT_EQ (rig.glow.getRowMin()[13], 7);
    // rowMax is one past the last lit pixel: pixels are lit up to 22, so rowMax is 23.
    EXPECT_EQ (rig.glow.getRowMax()[13], 23);
}

TEST (ResonatorGlow, RowSpansCoverExactlyTheLitPixels)
{
    GlowRig rig;
    rig.paint();

    const auto& rowMin = rig.glow.getRowMin();
    const auto& rowMax = rig.glow.getRowMax();

    // Row 5: the pixel of sum 2/255 widens the span, the one of 1/255 does not.
    EXPECT_EQ (rowMin[5], 3);
    // The span is half-open, so the single lit pixel at 3 gives 3 to 4.
    EXPECT_EQ (rowMax[5], 4);
    // Row 6: the union of both layers' lit pixels.
    EXPECT_EQ (rowMin[6], 4);
    // Layer a lights 4 and 8 and layer b lights 10, giving the span 4 to 11.
    EXPECT_EQ (rowMax[6], 11);
    // A dark row keeps an empty span.
    EXPECT_EQ (rowMin[10], 20);
    EXPECT_EQ (rowMax[10], 0);

    const auto& a = rig.glow.getLayers()[0].rgb;
    const auto at = [] (int x, int y, int c) { return (size_t) ((y * 20 + x) * 3 + c); };
    // Layer values are stored as channel / 255.
    EXPECT_FLOAT_EQ (a[at (4, 6, 0)], 100.0f / 255.0f);
    EXPECT_FLOAT_EQ (a[at (4, 6, 2)], 25.0f / 255.0f);
    EXPECT_EQ (a[at (19, 6, 0)], 0.0f); // the last column has no right neighbour and stays dark
}

TEST (ResonatorGlow, ComposesLitLayersInsideTheSpansOnly)
{
    GlowRig rig;
    auto& glow = rig.glow;

    // All strings silent: the spans show the tone-mapped base, the rest the base as it is.
    rig.paint();
    // The base at (9, 6) has frame 0's red, 255, which the tone map lowers to 235 inside a span.
    EXPECT_EQ (glow.getBaseRGB()[(size_t) (6 * 20 + 9) * 3], 255);
    EXPECT_EQ (rig.outputAt (9, 6), rig.mapped (kFrame0));
    EXPECT_EQ (rig.outputAt (9, 6), (Rgb{235, 100, 0}));
    EXPECT_EQ (rig.outputAt (12, 5), kFrame0); // lit at 1/255 but outside the span
    EXPECT_EQ (rig.outputAt (10, 10), kFrame0);

    // Weights chosen so that weight x value x 255 lies clear of an integer.
    glow.intensity[0] = 1.002f;
    glow.intensity[3] = 0.502f;
    glow.intensity[5] = 2.0f; // no layer of its own
    // Intensities written directly need dirty set, so the next paint composes again.
    glow.dirty = true;
    rig.paint();

    const auto& lut = glow.lut;
    // At (4, 6) the base (255, 100, 0) gets layer a's (100, 50, 25) x 1.002 added; truncated, that
    // is (100, 50, 25), and each channel indexes the table.
    EXPECT_EQ (rig.outputAt (4, 6), (Rgb{lut[255 + 100], lut[100 + 50], lut[25]}));
    // At (10, 6), layer b's 60 x 0.502 = 30.12 adds 30 to every channel. String 5 has no layer, so
    // it adds nothing.
    EXPECT_EQ (rig.outputAt (10, 6), (Rgb{lut[255 + 30], lut[100 + 30], lut[30]}));
    // At (3, 5) only red gains 2 x 1.002, truncated to 2. Green and blue stay below the knee,
    // where the table is the identity.
    EXPECT_EQ (rig.outputAt (3, 5), (Rgb{lut[255 + 2], 100, 0}));
    // (9, 6) lies in a span but no layer lights it, so it shows the mapped base.
    EXPECT_EQ (rig.outputAt (9, 6), (Rgb{235, 100, 0}));
    EXPECT_EQ (rig.outputAt (12, 5), kFrame0);
    EXPECT_EQ (rig.outputAt (10, 10), kFrame0);

    // A sum beyond the table reads its last entry.
    glow.intensity[0] = glow.intensity[3] = 2.0f;
    glow.dirty = true;
    rig.paint();
    // At (5, 7), 255 + 2 x 255 + 2 x 255 = 1275 is past index 1023, so every channel reads 255.
    EXPECT_EQ (rig.outputAt (5, 7), (Rgb{255, 255, 255}));

    // 0.002 and below count as silent.
    glow.intensity.fill (0.002f);
    glow.dirty = true;
    rig.paint();
    // At exactly 0.002 both strings are skipped, so lit pixels fall back to the mapped base.
    EXPECT_EQ (rig.outputAt (4, 6), (Rgb{235, 100, 0}));
    EXPECT_EQ (rig.outputAt (5, 7), (Rgb{235, 100, 0}));

    // The output is drawn stretched over the glow.
    EXPECT_EQ (rgbAt (rig.paint(), 4, 6), (Rgb{235, 100, 0}));
}

TEST (ResonatorGlow, BaseFollowsTheKnobOnlyBeyondOneHundredthOfAFrame)
{
    GlowRig rig;

    // setFramePosition halves the position into the slider's 0 to 1 range, here 0.7475, without
    // notifying anyone. The paint reads that value and rounds it to frame 1.
    rig.setFramePosition (1.495); // frame 1
    rig.paint();
    // getLastFrame holds the unrounded position that the base was built from.
    EXPECT_FLOAT_EQ (rig.glow.getLastFrame(), 1.495f);
    EXPECT_EQ (rig.outputAt (10, 10), kFrame1);

    // 1.504 would round to frame 2, but 0.009 of a frame keeps the base.
    rig.setFramePosition (1.504);
    rig.paint();
    EXPECT_FLOAT_EQ (rig.glow.getLastFrame(), 1.495f);
    EXPECT_EQ (rig.outputAt (10, 10), kFrame1);

    // 0.025 from the base's position rebuilds it: frame 2 is transparent, the panel shows.
    rig.setFramePosition (1.52);
    rig.paint();
    EXPECT_FLOAT_EQ (rig.glow.getLastFrame(), 1.52f);
    EXPECT_EQ (rig.outputAt (10, 10), kPanel);

    // A layout forces a rebuild at any position.
    rig.setFramePosition (1.51);
    rig.glow.cachedW = rig.glow.cachedH = 0;
    rig.paint();
    EXPECT_FLOAT_EQ (rig.glow.getLastFrame(), 1.51f);
}

TEST (ResonatorGlow, PaintsNothingWithoutItsKnob)
{
    GlowRig rig;
    // With no control named orvanth the glow finds no knob, so it builds no caches, has no output
    // and draws nothing.
    rig.panel.controls[0]->id = "other";
    const auto picture = rig.paint();
    EXPECT_EQ (rig.glow.cachedW, 0);
    EXPECT_TRUE (rig.glow.getOutput().isNull());
    EXPECT_TRUE (picture.getPixelAt (5, 5).isTransparent());

    rig.panel.controls[0]->id = "orvanth";
    // A knob whose strip is empty also leaves the caches unbuilt.
    rig.panel.controls[0]->strip = {};
    rig.paint();
    EXPECT_EQ (rig.glow.cachedW, 0);

    // A knob without a slider shows frame 0.
    GlowRig unbound;
    unbound.panel.controls[0]->slider = nullptr;
    // Removing the listener as well leaves the knob wholly unbound.
    unbound.slider.removeListener (&unbound.panel);
    unbound.paint();
    EXPECT_EQ (unbound.outputAt (10, 10), kFrame0);
}

TEST (ResonatorGlow, UpdateRepaintsOnlyThePixelsThatChanged)
{
    GlowRig rig;
    auto& glow = rig.glow;

    // Before the first paint has built the caches, the whole glow is repainted.
    {
        auto& log = orvtest::recordRepaints (glow);
        glow.update();
        EXPECT_EQ (log.areas, std::vector<juce::Rectangle<int>>{log.whole});
        glow.setCachedComponentImage (nullptr);
    }

    rig.paint();
    auto& log = orvtest::recordRepaints (glow);

    // Nothing changed: nothing to repaint.
    glow.update();
    // With nothing changed, update neither repaints nor leaves the glow dirty.
    EXPECT_TRUE (log.areas.empty());
    EXPECT_FALSE (glow.dirty);

    // String 3 lights two pixels of its own layer; everything that changed is repainted, and
    // little else.
    const auto before = glow.getOutput().createCopy();
    // Raising string 3 to 0.502 changes the two pixels that layer b lights.
    glow.intensity[3] = 0.502f;
    glow.update();
    const auto after = glow.getOutput().createCopy();
    ASSERT_FALSE (log.areas.empty());
    // No single repaint may cover the whole glow.
    ASSERT_EQ (std::count (log.areas.begin(), log.areas.end(), log.whole), 0);

    // The repainted areas, clipped to the glow, must contain every changed pixel and total less
    // than half of its 400 pixels.
    int changedPixels = 0, repaintedPixels = 0;
    for (const auto& area : log.areas)
        repaintedPixels += area.getIntersection (glow.getLocalBounds()).getWidth() *
                           area.getIntersection (glow.getLocalBounds()).getHeight();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
            {
                ++changedPixels;
                EXPECT_TRUE (
                    std::any_of (log.areas.begin(), log.areas.end(), [&] (auto r) { return r.contains (x, y); }))
                    << x << ", " << y;
            }
    EXPECT_GT (changedPixels, 0);
    EXPECT_LT (repaintedPixels, 20 * 20 / 2);
    glow.setCachedComponentImage (nullptr);

    // The picture is exactly what a full rebuild composes.
    glow.cachedW = glow.cachedH = 0;
    rig.paint();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ (glow.getOutput().getPixelAt (x, y), after.getPixelAt (x, y)) << x << ", " << y;
}

TEST (ResonatorGlow, ComposesTheEmbeddedLayersAsEachPixelsWeightedSum)
{
    const auto loader = [] (const juce::String& fileName)
    {
        int size = 0;
        const auto* data = PanelData::getNamedResource (fileName.replaceCharacters (".- ", "___").toRawUTF8(), size);
        return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
    };

    // The editor's geometry at its opening size, with a plain knob frame.
    dialworks::FilmstripPanel panel;
    // The design panel is 2400 x 1000, shown at 1056 x 440, a scale of 0.44. The knob image is a
    // solid 580-pixel frame placed at (910, 200).
    panel.loadManifest (R"({"width_px": 2400, "height_px": 1000, "background": "orvanth_v3_bg.png", "controls": [
        {"id": "orvanth", "strip": "knob.png", "frames": 1, "frame_width": 580, "frame_height": 580,
         "dest_x": 910, "dest_y": 200}]})",
                        [&] (const juce::String& name)
                        { return name == "knob.png" ? orvtest::solidImage (580, 580, kPanelColour) : loader (name); });
    panel.setSize (1056, 440);
    ResonatorGlow glow (panel);
    ASSERT_TRUE (glow.loadLayers (juce::JSON::parse (juce::String::createStringFromData (
                                      PanelData::orvanth_v3_manifest_json, PanelData::orvanth_v3_manifest_jsonSize)),
                                  "orvanth", loader));
    panel.addChildComponent (glow);
    glow.knobRect = {910, 200, 580, 580};
    // The knob rectangle scaled by 0.44 is 910 → 400.4, 200 → 88 and 580 → 255.2, so the glow sits
    // at (400, 88) with a side of 256 to cover it.
    glow.setBounds (400, 88, 256, 256);
    // This first render builds the caches that the checks below read.
    orvtest::render (glow);

    // Idle breath, a mix with silent strings, and loud strings past the table's end.
    const std::array<float, 8> cases[] = {
        {0.006f, 0.011f, 0.017f, 0.023f, 0.029f, 0.021f, 0.013f, 0.0071f},
        {0.0f, 0.7f, 0.002f, 1.3f, 0.05f, 0.0f, 0.33f, 0.9f},
        {2.0f, 1.9f, 1.7f, 2.0f, 1.2f, 2.0f, 1.8f, 2.0f},
    };

    // w is the cache width, which is also the row stride of the layer and base arrays.
    const auto w = glow.cachedW;
    for (const auto& intensity : cases)
    {
        std::copy (intensity.begin(), intensity.end(), glow.intensity.begin());
        glow.update();

        int mismatches = 0;
        // Each span pixel is worked out independently. Sum the layer values of strings above
        // 0.002, each times its intensity. Multiply by 255, truncate and cap at 1023. Add the
        // base, cap the index at 1023, and read the table.
        for (int j = 0; j < glow.cachedH; ++j)
            for (int i = glow.getRowMin()[(size_t) j]; i < glow.getRowMax()[(size_t) j]; ++i)
            {
                const auto pixel = glow.getOutput().getPixelAt (i, j);
                const int out[] = {pixel.getRed(), pixel.getGreen(), pixel.getBlue()};
                for (size_t c = 0; c < 3; ++c)
                {
                    const auto index = ((size_t) j * (size_t) w + (size_t) i) * 3 + c;
                    float sum = 0.0f;
                    for (const auto& layer : glow.getLayers())
                        if (glow.intensity[(size_t) layer.string] > 0.002f)
                            sum += glow.intensity[(size_t) layer.string] * layer.rgb[index];
                    const auto t = (int) std::min (sum * 255.0f, 1023.0f);
                    mismatches += out[c] != glow.lut[(size_t) std::min (glow.getBaseRGB()[index] + t, 1023)];
                }
            }
        // Any channel that differs from that sum counts as a mismatch, and none is allowed.
        EXPECT_EQ (mismatches, 0) << intensity[0];
    }
}
