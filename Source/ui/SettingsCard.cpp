/*
 * Draws the setup card and turns clicks into parameter changes. The layout is fixed: a 28-pixel
 * heading, then one 46-pixel row per entry, with text from x = 16 and a pill centred in a 54-pixel
 * slot before a 12-pixel right margin. rowAt and pillBounds share this geometry with paint. Mouse
 * moves only track the hovered row for repainting. A press anywhere in a row steps a choice
 * parameter or flips a toggle, and the following paint reads the new value from the state.
 */
#include "SettingsCard.h"

#include "Palette.h"
#include "Parameters.h"

namespace orvanth::ui
{
namespace
{
// Card geometry in card pixels.
constexpr int kHeadingHeight = 28; // rows start below the heading
constexpr int kRowPitch = 46;
constexpr int kTextLeft = 16;    // first hovered / clickable column, and where the text starts
constexpr int kRightMargin = 12; // the last columns before the card's edge take no clicks
constexpr float kPillWidth = 48.0f, kPillHeight = 20.0f, kPillTopInRow = 13.0f;
constexpr int kPillSlot = 54; // the pill is centred in a slot this wide at the right
constexpr int kTextGap = 8;   // between the text column and the pill slot
constexpr float kTitleHeight = 25.3f, kSubtitleHeight = 20.7f;
constexpr float kCardCorner = 6.0f, kPillCorner = 3.0f;

const juce::Colour kCardFill{0xf20a0a0b};
const juce::Colour kPillOff{0xff1c1b1d};
constexpr juce::uint8 kOutlineAlpha = 0x8c;
constexpr juce::uint8 kTitleAlpha = 230; // a title brightens to full while hovered

// Row 1, for example, covers y from 74 up to 120.
int rowTop (int row) { return kHeadingHeight + kRowPitch * row; }
// Between the left text edge and the right margin: the text column, a gap and the pill slot.
int usableWidth (int cardWidth) { return cardWidth - kTextLeft - kRightMargin; }
} // namespace

SettingsCard::SettingsCard (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
    rows = {
        {"REVERB", "The room behind the strings", ids::reverbmute, true, false},
        {"ECO", "Lower CPU: lighter oversampling", ids::eco, false, false},
        {"BEND RANGE", "Pitch wheel up / down, in semitones", ids::bendrange, false, true},
        {"1.0 SOUND", "Only for projects made with Orvanth 1.0", ids::legacy, false, false},
    };
}

SettingsCard::~SettingsCard() = default;

float SettingsCard::rawValue (const juce::String& id) const
{
    const auto* value = apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

int SettingsCard::rowAt (juce::Point<int> position) const noexcept
{
    // Points left of the text or inside the right margin hit no row, whatever their height.
    if (rows.empty() || position.x < kTextLeft || position.x >= getWidth() - kRightMargin)
        return -1;

    // Rows are half-open, so a boundary point belongs to the lower row; points below the last row
    // return -1.
    for (int i = 0; i < (int) rows.size(); ++i)
        if (position.y >= rowTop (i) && position.y < rowTop (i + 1))
            return i;

    return -1;
}

juce::Rectangle<float> SettingsCard::pillBounds (int row) const noexcept
{
    const auto usable = usableWidth (getWidth());
    const auto slot = juce::jmin (usable, kPillSlot);
    // The slot ends where the usable width ends, and the pill is centred in it. Example: width 300
    // gives usable 272, slot 54 and x = 16 + 218 + 3 = 237, so the pill ends at 285, inside the
    // margin at 288.
    const auto x = (float) (kTextLeft + usable - slot) + ((float) slot - kPillWidth) * 0.5f;
    return {x, (float) rowTop (row) + kPillTopInRow, kPillWidth, kPillHeight};
}

void SettingsCard::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the hovered row changes, not on every move.
    if (const auto row = rowAt (e.getPosition()); row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
}

void SettingsCard::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow != -1)
    {
        hoverRow = -1;
        repaint();
    }
}

