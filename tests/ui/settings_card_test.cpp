/*
 * Tests the settings card's four rows by driving it directly, with no window. A CardRig binds a
 * SettingsCard to a fake processor's parameter state, sets values through the host path and sends
 * mouse events straight to the card's handlers. The geometry checks fix where the rows and pills
 * lie. Each click must produce exactly one begin, change and end gesture on its row's parameter,
 * plus one whole-card repaint. Listeners are attached only after starting values are set, so setup
 * changes never reach the recorded host log.
 */
#include "Parameters.h"
#include "UiTestSupport.h"
#include "ui/Palette.h"
#include "ui/SettingsCard.h"

#include <gtest/gtest.h>

using orvanth::ui::SettingsCard;
using orvtest::HostLog;

namespace
{
// Holds the processor by reference, so the FakeProcessor must outlive the rig; the card is built
// on the same parameter state the tests read back.
struct CardRig
{
    explicit CardRig (orvtest::FakeProcessor& p)
        : processor (p)
        , card (p.apvts)
    {
        // The expected rows and pill rectangles below assume exactly this 340 by 224 size.
        card.setSize (340, 224);
        card.setVisible (true);
    }

    // Plain value, set through the host like any other change, before the log starts.
    void set (const char* id, float plain)
    {
        auto* param = processor.apvts.getParameter (id);
        // The plain value is mapped to 0..1 first, so a choice can be set by its index, such as
        // 5.0 for the last bend range entry.
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }

    // Reads the stored plain value, in the same units as the cases' before and after fields.
    float raw (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }
    // Every host event recorded for a click must carry this index.
    int indexOf (const char* id) const { return processor.apvts.getParameter (id)->getParameterIndex(); }

    void click (int x, int y, bool shift = false)
    {
        // Calls mouseDown directly, so the card's handler runs without a peer; shift adds the
        // modifier that steps a choice backwards.
        card.mouseDown (orvtest::mouseAt (card, x, y, shift ? juce::ModifierKeys::shiftModifier : 0));
    }

    orvtest::FakeProcessor& processor;
    SettingsCard card;
};

juce::Colour pillFill (const juce::Image& picture, const SettingsCard& card, int row)
{
    const auto pill = card.pillBounds (row).toNearestInt();
    // Samples two pixels in from the pill's left edge on its centre line, where the fill shows and
    // the label does not.
    return picture.getPixelAt (pill.getX() + 2, pill.getCentreY());
}

// Brightness range of the pill's pixels: the text shows as pixels away from the fill.
std::pair<int, int> pillBrightnessRange (const juce::Image& picture, const SettingsCard& card, int row)
{
    // Shrinking by 3 on each side drops the rim; lo starts at 255 and hi at 0, so the first pixel
    // sets both.
    const auto pill = card.pillBounds (row).toNearestInt().reduced (3);
    int lo = 255, hi = 0;

    for (int y = pill.getY(); y < pill.getBottom(); ++y)
        for (int x = pill.getX(); x < pill.getRight(); ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            // Integer mean of the three channels, 0..255.
            const auto brightness = (c.getRed() + c.getGreen() + c.getBlue()) / 3;
            lo = juce::jmin (lo, brightness);
            hi = juce::jmax (hi, brightness);
        }

    return {lo, hi};
}

// Fill of a pill that reads off, and of the choice pill at any value.
const juce::Colour kPillOff{0xff1c1b1d};
} // namespace

TEST (SettingsCard, RowsUnderTheMouse)
{
    orvtest::FakeProcessor processor;
    CardRig rig (processor);
    auto& card = rig.card;

    // Rows are 46 pixels tall from y 28: row 0 covers 28..73 and row 3 covers 166..211. Only
    // columns 16..327 count, so 15 and 328 fall in the margins.
    const struct
    {
        int x, y, row;
    } cases[] = {
        {16, 28, 0},  {327, 73, 0},  {100, 74, 1}, {100, 120, 2},  {100, 166, 3}, {100, 211, 3}, // rows
        {15, 50, -1}, {328, 50, -1}, {16, 27, -1}, {100, 212, -1}, {100, 0, -1},  {-5, 50, -1},  // margins
    };

    for (const auto& c : cases)
        EXPECT_EQ (card.rowAt ({c.x, c.y}), c.row) << c.x << ", " << c.y;

    // Pills sit at the right: (277, 41 + 46 i, 48 x 20) in a 340 wide card.
    EXPECT_EQ (card.pillBounds (0), juce::Rectangle<float> (277.0f, 41.0f, 48.0f, 20.0f));
    // 41 + 46 * 3 = 179: each pill sits 13 pixels below its row's top, centred in the 46-pixel
    // band.
    EXPECT_EQ (card.pillBounds (3), juce::Rectangle<float> (277.0f, 179.0f, 48.0f, 20.0f));
}

