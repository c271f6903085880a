/*
 * Checks the filmstrip panel through its public fields and its rendered pixels. Manifests are
 * loaded with a loader that records each picture it is asked for. Widgets are bound the way the
 * panel expects. The rendered image is then read back to tell which frame was drawn and where.
 * Index strips encode each frame's number in its red channel, so one pixel identifies the frame
 * shown. Repaint requests are captured by a cached-image log on the panel, with the bound widgets
 * hidden so that only the panel's own requests appear.
 */
#include "PanelData.h"
#include "UiTestSupport.h"
#include "ui/FilmstripPanel.h"

#include <gtest/gtest.h>

#include <map>

using dialworks::FilmstripPanel;
using Rect = juce::Rectangle<int>;

namespace
{
// Opaque, so a background stretched from a solid image of this colour reads back equal to it
// exactly.
const juce::Colour kBackground{0xff203040};

// The manifest compiled into the binary data, read as text; tests compare the panel against values
// parsed from this same text, not against literals.
juce::String embeddedManifest()
{
    return juce::String::createStringFromData (PanelData::orvanth_v3_manifest_json,
                                               PanelData::orvanth_v3_manifest_jsonSize);
}

// A vertical strip whose frame k is filled with red = 5 k, so a drawn pixel tells its frame.
juce::Image indexStrip (int frames, int frameWidth, int frameHeight)
{
    // Created without clearing, but the loop below fills every row, because the strip is exactly
    // frames x frameHeight tall.
    juce::Image strip (juce::Image::ARGB, frameWidth, frames * frameHeight, false, juce::SoftwareImageType());

    // Frame 3 of a 2 x 2 strip covers rows 6 and 7 and has red 15; red 5 k fits in a byte only up
    // to k = 51, which covers the 48-frame strips used here.
    for (int k = 0; k < frames; ++k)
        strip.clear ({0, k * frameHeight, frameWidth, frameHeight}, juce::Colour ((juce::uint8) (5 * k), 0, 200));

    return strip;
}

// Reads the frame back as red / 5; when the pixel's blue is not 200 (a transparent or background
// pixel), the test fails but a value is still returned.
int frameShownAt (const juce::Image& picture, int x, int y)
{
    const auto colour = picture.getPixelAt (x, y);
    EXPECT_EQ (colour.getBlue(), 200) << "no filmstrip pixel at " << x << ", " << y;
    return colour.getRed() / 5;
}

// A loader that knows a fixed set of pictures and records every name it is asked for.
struct Pictures
{
    std::map<juce::String, juce::Image> byName;
    juce::StringArray asked;

    // The lambda captures this, so the Pictures object must outlive every load that uses the
    // loader; unknown names yield a null image.
    FilmstripPanel::ImageLoader loader()
    {
        return [this] (const juce::String& name)
        {
            // Recorded before the lookup, so names the map lacks are still listed as asked.
            asked.add (name);
            const auto found = byName.find (name);
            return found != byName.end() ? found->second : juce::Image();
        };
    }
};

// Wires a slider the way the panel expects: the control keeps a pointer to it, the panel's
// invisible look-and-feel hides it so only the filmstrip shows, the panel listens to it for
// repaints, and resized gives it bounds from the control's hit rectangle at the current scale.
void bind (FilmstripPanel& panel, FilmstripPanel::ControlInfo& control, juce::Slider& slider)
{
    control.slider = &slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // With the range 0 to 1 the slider's value is the proportion that selects a frame.
    slider.setRange (0.0, 1.0);
    slider.setLookAndFeel (&panel.invisibleLnF);
    slider.addListener (&panel);
    panel.addAndMakeVisible (slider);
    panel.resized();
}

// Same wiring for a button, whose toggle state selects the first or the last frame.
void bind (FilmstripPanel& panel, FilmstripPanel::ControlInfo& control, juce::Button& button)
{
    control.button = &button;
    button.setLookAndFeel (&panel.invisibleLnF);
    button.addListener (&panel);
    panel.addAndMakeVisible (button);
    panel.resized();
}

// One design pixel per panel pixel: a 48-frame strip of 2 x 2 frames drawn at the origin.
struct OneKnob
{
    // The 4 x 2 panel matches the design width, so the scale is 1 and pixel (0, 0) lies inside the
    // knob's 2 x 2 frame.
    OneKnob()
    {
        pictures.byName["knob.png"] = indexStrip (48, 2, 2);
        panel.loadManifest (R"({"width_px": 4, "height_px": 2, "controls": [
            {"id": "k", "strip": "knob.png", "frames": 48, "frame_width": 2, "frame_height": 2,
             "dest_x": 0, "dest_y": 0}]})",
                            pictures.loader());
        panel.setSize (4, 2);
    }

    // Renders the whole panel and reads the frame shown at its origin.
    int shownFrame() { return frameShownAt (orvtest::render (panel), 0, 0); }

    // Declared before the panel so they are destroyed after it, since its controls hold pointers
    // to the slider and the button.
    Pictures pictures;
    juce::Slider slider;
    juce::ToggleButton button;
    FilmstripPanel panel;
};
} // namespace

