#pragma once

#include "PluginProcessor.h"
#include "ui/FilmstripPanel.h"
#include "ui/LegacyBadge.h"
#include "ui/PresetOverlay.h"
#include "ui/PresetDisplay.h"
#include "ui/ResonatorGlow.h"
#include "ui/SettingsCard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <map>
#include <memory>

// The instrument's window: the filmstrip panel built from the UI manifest, eight invisible knob
// sliders bound to their parameters, image chips for the stops, the settings card, the
// resonance mode and the room, the preset display, the legacy badge and a link over the logo.
// It polls the processor on a timer and writes back only through parameters and the program
// interface. Message thread only.
class OrvanthAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int kNumKnobs = 8;
    static constexpr int kNumModes = 3;
    static constexpr int kNumRooms = 4;
    static constexpr int kWidth = 1056;
    static constexpr int kHeight = 440;
    static constexpr int kTimerMs = 33;

    // A picture for each toggle state over a pad of the background, with a faint overlay on the
    // exact pad while hovered or pressed. Transparent elsewhere.
    class Chip : public juce::Button
    {
    public:
        Chip();
        ~Chip() override;

        void paintButton (juce::Graphics&, bool shouldDrawAsHighlighted, bool shouldDrawAsDown) override;
        // Only points inside hitArea belong to the chip, so grown areas of neighbours never overlap.
        bool hitTest (int x, int y) override;

        juce::Image offImage, onImage;
        juce::Rectangle<float> imageRect; // chip-relative: the pad grown by 12 design pixels
        juce::Rectangle<float> padRect;   // chip-relative: the exact pad
        juce::Rectangle<float> hitArea;   // chip-relative: the whole chip, cut halfway to any neighbour's pad

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Chip)
    };

    explicit OrvanthAudioProcessorEditor (OrvanthAudioProcessor&);
    ~OrvanthAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // The left and right arrows step through the programs, wrapping around.
    bool keyPressed (const juce::KeyPress&) override;
    // Any press takes the keyboard focus; one outside the open settings card closes it.
    void mouseDown (const juce::MouseEvent&) override;

    // One timer step at a clock of `nowSeconds`: the timer passes the high-resolution clock.
    void tick (double nowSeconds);

    // Lights exactly the chips of the current synmode and room choices.
    void refreshChoiceChips();

    // Read-only views for the window's owner and the tests.
    static const std::array<const char*, kNumKnobs>& knobIds();
    juce::Slider& getKnobSlider (int index) { return knobSliders[(size_t) index]; }
    Chip& getStop16Chip() { return stop16Chip; }
    Chip& getStop4Chip() { return stop4Chip; }
    Chip& getSetupChip() { return setupChip; }
    Chip& getModeChip (int index) { return modeChips[(size_t) index]; }
    Chip& getRoomChip (int index) { return roomChips[(size_t) index]; }
    orvanth::ui::SettingsCard& getSettingsCard() { return settingsCard; }
    orvanth::ui::PresetDisplay& getPresetDisplay() { return presetDisplay; }
    orvanth::ui::LegacyBadge& getLegacyBadge() { return legacyBadge; }
    orvanth::ui::ResonatorGlow& getGlow() { return glow; }
    juce::HyperlinkButton& getLogoLink() { return logoLink; }
    dialworks::FilmstripPanel& getPanel() { return panel; }
    float getOverlayAlpha() const noexcept { return overlayAlpha; }
    const juce::String& getOverlayName() const noexcept { return overlayName; }

private:
    void timerCallback() override;
    void drawPresetOverlay (juce::Graphics&, float alpha) const;
    void refreshSettingsCard();
    void refreshLegacyBadge();
    void stepGlow (double now);
    float rawParameter (const char* id) const;

    static void loadChipImages (Chip&, const char* name);
    void setChoice (const char* parameterId, int index);
    void toggleSettingsCard();
    void selectModeChip (int index) { setChoice ("synmode", index); }
    void selectRoomChip (int index) { setChoice ("room", index); }
    void placeChip (Chip&, const juce::String& name);
    void clipChipHitAreas();
    void readGeometry (const juce::var& root);
    void bindKnobs();

    OrvanthAudioProcessor& processorRef;
    std::array<juce::Slider, kNumKnobs> knobSliders;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, kNumKnobs> knobAttachments;
    Chip stop16Chip, stop4Chip, setupChip;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> stop16Attachment, stop4Attachment;
    orvanth::ui::SettingsCard settingsCard;
    orvanth::ui::PresetDisplay presetDisplay;
    orvanth::ui::LegacyBadge legacyBadge;
    int glowTickCounter = 0;
    std::array<Chip, kNumModes> modeChips;
    std::array<Chip, kNumRooms> roomChips;
    std::map<juce::String, juce::Rectangle<float>> padRects; // design pixels
    int designWidth = 0, designHeight = 0;
    orvanth::ui::ResonatorGlow glow;
    double lastGlowTickSeconds = 0.0;
    juce::HyperlinkButton logoLink;
    float logoMm[4] = {200.0f, 6.0f, 37.0f, 10.0f}; // x, y, width, height on the panel
    float panelMm[2] = {240.0f, 100.0f};
    int lastProgramCounter = -1;
    double overlayUntilSeconds = 0.0;
    juce::String overlayName;
    float overlayAlpha = 0.0f;
    juce::Font overlayNameFont = orvanth::ui::overlay::nameFont(); // resolving the face lists fonts
    // Last, so it is destroyed first: it unbinds the sliders while they still exist.
    dialworks::FilmstripPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanthAudioProcessorEditor)
};