TEST (SettingsCard, ClicksChangeTheirParameterInsideOneGesture)
{
    // y 28..73 hits row 0, 74..119 row 1, 120..165 row 2 and 166..211 row 3.
    const struct
    {
        const char* what;
        int x, y;
        bool shift;
        const char* id; // the parameter that changes
        float before, after;
    } cases[] = {
        {"REVERB turns the reverb off", 100, 50, false, orvanth::ids::reverbmute, 0.0f, 1.0f},
        {"REVERB turns it back on", 16, 28, false, orvanth::ids::reverbmute, 1.0f, 0.0f},
        {"ECO", 327, 74, false, orvanth::ids::eco, 0.0f, 1.0f},
        {"BEND RANGE steps on", 100, 130, false, orvanth::ids::bendrange, 1.0f, 2.0f},
        {"BEND RANGE wraps from 12 to 1", 100, 130, false, orvanth::ids::bendrange, 5.0f, 0.0f},
        {"shift steps back", 100, 130, true, orvanth::ids::bendrange, 3.0f, 2.0f},
        {"shift wraps from 1 to 12", 100, 130, true, orvanth::ids::bendrange, 0.0f, 5.0f},
        {"shift flips a toggle like a click", 100, 60, true, orvanth::ids::reverbmute, 0.0f, 1.0f},
        {"1.0 SOUND", 100, 211, false, orvanth::ids::legacy, 0.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh processor per case keeps one case's click from changing the next case's starting
        // value.
        orvtest::FakeProcessor processor;
        CardRig rig (processor);
        // Applied before the listener is added, so this change stays out of the host log.
        rig.set (c.id, c.before);

        HostLog host;
        processor.addListener (&host);
        // Registered just before the click, so only the click's repaints are counted.
        auto& repaints = orvtest::recordRepaints (rig.card);
        rig.click (c.x, c.y, c.shift);
        processor.removeListener (&host);

        EXPECT_EQ (rig.raw (c.id), c.after);
        const auto index = rig.indexOf (c.id);
        auto* param = processor.apvts.getParameter (c.id);

        // The single change must sit inside one gesture, between a begin and an end.
        ASSERT_EQ (host.events.size(), 3u);
        EXPECT_EQ (host.events[0].kind, HostLog::begin);
        EXPECT_EQ (host.events[1].kind, HostLog::changed);
        // The logged value is normalised, so it is compared with the after value mapped to 0..1.
        EXPECT_FLOAT_EQ (host.events[1].value, param->convertTo0to1 (c.after));
        EXPECT_EQ (host.events[2].kind, HostLog::end);
        for (const auto& e : host.events)
            EXPECT_EQ (e.index, index);

        // One repaint of the whole card, not of the row or the pill alone.
        EXPECT_EQ (repaints.areas, std::vector<juce::Rectangle<int>> (1, repaints.whole));
    }
}

TEST (SettingsCard, ClicksOutsideTheRowsDoNothing)
{
    orvtest::FakeProcessor processor;
    CardRig rig (processor);
    HostLog host;
    processor.addListener (&host);
    auto& repaints = orvtest::recordRepaints (rig.card);

    // Both side margins, the band above row 0 and the strip below row 3, including the card's last
    // column and last row.
    for (auto [x, y] : {std::pair{15, 50}, {328, 50}, {339, 120}, {100, 27}, {100, 5}, {100, 212}, {100, 223}})
        rig.click (x, y);

    processor.removeListener (&host);
    EXPECT_TRUE (host.events.empty());
    EXPECT_TRUE (repaints.areas.empty());
    // Still at their defaults: bend range index 1 and the reverb mute off.
    EXPECT_EQ (rig.raw (orvanth::ids::bendrange), 1.0f);
    EXPECT_EQ (rig.raw (orvanth::ids::reverbmute), 0.0f);
}

TEST (SettingsCard, HoverRepaintsOnlyWhenTheRowChanges)
{
    orvtest::FakeProcessor processor;
    CardRig rig (processor);
    auto& card = rig.card;
    auto& repaints = orvtest::recordRepaints (card);

    // Sends moves straight to the card's handler, as click does for presses.
    const auto move = [&] (int x, int y) { card.mouseMove (orvtest::mouseAt (card, x, y)); };

    move (16, 30);
    EXPECT_EQ (card.getHoverRow(), 0);
    EXPECT_EQ (repaints.areas.size(), 1u);

    move (300, 70); // same row
    EXPECT_EQ (repaints.areas.size(), 1u);

    move (100, 74);
    EXPECT_EQ (card.getHoverRow(), 1);
    EXPECT_EQ (repaints.areas.size(), 2u);

    // Leaving the rows for the margin sets hover to -1, which counts as a row change and repaints.
    move (15, 80); // the left margin
    EXPECT_EQ (card.getHoverRow(), -1);
    EXPECT_EQ (repaints.areas.size(), 3u);

    // An exit while hover is already -1 changes nothing, so there is no repaint.
    card.mouseExit (orvtest::mouseAt (card, 400, 80));
    EXPECT_EQ (repaints.areas.size(), 3u);

    // Hovering row 2 repaints once, and exiting from it clears the hover and repaints again,
    // taking the count from 3 to 5.
    move (100, 150);
    card.mouseExit (orvtest::mouseAt (card, 400, 80));
    EXPECT_EQ (card.getHoverRow(), -1);
    EXPECT_EQ (repaints.areas.size(), 5u);
}

TEST (SettingsCard, PillsShowOnAndOff)
{
    orvtest::FakeProcessor processor;
    CardRig rig (processor);

    // Defaults: the reverb is on (reverbmute off, inverted), ECO and 1.0 SOUND off.
    auto picture = orvtest::render (rig.card);
    EXPECT_EQ (pillFill (picture, rig.card, 0), orvanth::ui::kCream);
    EXPECT_EQ (pillFill (picture, rig.card, 1), kPillOff);
    EXPECT_EQ (pillFill (picture, rig.card, 2), kPillOff); // the choice pill is always dark
    EXPECT_EQ (pillFill (picture, rig.card, 3), kPillOff);

    // Dark ink on the light pill, muted text on the dark ones.
    EXPECT_LT (pillBrightnessRange (picture, rig.card, 0).first, 150);
    EXPECT_GT (pillBrightnessRange (picture, rig.card, 1).second, 70);
    EXPECT_GT (pillBrightnessRange (picture, rig.card, 2).second, 70);

    // y 50 is in row 0 and y 100 in row 1: the reverb mute turning on darkens row 0, and eco
    // turning on lights row 1.
    rig.click (100, 50);
    rig.click (100, 100);
    picture = orvtest::render (rig.card);
    EXPECT_EQ (pillFill (picture, rig.card, 0), kPillOff);
    EXPECT_EQ (pillFill (picture, rig.card, 1), orvanth::ui::kCream);
}

TEST (SettingsCard, RowsWithoutTheirParameterReadAsZeroAndIgnoreClicks)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The layout has no reverbmute, eco or legacy parameter, and gives bend range a float instead
    // of a choice.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("other", 1), "Other", false));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (orvanth::ids::bendrange, 1),
                                                             "Not a choice", 0.0f, 5.0f, 3.0f));
    orvtest::FakeProcessor processor (orvtest::FakeProcessor::defaultNames(), std::move (layout));
    CardRig rig (processor);

    HostLog host;
    processor.addListener (&host);
    // One click per row: 50, 100, 130 and 180 fall in rows 0 to 3.
    for (int y : {50, 100, 130, 180})
        rig.click (100, y);
    processor.removeListener (&host);

    EXPECT_TRUE (host.events.empty());
    // The float keeps its default of 3, so row 2 did not step it.
    EXPECT_EQ (rig.raw (orvanth::ids::bendrange), 3.0f);

    const auto picture = orvtest::render (rig.card);
    EXPECT_EQ (pillFill (picture, rig.card, 0), orvanth::ui::kCream); // inverted zero shows ON
    // The missing eco parameter also reads as zero, and since eco is not inverted its pill shows
    // off.
    EXPECT_EQ (pillFill (picture, rig.card, 1), kPillOff);
}