// The panel against the embedded manifest's own values (stated once, in the manifest tests).
TEST (FilmstripPanel, ReadsTheEmbeddedManifest)
{
    Pictures pictures;
    FilmstripPanel panel;
    panel.loadManifest (embeddedManifest(), pictures.loader());
    const auto root = juce::JSON::parse (embeddedManifest());

    EXPECT_EQ (panel.designWidth, (int) root["width_px"]);
    EXPECT_EQ (panel.designHeight, (int) root["height_px"]);
    // The first picture requested is the background, before any strip.
    EXPECT_EQ (pictures.asked[0], root["background"].toString());

    const auto& controls = *root["controls"].getArray();
    // ASSERT rather than EXPECT, so the loop below never indexes past either list.
    ASSERT_EQ (panel.controls.size(), (size_t) controls.size());
    for (size_t i = 0; i < panel.controls.size(); ++i)
    {
        const auto& c = controls.getReference ((int) i);
        const auto& control = *panel.controls[i];
        SCOPED_TRACE (c["id"].toString());
        EXPECT_EQ (control.id, c["id"].toString());
        EXPECT_EQ (control.type, c["type"].toString());
        EXPECT_EQ (control.frames, (int) c["frames"]);
        // dest takes its size from frame_width and frame_height; the hit rectangle takes it from
        // the hit_* values.
        EXPECT_EQ (control.dest, Rect (c["dest_x"], c["dest_y"], c["frame_width"], c["frame_height"]));
        EXPECT_EQ (control.hit, Rect (c["hit_x"], c["hit_y"], c["hit_w"], c["hit_h"]));
        // Only membership is checked, not the order in which strips were requested.
        EXPECT_TRUE (pictures.asked.contains (c["strip"].toString()));
    }
}

TEST (FilmstripPanel, ManifestEntriesTakeTheirDefaults)
{
    Pictures pictures;
    pictures.byName["bg.png"] = orvtest::solidImage (2, 2, kBackground);
    FilmstripPanel panel;
    // 100.7 is truncated to 100 and the string "50" reads as 50; the non-object entries 17 and
    // "text" are skipped, while the empty object still becomes a control with defaults.
    panel.loadManifest (R"({"width_px": 100.7, "height_px": "50", "background": "bg.png", "controls": [
        {"id": "a", "frames": 0, "frame_width": 10, "frame_height": 12, "dest_x": 5, "dest_y": 6,
         "hit_x": 1, "hit_y": 2, "hit_h": 3},
        {"id": "b", "frames": -3, "frame_width": 10, "frame_height": 10, "hit_w": null},
        17,
        {"id": "c", "frames": 48.9, "frame_width": 8, "frame_height": 8, "hit_w": 4},
        "text",
        {}]})",
                        pictures.loader());

    EXPECT_EQ (panel.designWidth, 100);
    EXPECT_EQ (panel.designHeight, 50);
    EXPECT_TRUE (panel.background.isValid());
    // Six entries give four controls because the two non-objects are dropped.
    ASSERT_EQ (panel.controls.size(), 4u);

    // Frames of 0 and -3 become 1 and 48.9 becomes 48; every dest position defaults to 0.
    const struct
    {
        const char* id;
        int frames;
        Rect dest, hit;
    } expected[] = {
        {"a", 1, {5, 6, 10, 12}, {5, 6, 10, 12}}, // no "hit_w": the drawn rectangle
        {"b", 1, {0, 0, 10, 10}, {0, 0, 10, 10}}, // "hit_w": null counts as absent
        {"c", 48, {0, 0, 8, 8}, {0, 0, 4, 0}},    // with "hit_w", missing values are 0
        {"", 1, {}, {}},
    };

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        const auto& control = *panel.controls[i];
        EXPECT_EQ (control.id, expected[i].id);
        EXPECT_EQ (control.frames, expected[i].frames);
        EXPECT_EQ (control.dest, expected[i].dest);
        EXPECT_EQ (control.hit, expected[i].hit);
        // No strip was registered, only the background, and nothing is bound yet.
        EXPECT_FALSE (control.strip.isValid());
        EXPECT_EQ (control.slider, nullptr);
        EXPECT_EQ (control.button, nullptr);
    }
}