void SettingsCard::mouseDown (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.getPosition());

    if (row < 0)
        return;

    const auto& r = rows[(size_t) row];

    // Shift steps a choice backwards; toggles ignore modifiers.
    if (r.choice)
        stepChoice (r, e.mods.isShiftDown());
    else
        flipToggle (r);

    repaint();
}

void SettingsCard::stepChoice (const Row& row, bool backwards)
{
    auto* param = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (row.paramId));

    if (param == nullptr)
        return;

    const auto n = param->choices.size();
    const auto current = param->getIndex();

    param->beginChangeGesture();

    // Adding n - 1 instead of subtracting 1 keeps the sum non-negative before the modulo: with
    // three choices, stepping back from 0 gives 2. With a single choice nothing is written, though
    // the gesture still begins and ends.
    if (const auto next = (current + (backwards ? n - 1 : 1)) % n; next != param->getIndex())
        param->setValueNotifyingHost (param->convertTo0to1 ((float) next));

    param->endChangeGesture();
}

void SettingsCard::flipToggle (const Row& row)
{
    auto* param = apvts.getParameter (row.paramId);

    if (param == nullptr)
        return;

    // The stored value flips whatever the row shows: invert only changes the pill.
    param->beginChangeGesture();
    // Reads the plain value and writes the opposite end of the normalised range.
    param->setValueNotifyingHost (rawValue (row.paramId) > 0.5f ? 0.0f : 1.0f);
    param->endChangeGesture();
}

void SettingsCard::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // A half-pixel inset centres the one-pixel outline on pixel centres, inside the component.
    const juce::Rectangle<float> card (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0));

    g.setColour (kCardFill);
    g.fillRoundedRectangle (card, kCardCorner);
    g.setColour (kGold.withAlpha (kOutlineAlpha));
    g.drawRoundedRectangle (card, kCardCorner, 1.0f);

    g.setColour (kGold);
    g.setFont (futura (11.0f, 0.22f));
    g.drawText ("SETUP",
                juce::Rectangle<float> (16.5f, 0.5f, (float) juce::jmax (w - 33, 0),
                                        (float) juce::jmin (h - 1, kHeadingHeight)),
                juce::Justification::centredLeft, true);

    const auto usable = usableWidth (w);
    const auto beforePill = usable - juce::jmin (usable, kPillSlot);
    // Example: width 300 leaves 218 before the pill and 210 for text.
    const auto textWidth = (float) (beforePill - juce::jmin (beforePill, kTextGap));

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        const auto top = (float) rowTop (i);
        const auto raw = rawValue (row.paramId);
        const auto pill = pillBounds (i);

        if (row.choice)
        {
            auto text = juce::String::fromUTF8 ("\xc2\xb1"); // plus-minus sign

            if (auto* param = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (row.paramId)))
                text += param->choices[juce::jlimit (0, param->choices.size() - 1, juce::roundToInt (raw))];

            g.setColour (kPillOff);
            g.fillRoundedRectangle (pill, kPillCorner);
            g.setColour (kCream);
            g.setFont (futura (11.0f, 0.05f));
            g.drawText (text, pill, juce::Justification::centred, true);
        }
        else
        {
            // On means the parameter is above 0.5, exclusive-or invert.
            const auto on = (raw > 0.5f) != row.invert;
            g.setColour (on ? kCream : kPillOff);
            g.fillRoundedRectangle (pill, kPillCorner);
            g.setColour (on ? kInk : kMute);
            g.setFont (futura (10.0f, 0.22f));
            g.drawText (on ? "ON" : "OFF", pill, juce::Justification::centred, true);
        }

        g.setColour (i == hoverRow ? kCream : kCream.withAlpha (kTitleAlpha));
        g.setFont (futura (13.0f, 0.22f));
        g.drawText (row.title, juce::Rectangle<float> ((float) kTextLeft, top, textWidth, kTitleHeight),
                    juce::Justification::bottomLeft, true);

        g.setColour (kMute);
        g.setFont (futura (11.0f, 0.04f));
        g.drawText (row.subtitle,
                    juce::Rectangle<float> ((float) kTextLeft, top + kTitleHeight, textWidth, kSubtitleHeight),
                    juce::Justification::topLeft, true);
    }
}
} // namespace orvanth::ui
