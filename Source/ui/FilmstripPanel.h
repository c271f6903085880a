#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace dialworks
{
// The bitmap face of the instrument: a background picture stretched over the component and, on
// top, one frame of a vertical filmstrip per control. Each control is driven by a framework
// widget that the owner binds to it; the panel keeps that widget invisible (through
// invisibleLnF), places it on the control's hit area and repaints the control when it changes.
//
// Geometry is in design pixels of the manifest, scaled by one factor on both axes: the
// component's width over designWidth (1 while designWidth is 0 or less).
//
// Binding a slider: store it in the control's `slider`, give it invisibleLnF, add the panel as
// its listener, make it a child of the panel and call resized(). Bound widgets must outlive
// the panel: its destructor unbinds them. Message thread only.
class FilmstripPanel : public juce::Component, public juce::Slider::Listener, public juce::Button::Listener
{
public:
    using ImageLoader = std::function<juce::Image (const juce::String& fileName)>;

    struct ControlInfo
    {
        juce::String id;
        juce::String type;
        juce::Image strip; // frames stacked top to bottom; null when its file did not load
        int frames = 1;    // at least 1
        int frameWidth = 0, frameHeight = 0;
        juce::Rectangle<int> dest;      // where the frame is drawn, always frame-sized
        juce::Rectangle<int> hit;       // where the widget sits
        juce::Slider* slider = nullptr; // not owned
        juce::Button* button = nullptr; // not owned
    };

    // Draws nothing for buttons and rotary sliders, which still take the mouse.
    struct InvisibleLnF : public juce::LookAndFeel_V4
    {
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) override {}
        void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}
    };

    // A snapshot of one control, read by the glow and the editor's layout.
    struct ControlState
    {
        const juce::Image* strip = nullptr; // null when no control matched
        int frames = 1;
        int frameWidth = 0, frameHeight = 0;
        juce::Rectangle<int> dest;
        float framePosition = 0.0f; // (frames - 1) x the slider's proportion; 0 without a slider
    };

    FilmstripPanel() = default;
    ~FilmstripPanel() override;

    // Reads the design size, the background and the controls from the manifest text. Does
    // nothing unless the text parses to a JSON object and the loader is set. Neither repaints
    // nor lays out.
    void loadManifest (const juce::String& manifestText, const ImageLoader& loadImage);

    // The last control with this id wins; framePosition comes from the last one with a slider.
    ControlState getControlState (const juce::String& id) const;

    // Width over design width, or 1 while the design width is below 1.
    float getScale() const noexcept;
    // A design rectangle in component pixels, each value rounded on its own.
    juce::Rectangle<int> scaleRect (juce::Rectangle<int> designRect) const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;

    std::function<void (juce::Graphics&)> paintUnder; // after the background, before the controls
    std::function<void (juce::Graphics&)> paintOver;  // after the controls
    juce::Image background;
    int designWidth = 0, designHeight = 0;
    std::vector<std::unique_ptr<ControlInfo>> controls; // manifest order
    InvisibleLnF invisibleLnF;

private:
    int frameIndex (const ControlInfo&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripPanel)
};
} // namespace dialworks