TEST (FilmstripPanel, TextThatIsNoObjectOrAMissingLoaderChangesNothing)
{
    Pictures pictures;
    const auto valid = juce::String (R"({"width_px": 10, "controls": [{"id": "a"}]})");

    // An empty string, a top-level array, non-JSON text and a bare number: none of them is a JSON
    // object.
    for (auto text : {"", "[{\"width_px\": 10}]", "not json", "42"})
    {
        FilmstripPanel panel;
        panel.loadManifest (text, pictures.loader());
        EXPECT_EQ (panel.designWidth, 0) << text;
        EXPECT_TRUE (panel.controls.empty()) << text;
    }

    FilmstripPanel panel;
    // With an empty loader even this valid text leaves the panel unchanged.
    panel.loadManifest (valid, {});
    EXPECT_EQ (panel.designWidth, 0);
    EXPECT_TRUE (panel.controls.empty());
    // The loader was only passed for the four invalid texts above, which asked it for nothing.
    EXPECT_TRUE (pictures.asked.isEmpty());
}

TEST (FilmstripPanel, DrawsTheFrameTheSliderProportionSelects)
{
    OneKnob knob;
    bind (knob.panel, *knob.panel.controls[0], knob.slider);

    // 47 x p rounded, halves to even: 23.5 shows 24; 10.49 and 10.51 fall either side of 10.5.
    const struct
    {
        double proportion;
        // 0.999 gives 46.95 and shows 47; 0.01 gives 0.47 and shows 0.
        int frame;
    } cases[] = {{0.0, 0}, {1.0, 47}, {0.5, 24}, {10.49 / 47.0, 10}, {10.51 / 47.0, 11}, {0.999, 47}, {0.01, 0}};

    for (const auto& c : cases)
    {
        // No notification is sent, yet the right frame is drawn, so the frame comes from the
        // slider's value at paint time.
        knob.slider.setValue (c.proportion, juce::dontSendNotification);
        EXPECT_EQ (knob.shownFrame(), c.frame) << "p = " << c.proportion;
    }
}

TEST (FilmstripPanel, ButtonShowsTheLastFrameWhileOnAndAnUnboundControlTheFirst)
{
    OneKnob knob;
    // Unbound, with neither slider nor button, so frame 0 is shown.
    EXPECT_EQ (knob.shownFrame(), 0);

    bind (knob.panel, *knob.panel.controls[0], knob.button);
    // On selects frame frames - 1, here 47.
    knob.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (knob.shownFrame(), 47);
    knob.button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (knob.shownFrame(), 0);
}

