#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvanth::ui
{
// The current program's name between a left and a right arrow. An arrow steps to the previous
// or next program with wrap-around; the name opens a list of all programs. Works only through
// the processor's program interface, and tells the host when it changes the program.
// Message thread only.
class PresetDisplay : public juce::Component
{
public:
    enum Zone
    {
        noZone = -1,
        leftArrow = 0,
        nameZone = 1,
        rightArrow = 2
    };

    explicit PresetDisplay (juce::AudioProcessor& processor);
    ~PresetDisplay() override;

    // Loads a program and tells the host that the program changed.
    void load (int index);
    // Takes the current program's name, repainting only when it changed.
    void refreshName();

    const juce::String& getShownName() const noexcept { return name; }
    int getHoverZone() const noexcept { return hoverZone; }
    // The mouse zone of an x position; the arrows' zones are wider than their drawn boxes.
    int zoneAt (int x) const noexcept;
    // One item per program, id = index + 1, the current one ticked.
    juce::PopupMenu createProgramMenu();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int arrowZoneWidth() const noexcept;

    juce::AudioProcessor& processor;
    juce::String name;
    int hoverZone = noZone;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDisplay)
};
} // namespace orvanth::ui
