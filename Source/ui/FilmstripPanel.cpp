/*
 * Reads a JSON manifest into controls, each with a filmstrip image, a frame count and size, and
 * design-pixel destination and hit rectangles. paint draws the stretched background, the
 * paintUnder hook, one frame per control chosen from its bound slider or button, then paintOver.
 * resized puts bound widgets on their scaled hit areas, and the listener callbacks repaint just
 * the scaled destination of the matching control. All of these go through scaleRect, so they
 * agree.
 */
#include "FilmstripPanel.h"

#include <cmath>

namespace dialworks
{
namespace
{
// A key the object lacks reads as void, so any value written in the manifest counts as present,
// even 0.
bool isPresent (const juce::var& value) { return !value.isVoid() && !value.isUndefined(); }

std::unique_ptr<FilmstripPanel::ControlInfo> readControl (const juce::var& entry,
                                                          const FilmstripPanel::ImageLoader& loadImage)
{
    auto control = std::make_unique<FilmstripPanel::ControlInfo>();
    control->id = entry["id"].toString();
    control->type = entry["type"].toString();
    control->strip = loadImage (entry["strip"].toString());
    // A missing or non-positive count becomes 1, so the last frame index (frames - 1) used
    // elsewhere is never negative.
    control->frames = juce::jmax (1, (int) entry["frames"]);
    control->frameWidth = (int) entry["frame_width"];
    control->frameHeight = (int) entry["frame_height"];
    control->dest = {(int) entry["dest_x"], (int) entry["dest_y"], control->frameWidth, control->frameHeight};

    // Each of x, y and h may be missing on its own, but without a width there is no hit area.
    control->hit = isPresent (entry["hit_w"]) ? juce::Rectangle<int> ((int) entry["hit_x"], (int) entry["hit_y"],
                                                                      (int) entry["hit_w"], (int) entry["hit_h"])
                                              : control->dest;
    return control;
}
} // namespace

FilmstripPanel::~FilmstripPanel()
{
    // The widgets outlive the panel: leave them with no listener or look-and-feel pointing here.
    for (auto& control : controls)
    {
        if (control->slider != nullptr)
        {
            control->slider->removeListener (this);
            control->slider->setLookAndFeel (nullptr);
        }

        if (control->button != nullptr)
        {
            control->button->removeListener (this);
            control->button->setLookAndFeel (nullptr);
        }
    }
}

void FilmstripPanel::loadManifest (const juce::String& manifestText, const ImageLoader& loadImage)
{
    const auto root = juce::JSON::parse (manifestText);

    // juce::var treats an array as an object too; only a real JSON object is a manifest.
    if (root.getDynamicObject() == nullptr || !loadImage)
        return;

    // Missing sizes read as 0, which makes getScale fall back to 1.
    designWidth = (int) root["width_px"];
    designHeight = (int) root["height_px"];
    background = loadImage (root["background"].toString());
    // Old controls go before the new ones are added, so a reload replaces the whole list, and
    // every new entry starts with no slider or button bound.
    controls.clear();

    // Entries that are not JSON objects are skipped, so controls can hold fewer items than the
    // array.
    if (const auto* entries = root["controls"].getArray())
        for (const auto& entry : *entries)
            if (entry.getDynamicObject() != nullptr)
                controls.push_back (readControl (entry, loadImage));
}

FilmstripPanel::ControlState FilmstripPanel::getControlState (const juce::String& id) const
{
    ControlState state;

    for (const auto& control : controls)
    {
        if (control->id != id)
            continue;

        // Points into the stored ControlInfo, so the snapshot's strip stays valid only until the
        // next loadManifest or the panel's destruction.
        state.strip = &control->strip;
        state.frames = control->frames;
        state.frameWidth = control->frameWidth;
        state.frameHeight = control->frameHeight;
        state.dest = control->dest;

        // Example: frames 5 and a slider at proportion 0.6 give framePosition 2.4, left unrounded,
        // unlike frameIndex.
        if (auto* slider = control->slider)
            state.framePosition =
                (float) (control->frames - 1) * (float) slider->valueToProportionOfLength (slider->getValue());
    }

    return state;
}

float FilmstripPanel::getScale() const noexcept
{
    // Example: width 600 over designWidth 1200 gives 0.5. The same factor serves both axes, so
    // designHeight plays no part.
    return designWidth >= 1 ? (float) getWidth() / (float) designWidth : 1.0f;
}

juce::Rectangle<int> FilmstripPanel::scaleRect (juce::Rectangle<int> r) const noexcept
{
    const auto s = getScale();
    // lroundf rounds halves away from zero, so at scale 0.5 the rect (101, 50, 33, 20) becomes
    // (51, 25, 17, 10).
    const auto scaled = [s] (int v) { return (int) std::lroundf ((float) v * s); };
    return {scaled (r.getX()), scaled (r.getY()), scaled (r.getWidth()), scaled (r.getHeight())};
}

int FilmstripPanel::frameIndex (const ControlInfo& control) const
{
    const auto last = control.frames - 1;

    // A bound button takes precedence over a slider: off shows the first frame, on shows the last.
    if (control.button != nullptr)
        return control.button->getToggleState() ? last : 0;

    if (control.slider != nullptr)
    {
        const auto p = (float) control.slider->valueToProportionOfLength (control.slider->getValue());
        // Rounded to the nearest frame and clamped. With frames 5 and proportion 0.6, last 4 × 0.6
        // = 2.4 picks frame 2.
        return juce::jlimit (0, last, juce::roundToInt ((float) last * p));
    }

    return 0;
}

void FilmstripPanel::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    if (paintUnder)
        paintUnder (g);

    for (const auto& control : controls)
    {
        if (!control->strip.isValid())
            continue;

        const auto target = scaleRect (control->dest);
        // The source rectangle is the chosen frame's row in the vertical strip, so frame 2 of
        // 40-pixel-high frames starts at y 80.
        g.drawImage (control->strip, target.getX(), target.getY(), target.getWidth(), target.getHeight(), 0,
                     frameIndex (*control) * control->frameHeight, control->frameWidth, control->frameHeight);
    }

    if (paintOver)
        paintOver (g);
}

void FilmstripPanel::resized()
{
    for (const auto& control : controls)
    {
        juce::Component* widget = control->slider;

        if (widget == nullptr)
            widget = control->button;

        if (widget != nullptr)
            widget->setBounds (scaleRect (control->hit));
    }
}

void FilmstripPanel::sliderValueChanged (juce::Slider* slider)
{
    for (const auto& control : controls)
        if (control->slider == slider)
            repaint (scaleRect (control->dest));
}

void FilmstripPanel::buttonClicked (juce::Button* button)
{
    for (const auto& control : controls)
        if (control->button == button)
            repaint (scaleRect (control->dest));
}

void FilmstripPanel::buttonStateChanged (juce::Button* button) { buttonClicked (button); }
} // namespace dialworks