TEST (FilmstripPanel, ScalesTheEmbeddedLayoutToTheWindow)
{
    Pictures pictures;
    // A 24 x 10 background far smaller than the panel is stretched to fill it, so its colour shows
    // wherever no frame is drawn.
    pictures.byName["orvanth_v3_bg.png"] = orvtest::solidImage (24, 10, kBackground);
    pictures.byName["attack_strip.png"] = orvtest::solidImage (210, 210, juce::Colours::white); // frame 0 only

    std::array<juce::Slider, 8> sliders; // bound widgets outlive the panel
    FilmstripPanel panel;
    panel.loadManifest (embeddedManifest(), pictures.loader());
    panel.setSize (1056, 440);
    // The scale is panel width over design width, as in the test where a 100-wide design in a
    // 200-wide panel gives 2.
    EXPECT_FLOAT_EQ (panel.getScale(), 0.44f);

    // Binds the first eight controls in manifest order.
    for (size_t i = 0; i < sliders.size(); ++i)
        bind (panel, *panel.controls[i], sliders[i]);

    // Each value rounded on its own: 275 x 0.44 = 121, 170 x 0.44 = 74.8.
    EXPECT_EQ (sliders[0].getBounds(), Rect (121, 130, 75, 75));
    EXPECT_EQ (sliders[1].getBounds(), Rect (282, 123, 88, 88));  // form
    EXPECT_EQ (sliders[4].getBounds(), Rect (708, 286, 44, 44));  // space
    EXPECT_EQ (sliders[7].getBounds(), Rect (409, 97, 238, 238)); // orvanth

    // The attack frame (255, 275, 210 x 210) lands on (112, 121, 92 x 92); the background fills the rest.
    const auto picture = orvtest::render (panel);
    const auto isFrame = [&] (int x, int y) { return picture.getPixelAt (x, y) == juce::Colours::white; };
    const auto isBackground = [&] (int x, int y) { return picture.getPixelAt (x, y) == kBackground; };

    // Corners of the 92 x 92 frame are 112 + 92 - 1 = 203 and 121 + 92 - 1 = 212; each of the four
    // background checks after them lies one pixel outside one edge.
    EXPECT_TRUE (isFrame (112, 121));
    EXPECT_TRUE (isFrame (203, 212));
    EXPECT_TRUE (isBackground (111, 150));
    EXPECT_TRUE (isBackground (150, 120));
    EXPECT_TRUE (isBackground (204, 150));
    EXPECT_TRUE (isBackground (150, 213));
    EXPECT_TRUE (isBackground (1, 1));
    EXPECT_TRUE (isBackground (1053, 437)); // the outermost pixels are resampled against the edge
}

TEST (FilmstripPanel, DesignWidthZeroScalesByOne)
{
    Pictures pictures;
    pictures.byName["k.png"] = indexStrip (2, 10, 10);
    juce::Slider slider; // bound widgets outlive the panel
    FilmstripPanel panel;
    // Without width_px the design width is 0, and the test expects scale 1 even though height_px
    // is given and the panel is 500 wide.
    panel.loadManifest (R"({"height_px": 100, "controls": [{"id": "k", "strip": "k.png", "frames": 2,
        "frame_width": 10, "frame_height": 10, "dest_x": 30, "dest_y": 40,
        "hit_x": 32, "hit_y": 41, "hit_w": 6, "hit_h": 7}]})",
                        pictures.loader());
    panel.setSize (500, 300);
    EXPECT_FLOAT_EQ (panel.getScale(), 1.0f);

    bind (panel, *panel.controls[0], slider);
    // Widget bounds come from the hit rectangle, not from dest.
    EXPECT_EQ (slider.getBounds(), Rect (32, 41, 6, 7));

    const auto picture = orvtest::render (panel);
    // Frame 0 spans 30 to 39 across and 40 to 49 down; there is no background, so one pixel
    // outside the frame stays transparent.
    EXPECT_EQ (frameShownAt (picture, 30, 40), 0);
    EXPECT_EQ (frameShownAt (picture, 39, 49), 0);
    EXPECT_TRUE (picture.getPixelAt (40, 49).isTransparent());
    EXPECT_TRUE (picture.getPixelAt (29, 40).isTransparent());
}

