#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace orvanth::ui
{
// The pop-up card behind the setup chip: four settings without a knob, one row each, with a
// pill on the right showing the setting's state. A click on a row changes its parameter inside
// a begin / set / end gesture. Every paint reads the parameters anew; a row whose parameter
// does not exist reads as 0 and ignores clicks. Message thread only.
class SettingsCard : public juce::Component
{
public:
    struct Row
    {
        juce::String title;
        juce::String subtitle;
        juce::String paramId;
        bool invert = false; // shows ON while the parameter is off
        bool choice = false; // steps through the items of a choice parameter
    };

    explicit SettingsCard (juce::AudioProcessorValueTreeState& state);
    ~SettingsCard() override;

    const std::vector<Row>& getRows() const noexcept { return rows; }
    int getHoverRow() const noexcept { return hoverRow; }

    // The row under an integer point of the card, -1 for none.
    int rowAt (juce::Point<int> position) const noexcept;
    // The pill of row i, in card pixels.
    juce::Rectangle<float> pillBounds (int row) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The editor's change key for the rows' values; the card never reads it.
    int lastKey = -1;

private:
    float rawValue (const juce::String& id) const;
    void stepChoice (const Row&, bool backwards);
    void flipToggle (const Row&);

    juce::AudioProcessorValueTreeState& apvts;
    std::vector<Row> rows;
    int hoverRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsCard)
};
} // namespace orvanth::ui
