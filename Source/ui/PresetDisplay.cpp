/*
 * Shows the current program's name between two arrows and turns clicks into program changes
 * through the processor. zoneAt splits the width into three mouse zones. mouseMove and mouseExit
 * track the hovered zone so that paint can brighten it. mouseDown steps left or right with
 * wrap-around, or pops up the program list. Every change goes through load, which sets the
 * program, tells the host and refreshes the cached name that paint draws.
 */
#include "PresetDisplay.h"

#include "Palette.h"

namespace orvanth::ui
{
namespace
{
constexpr float kArrowZoneFactor = 1.6f; // mouse zone of each arrow, in display heights
constexpr float kArrowBoxFactor = 1.4f;  // drawn box of each arrow, in display heights
constexpr float kArrowFontFactor = 0.62f;
constexpr float kNameFontFactor = 0.42f;
constexpr float kKerning = 0.22f;
constexpr juce::uint8 kArrowAlpha = 153; // 0.6; full while hovered
constexpr juce::uint8 kNameAlpha = 224;  // 0.88; full while hovered
} // namespace

PresetDisplay::PresetDisplay (juce::AudioProcessor& p)
    : processor (p)
{
}

PresetDisplay::~PresetDisplay() = default;

void PresetDisplay::load (int index)
{
    // The host is told only after the program is set, and the name is read back last, so it shows
    // the program the processor actually holds.
    processor.setCurrentProgram (index);
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    refreshName();
}

void PresetDisplay::refreshName()
{
    if (auto shown = processor.getProgramName (processor.getCurrentProgram()); shown != name)
    {
        name = shown;
        repaint();
    }
}

int PresetDisplay::arrowZoneWidth() const noexcept { return (int) (kArrowZoneFactor * (float) getHeight()); }

int PresetDisplay::zoneAt (int x) const noexcept
{
    const auto aw = arrowZoneWidth();

    // Example: height 20 gives zones 32 wide. At width 200, x below 32 is the left arrow, x above
    // 168 is the right arrow, and the rest is the name. Left is tested first, so it wins on a
    // narrow display.
    if (x < aw)
        return leftArrow;

    return x > getWidth() - aw ? rightArrow : nameZone;
}

juce::PopupMenu PresetDisplay::createProgramMenu()
{
    juce::PopupMenu menu;
    const auto current = processor.getCurrentProgram();

    for (int i = 0; i < processor.getNumPrograms(); ++i)
        menu.addItem (i + 1, processor.getProgramName (i), true, i == current);

    return menu;
}

void PresetDisplay::mouseMove (const juce::MouseEvent& e)
{
    if (const auto zone = zoneAt (e.x); zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void PresetDisplay::mouseExit (const juce::MouseEvent&)
{
    if (hoverZone != noZone)
    {
        hoverZone = noZone;
        repaint();
    }
}

void PresetDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto n = processor.getNumPrograms();

    // With no programs, the modulo below would divide by zero, so clicks do nothing.
    if (n <= 0)
        return;

    const auto current = processor.getCurrentProgram();

    switch (zoneAt (e.x))
    {
        case leftArrow:
            // Adding n before the modulo keeps the result non-negative, so current 0 of 5 goes to
            // 4.
            load ((current + n - 1) % n);
            break;
        case rightArrow:
            load ((current + 1) % n);
            break;
        default:
            // The menu may outlive the display: its result then goes nowhere.
            createProgramMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                               [safe = juce::Component::SafePointer<PresetDisplay> (this)] (int result)
                                               {
                                                   if (safe != nullptr && result > 0)
                                                       safe->load (result - 1);
                                               });
            break;
    }
}

void PresetDisplay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Each arrow box is limited to the width still free. On a very narrow display the right box
    // shrinks to 0, and the name box never goes negative.
    const auto a1 = juce::jmin (w, kArrowBoxFactor * h);
    const auto a2 = juce::jmin (w - a1, kArrowBoxFactor * h);

    const auto left = juce::String::fromUTF8 ("\xe2\x80\xb9");
    const auto right = juce::String::fromUTF8 ("\xe2\x80\xba");
    g.setFont (futura (kArrowFontFactor * h, kKerning, left + right));

    g.setColour (hoverZone == leftArrow ? kGold : kGold.withAlpha (kArrowAlpha));
    g.drawText (left, juce::Rectangle<float> (0.0f, 0.0f, a1, h), juce::Justification::centred, true);

    g.setColour (hoverZone == rightArrow ? kGold : kGold.withAlpha (kArrowAlpha));
    g.drawText (right, juce::Rectangle<float> (w - a2, 0.0f, a2, h), juce::Justification::centred, true);

    g.setColour (hoverZone == nameZone ? kCream : kCream.withAlpha (kNameAlpha));
    g.setFont (futura (kNameFontFactor * h, kKerning));
    g.drawText (name.toUpperCase(), juce::Rectangle<float> (a1, 0.0f, w - a1 - a2, h), juce::Justification::centred,
                true);
}
} // namespace orvanth::ui