TEST (FilmstripPanel, AControlWithoutStripIsPlacedButNotDrawn)
{
    Pictures pictures;
    pictures.byName["k.png"] = indexStrip (2, 10, 10);
    juce::Slider lost, shown; // bound widgets outlive the panel
    FilmstripPanel panel;
    // lost asks for a picture the loader lacks, so its strip stays invalid.
    panel.loadManifest (R"({"width_px": 100, "controls": [
        {"id": "lost", "strip": "missing.png", "frames": 2, "frame_width": 10, "frame_height": 10, "dest_x": 0},
        {"id": "k", "strip": "k.png", "frames": 2, "frame_width": 10, "frame_height": 10, "dest_x": 20}]})",
                        pictures.loader());
    panel.setSize (200, 40); // scale 2
    bind (panel, *panel.controls[0], lost);
    bind (panel, *panel.controls[1], shown);
    panel.setVisible (true);

    // Both widgets are placed at dest times 2, although only one of them is drawn; dest_y defaults
    // to 0.
    EXPECT_EQ (lost.getBounds(), Rect (0, 0, 20, 20));
    EXPECT_EQ (shown.getBounds(), Rect (40, 0, 20, 20));

    const auto picture = orvtest::render (panel);
    // Transparent, because this manifest has no background and the strip-less control draws
    // nothing.
    EXPECT_TRUE (picture.getPixelAt (10, 10).isTransparent());
    EXPECT_EQ (frameShownAt (picture, 50, 10), 0);

    // Its slider still repaints its rectangle. (Hidden, so only the panel's own requests are seen.)
    lost.setVisible (false);
    auto& repaints = orvtest::recordRepaints (panel);
    lost.setValue (1.0, juce::sendNotificationSync);
    // Exactly one request, covering the lost control's scaled rectangle.
    EXPECT_EQ (repaints.areas, (std::vector<Rect>{{0, 0, 20, 20}}));
}

TEST (FilmstripPanel, ASliderRepaintsEveryControlBoundToItAndNothingElse)
{
    Pictures pictures;
    juce::Slider shared, other; // bound widgets outlive the panel
    juce::TextButton button;
    FilmstripPanel panel;
    // No strips here: the controls serve only as repaint rectangles, which at scale 0.5 are a (0,
    // 0, 50, 50), b (150, 100, 25, 25) and c (300, 50, 10, 10).
    panel.loadManifest (R"({"width_px": 1000, "controls": [
        {"id": "a", "frame_width": 100, "frame_height": 100, "dest_x": 0, "dest_y": 0},
        {"id": "b", "frame_width": 50, "frame_height": 50, "dest_x": 300, "dest_y": 200},
        {"id": "c", "frame_width": 20, "frame_height": 20, "dest_x": 600, "dest_y": 100}]})",
                        pictures.loader());
    panel.setSize (500, 300); // scale 0.5
    panel.setVisible (true);

    bind (panel, *panel.controls[0], shared);
    bind (panel, *panel.controls[2], other);
    panel.controls[1]->slider = &shared; // the same slider drives a second control

    // Hidden widgets, so that only the panel's own repaint requests are seen.
    shared.setVisible (false);
    other.setVisible (false);

    auto& repaints = orvtest::recordRepaints (panel);
    shared.setValue (0.5, juce::sendNotificationSync);
    // One request for each control bound to the slider, in control order.
    EXPECT_EQ (repaints.areas, (std::vector<Rect>{{0, 0, 50, 50}, {150, 100, 25, 25}}));

    repaints.areas.clear();
    other.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (repaints.areas, (std::vector<Rect>{{300, 50, 10, 10}}));

    // A button's state change repaints its control too.
    bind (panel, *panel.controls[1], button);
    button.setVisible (false);
    repaints.areas.clear();
    button.setToggleState (true, juce::sendNotificationSync);
    // The number of requests is not fixed here; each one must be b's rectangle.
    EXPECT_FALSE (repaints.areas.empty());
    for (const auto& area : repaints.areas)
        EXPECT_EQ (area, Rect (150, 100, 25, 25));
}

