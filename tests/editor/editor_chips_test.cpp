/*
 * Tests the editor's chip buttons: the choice chips for synmode and room, the two stop toggles,
 * and the setup chip that opens the settings card. It also covers how the legacy badge gives way
 * to that card and how a point between two chips is assigned to one of them. Each test runs on the
 * shared editor with the host listener attached, so every gesture and value change the processor
 * reports lands in host.events. Clicks go through triggerClick followed by a pump of the message
 * loop. Helpers filter the host log down to one parameter and collect which chips of a row are
 * lit.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using Log = orvtest::HostLog;

namespace
{
class EditorChips : public orvtest::SharedEditorHostTest
{
protected:
    static void click (juce::Button& chip)
    {
        // triggerClick only posts a message. Pumping the queue is what runs the click handler, so
        // without the pump nothing would change before the checks.
        chip.triggerClick();
        orvtest::pumpMessages();
    }

    // The host's events for one parameter, with the value changes only as values.
    std::vector<std::pair<Log::Kind, float>> eventsFor (const char* id) const
    {
        // Host events carry the parameter's index, so the id is turned into that index once.
        const auto index = parameter (id).getParameterIndex();
        std::vector<std::pair<Log::Kind, float>> result;
        for (const auto& e : host.events)
            if (e.index == index)
                result.emplace_back (e.kind, e.kind == Log::changed ? e.value : 0.0f);
        return result;
    }

    // Takes a pointer to an editor getter such as getModeChip and reads the toggle state of chips
    // 0 to count-1 through it.
    static std::vector<bool> lit (OrvanthAudioProcessorEditor::Chip& (OrvanthAudioProcessorEditor::*chip) (int),
                                  int count)
    {
        std::vector<bool> states;
        for (int k = 0; k < count; ++k)
            states.push_back (((*editor).*chip) (k).getToggleState());
        return states;
    }
};

TEST_F (EditorChips, ChoiceChipsSendOneGestureAndLightOnlyTheChosenChip)
{
    struct Case
    {
        const char* id;
        int choice;
        float normalised;
    };
    // The normalised value for choice k of n is k / (n - 1): synmode choice 1 of 3 is 0.5, and
    // room choice 3 of 4 is 1.0. Room 3 is clicked twice, so a click on the chip that is already
    // lit must still send a full gesture.
    const Case cases[] = {{"synmode", 1, 0.5f}, {"synmode", 2, 1.0f}, {"synmode", 0, 0.0f},
                          {"room", 3, 1.0f},    {"room", 3, 1.0f},    {"room", 0, 0.0f}};

    for (const auto& c : cases)
    {
        const bool isMode = juce::String (c.id) == "synmode";
        auto& chip = isMode ? editor->getModeChip (c.choice) : editor->getRoomChip (c.choice);
        // Cleared for every case so that only this click's events are compared.
        host.events.clear();

        click (chip);

        // Exactly one begin, one change and one end for this parameter. An extra change or a
        // missing end fails the test.
        const std::vector<std::pair<Log::Kind, float>> gesture{
            {Log::begin, 0.0f}, {Log::changed, c.normalised}, {Log::end, 0.0f}};
        EXPECT_EQ (eventsFor (c.id), gesture) << c.id << " " << c.choice;
        // The raw value of a choice parameter is the chip index itself.
        EXPECT_EQ (juce::roundToInt (rawValue (c.id)), c.choice);

        // Mode has three chips and room has four.
        const auto count = isMode ? 3 : 4;
        std::vector<bool> expected ((size_t) count, false);
        expected[(size_t) c.choice] = true;
        EXPECT_EQ (
            lit (isMode ? &OrvanthAudioProcessorEditor::getModeChip : &OrvanthAudioProcessorEditor::getRoomChip, count),
            expected)
            << c.id << " " << c.choice;
    }
}

TEST_F (EditorChips, ChipsFollowHostChangesOnTheNextTimerTick)
{
    host.events.clear();
    // Room choice 2 on a 0..3 range is 2/3 normalised.
    parameter ("room").setValueNotifyingHost (parameter ("room").convertTo0to1 (2.0f));
    parameter ("synmode").setValueNotifyingHost (parameter ("synmode").convertTo0to1 (1.0f));
    // Cleared after the host's own changes, so only what the editor sends back while catching up
    // would remain.
    host.events.clear();

    // The timer runs on the message loop; give it a few periods.
    for (int i = 0; i < 20 && !editor->getRoomChip (2).getToggleState(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        orvtest::pumpMessages();
    }

    EXPECT_EQ (lit (&OrvanthAudioProcessorEditor::getRoomChip, 4), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ (lit (&OrvanthAudioProcessorEditor::getModeChip, 3), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE (host.events.empty()) << "following the host sends nothing back";
}

TEST_F (EditorChips, StopChipsToggleTheirParametersInOneGesture)
{
    struct Case
    {
        const char* id;
        OrvanthAudioProcessorEditor::Chip& (OrvanthAudioProcessorEditor::*chip)();
    };
    const Case cases[] = {{"stop16", &OrvanthAudioProcessorEditor::getStop16Chip},
                          {"stop4", &OrvanthAudioProcessorEditor::getStop4Chip}};

    for (const auto& c : cases)
    {
        auto& chip = ((*editor).*c.chip)();
        // A stop parameter counts as on above 0.5 raw.
        const auto before = rawValue (c.id) > 0.5f;
        // The chip must already agree with the parameter before any click.
        ASSERT_EQ (chip.getToggleState(), before) << c.id;

        // The first click flips the state and the second one restores it, leaving the parameter as
        // SetUp found it.
        for (const auto expected : {!before, before})
        {
            host.events.clear();
            click (chip);
            EXPECT_EQ (rawValue (c.id) > 0.5f, expected) << c.id;
            EXPECT_EQ (chip.getToggleState(), expected) << c.id;

            const auto events = eventsFor (c.id);
            // Three events: a begin, one change and an end.
            ASSERT_EQ (events.size(), 3u) << c.id;
            EXPECT_EQ (events.front().first, Log::begin);
            EXPECT_EQ (events.back().first, Log::end);
        }

        // And the chip follows the host.
        parameter (c.id).setValueNotifyingHost (before ? 0.0f : 1.0f);
        // Read straight after the host change, with no tick or pump in between.
        EXPECT_EQ (chip.getToggleState(), !before) << c.id;
    }
}

TEST_F (EditorChips, SetupChipShowsAndHidesTheSettingsCard)
{
    auto& chip = editor->getSetupChip();
    auto& card = editor->getSettingsCard();
    host.events.clear();

    click (chip);
    EXPECT_TRUE (card.isVisible());
    EXPECT_TRUE (chip.getToggleState());

    click (chip);
    EXPECT_FALSE (card.isVisible());
    EXPECT_FALSE (chip.getToggleState());

    // Opening and closing the card sends no parameter traffic at all.
    EXPECT_TRUE (host.events.empty());
}

TEST_F (EditorChips, LegacyBadgeStepsAsideWhileTheSettingsCardCoversIt)
{
    auto& chip = editor->getSetupChip();
    auto& card = editor->getSettingsCard();
    auto& badge = editor->getLegacyBadge();
    // tick takes seconds, so the millisecond counter is scaled down. The test drives the editor's
    // per-tick update by hand instead of waiting for its timer.
    const auto tick = [] { editor->tick (juce::Time::getMillisecondCounterHiRes() * 0.001); };
    // The test only means something if the card overlaps the badge.
    ASSERT_TRUE (card.getBounds().intersects (badge.getBounds()));

    parameter ("legacy").setValueNotifyingHost (1.0f);
    // A tick is run so that the badge reflects legacy before the card comes into play.
    tick();
    ASSERT_TRUE (badge.isVisible());

    // At once on the click, and on every tick while the card stays open.
    click (chip);
    EXPECT_TRUE (card.isVisible());
    EXPECT_FALSE (badge.isVisible());
    // A tick while the card is open must not bring the badge back.
    tick();
    EXPECT_FALSE (badge.isVisible());

    click (chip);
    EXPECT_FALSE (card.isVisible());
    // Closing through the chip restores the badge without waiting for a tick.
    EXPECT_TRUE (badge.isVisible());

    // Closed by a press elsewhere in the window.
    click (chip);
    const auto at = editor->getPanel().getLocalBounds().getCentre().toFloat();
    const auto time = juce::Time::getCurrentTime();
    auto& panel = editor->getPanel();
    // The press reaches the editor's mouseDown as coming from the panel's centre, where the card
    // does not lie.
    editor->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                         juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel,
                                         &panel, time, at, time, 1, false));
    EXPECT_FALSE (card.isVisible());
    EXPECT_TRUE (badge.isVisible());
}

TEST_F (EditorChips, ChipPaintsItsPictureForTheStateAndAnOverlayOnThePad)
{
    auto& chip = editor->getStop16Chip();
    juce::Image image (juce::Image::ARGB, chip.getWidth(), chip.getHeight(), true, juce::SoftwareImageType());
    // Colours are sampled at the pad's centre, in the chip's own coordinates.
    const auto centre = chip.padRect.getCentre().toInt();

    const auto paintAs = [&] (bool on, bool highlighted, bool down)
    {
        // Cleared each time so that pixels from the previous state cannot show through.
        image.clear (image.getBounds());
        chip.setToggleState (on, juce::dontSendNotification);
        juce::Graphics g (image);
        // Calls paintButton directly, so the chip's highlight and press states are forced without
        // real mouse input.
        chip.paintButton (g, highlighted, down);
        return image.getPixelAt (centre.x, centre.y);
    };

    const auto wasOn = chip.getToggleState();
    const auto off = paintAs (false, false, false);
    const auto on = paintAs (true, false, false);
    const auto hovered = paintAs (true, true, false);
    const auto pressed = paintAs (true, false, true);
    // Restored without notification so the parameter is left untouched.
    chip.setToggleState (wasOn, juce::dontSendNotification);

    EXPECT_NE (off, on);
    // Hovering may brighten the chip or leave it unchanged, but pressing must darken it.
    EXPECT_GE (hovered.getBrightness(), on.getBrightness());
    EXPECT_LT (pressed.getBrightness(), on.getBrightness());
}
TEST_F (EditorChips, APointBetweenTwoPadsBelongsToTheNearerPadsChip)
{
    using Chip = OrvanthAudioProcessorEditor::Chip;
    auto& e = *editor;
    const std::vector<std::vector<Chip*>> rows{
        {&e.getStop16Chip(), &e.getStop4Chip(), &e.getSetupChip()},
        {&e.getModeChip (0), &e.getModeChip (1), &e.getModeChip (2)},
        {&e.getRoomChip (0), &e.getRoomChip (1), &e.getRoomChip (2), &e.getRoomChip (3)},
    };

    // padRect is in the chip's own coordinates. Adding the chip's position moves it into the
    // panel's coordinates, which match the editor's because the panel sits at the origin.
    const auto padOf = [] (const Chip* chip) { return chip->padRect + chip->getPosition().toFloat(); };
    e.setVisible (true); // only a showing window finds components under a point

    for (const auto& row : rows)
    {
        // Scans along the horizontal line through the first pad's centre.
        const auto y = juce::roundToInt (padOf (row.front()).getCentreY());
        // The scan runs from the first chip's left edge to the last chip's right edge, gaps
        // included.
        const auto rowLeft = row.front()->getX(), rowRight = row.back()->getRight();
        int checked = 0;

        for (int x = rowLeft; x < rowRight; ++x)
        {
            // The chips whose grown area covers the point, nearest pad first.
            std::vector<std::pair<float, Chip*>> covering;
            for (auto* chip : row)
            {
                if (!chip->getBounds().contains (x, y))
                    continue;
                const auto pad = padOf (chip);
                // The horizontal distance to the pad is zero inside it and otherwise the gap to
                // the nearer edge. For a pad spanning 100 to 157, x = 160 gives 3.
                const auto distance = juce::jmax (0.0f, pad.getX() - (float) x, (float) x - pad.getRight());
                covering.emplace_back (distance, chip);
            }
            // Pairs sort by distance first, so covering[0] holds the nearest pad.
            std::sort (covering.begin(), covering.end());

            auto* hit = e.getComponentAt (juce::Point<int> (x, y));
            if (covering.empty())
            {
                // Outside every chip's box, none of this row's chips may claim the point.
                for (auto* chip : row)
                    EXPECT_NE (hit, chip) << "x " << x;
                continue;
            }

            // Within a pixel of halfway between two pads either side may take the point.
            if (covering.size() > 1 && covering[1].first - covering[0].first < 1.0f)
                continue;

            EXPECT_EQ (hit, covering[0].second) << "x " << x << ", y " << y;
            ++checked;
        }

        // At least half of the scanned columns must have been decided, so that skipping near-ties
        // cannot hollow out the test.
        EXPECT_GT (checked, (rowRight - rowLeft) / 2);
    }

    // Away from its neighbours a chip's area still reaches its whole grown box.
    auto& alcove = e.getRoomChip (0);
    const auto b = alcove.getBounds();
    // The left corners of the leftmost room chip. The bottom-left corner is moved up a pixel
    // because the bottom edge is exclusive.
    for (const auto& corner : {b.getTopLeft(), b.getBottomLeft() - juce::Point<int> (0, 1)})
        EXPECT_EQ (e.getComponentAt (corner), &alcove) << corner.toString();
    // Hidden again for the tests that share this editor.
    e.setVisible (false);
}
} // namespace