TEST (FilmstripPanel, ControlStateReportsTheLastMatchingControl)
{
    Pictures pictures;
    pictures.byName["one.png"] = indexStrip (3, 4, 4);
    pictures.byName["two.png"] = indexStrip (9, 6, 5);
    juce::Slider first, last; // bound widgets outlive the panel
    FilmstripPanel panel;
    // Two controls share the id k; the third, with its own strip two.png, is the last match.
    panel.loadManifest (R"({"width_px": 100, "controls": [
        {"id": "k", "strip": "one.png", "frames": 3, "frame_width": 4, "frame_height": 4, "dest_x": 1},
        {"id": "other", "strip": "one.png", "frames": 3, "frame_width": 4, "frame_height": 4},
        {"id": "k", "strip": "two.png", "frames": 9, "frame_width": 6, "frame_height": 5, "dest_x": 7, "dest_y": 8}]})",
                        pictures.loader());
    panel.setSize (100, 100);

    auto state = panel.getControlState ("k");
    // The pointer refers to the control's own strip, so it is valid only while the panel and its
    // controls exist.
    EXPECT_EQ (state.strip, &panel.controls[2]->strip);
    EXPECT_EQ (state.frames, 9);
    EXPECT_EQ (state.frameWidth, 6);
    EXPECT_EQ (state.frameHeight, 5);
    // dest is unscaled, because the 100-wide panel matches its design width.
    EXPECT_EQ (state.dest, Rect (7, 8, 6, 5));
    EXPECT_EQ (state.framePosition, 0.0f); // no slider yet

    // The frame position comes from the last matching control that has a slider.
    bind (panel, *panel.controls[0], first);
    // first has 3 frames, so 0.75 x (3 - 1) = 1.5; framePosition is not rounded.
    first.setValue (0.75);
    EXPECT_FLOAT_EQ (panel.getControlState ("k").framePosition, 1.5f);

    bind (panel, *panel.controls[2], last);
    // last has 9 frames, so 0.25 x 8 = 2.0; as the last match that has a slider, it takes
    // precedence over first.
    last.setValue (0.25);
    EXPECT_FLOAT_EQ (panel.getControlState ("k").framePosition, 2.0f);

    const auto none = panel.getControlState ("nothing");
    EXPECT_EQ (none.strip, nullptr);
    // With no match, frames reads 1, not 0.
    EXPECT_EQ (none.frames, 1);
    EXPECT_EQ (none.frameWidth, 0);
    EXPECT_TRUE (none.dest.isEmpty());
    EXPECT_EQ (none.framePosition, 0.0f);
}

TEST (FilmstripPanel, InvisibleLookAndFeelDrawsNothingButKeepsTheMouse)
{
    FilmstripPanel panel;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    juce::TextButton text ("text");
    juce::ToggleButton toggle ("toggle");
    // Switched on so that the ticked state is checked to draw nothing as well.
    toggle.setToggleState (true, juce::dontSendNotification);

    for (juce::Component* widget : std::initializer_list<juce::Component*>{&slider, &text, &toggle})
    {
        // Set for each widget in turn and reset at the end of each pass.
        widget->setLookAndFeel (&panel.invisibleLnF);
        widget->setBounds (0, 0, 60, 40);
        widget->setVisible (true);

        const auto picture = orvtest::render (*widget);
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                ASSERT_TRUE (picture.getPixelAt (x, y).isTransparent());

        // Drawing nothing must not make the widget ignore the mouse: the hit test at its centre
        // still succeeds.
        EXPECT_TRUE (widget->hitTest (30, 20));
        widget->setLookAndFeel (nullptr);
    }
}

TEST (FilmstripPanel, ItsWidgetsStaySafeAfterItIsDestroyed)
{
    juce::Slider slider;
    juce::ToggleButton button;

    {
        Pictures pictures;
        pictures.byName["k.png"] = indexStrip (2, 10, 10);
        FilmstripPanel panel;
        panel.loadManifest (R"({"width_px": 100, "controls": [
            {"id": "s", "strip": "k.png", "frames": 2, "frame_width": 10, "frame_height": 10},
            {"id": "b", "strip": "k.png", "frames": 2, "frame_width": 10, "frame_height": 10}]})",
                            pictures.loader());
        panel.setSize (100, 100);
        bind (panel, *panel.controls[0], slider);
        bind (panel, *panel.controls[1], button);
        // While the panel exists, binding has given the slider the panel's look-and-feel.
        EXPECT_EQ (&slider.getLookAndFeel(), &panel.invisibleLnF);
    }

    // No listener and no look-and-feel of the panel is left behind: using the widgets now must
    // not reach the destroyed panel (the sanitizer builds would catch it).
    auto& defaultLnF = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (&slider.getLookAndFeel(), &defaultLnF);
    EXPECT_EQ (&button.getLookAndFeel(), &defaultLnF);
    // The panel also removed the slider from its children when it was destroyed.
    EXPECT_EQ (slider.getParentComponent(), nullptr);

    // These notifications and the render below must not reach the destroyed panel.
    slider.setValue (0.9, juce::sendNotificationSync);
    button.setToggleState (true, juce::sendNotificationSync);
    slider.setBounds (0, 0, 40, 40);
    EXPECT_FALSE (orvtest::render (slider).isNull());
}
