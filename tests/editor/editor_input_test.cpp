/*
 * Tests the editor's keyboard and mouse handling. Plain arrow keys step through the programs with
 * wrap-around, and a press anywhere except on the settings card or the setup chip closes an open
 * card. Most tests call the editor's keyPressed and mouseDown directly with built events, as
 * though a child had passed the press up. The last test puts the editor on the desktop and feeds
 * events through its window peer, checking the same behaviour along the real delivery path. The
 * setup chip's lit state trails the card and catches up only on a tick.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace
{
class EditorInput : public orvtest::SharedEditorHostTest
{
protected:
    // A left-button press in the middle of `target`, as the editor hears it from its children.
    static void pressOn (juce::Component& target, juce::Point<float> at = {-1.0f, -1.0f})
    {
        // A negative x in `at` stands for the default, which is the target's centre.
        if (at.x < 0.0f)
            at = target.getLocalBounds().getCentre().toFloat();

        const auto time = juce::Time::getCurrentTime();
        // The event names the target as its component, so the editor can tell which child was
        // pressed.
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at,
                                      juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                      0.0f, 0.0f, 0.0f, 0.0f, &target, &target, time, at, time, 1, false);
        editor->mouseDown (event);
    }

    static void openCard()
    {
        editor->getSettingsCard().setVisible (true);
        // Ticked once so that the setup chip catches up with the card, which the ASSERT then
        // confirms.
        editor->tick (juce::Time::getMillisecondCounterHiRes() * 0.001);
        ASSERT_TRUE (editor->getSetupChip().getToggleState());
    }
};

TEST_F (EditorInput, ArrowKeysStepThroughTheProgramsWithWrapAround)
{
    using K = juce::KeyPress;
    using M = juce::ModifierKeys;
    // There are programs 0 to 9: right from 9 wraps to 0, and left from 0 wraps to 9. Any modifier
    // turns stepping off, and other keys are not taken.
    const struct
    {
        int from;
        K key;
        int to; // -1: the key is not used
    } cases[] = {
        {9, K (K::rightKey), 0},
        {0, K (K::leftKey), 9},
        {4, K (K::rightKey), 5},
        {4, K (K::leftKey), 3},
        {4, K (K::rightKey, M::shiftModifier, 0), -1},
        {4, K (K::leftKey, M::ctrlModifier, 0), -1},
        {4, K (K::rightKey, M::altModifier, 0), -1},
        {4, K (K::leftKey, M::commandModifier, 0), -1},
        {4, K (K::upKey), -1},
        {4, K (K::downKey), -1},
        {4, K (K::spaceKey), -1},
        {4, K ('a'), -1},
    };

    for (const auto& c : cases)
    {
        processor->setCurrentProgram (c.from);
        // Read beforehand so that each used key can be shown to bump the counter exactly once.
        const auto counter = processor->getProgramChangeCounter();
        host.events.clear();

        // keyPressed returns true only for keys it acts on, so unused keys go on to other
        // handlers.
        EXPECT_EQ (editor->keyPressed (c.key), c.to >= 0) << c.key.getTextDescription() << " on " << c.from;
        EXPECT_EQ (processor->getCurrentProgram(), c.to >= 0 ? c.to : c.from) << c.key.getTextDescription();
        EXPECT_EQ (processor->getProgramChangeCounter(), counter + (c.to >= 0 ? 1 : 0));

        // The program's values reach the host, but no display update does.
        for (const auto& e : host.events)
            EXPECT_NE (e.kind, orvtest::HostLog::display) << c.key.getTextDescription();
    }

    processor->setCurrentProgram (2);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    // After the step, the tick must show the overlay with the new program's name and some alpha.
    editor->tick (juce::Time::getMillisecondCounterHiRes() * 0.001 + 1000.0);
    EXPECT_EQ (editor->getOverlayName(), processor->getProgramName (3));
    EXPECT_GT (editor->getOverlayAlpha(), 0.0f);
}

TEST_F (EditorInput, PressOutsideTheOpenCardClosesIt)
{
    auto& card = editor->getSettingsCard();
    auto& panel = editor->getPanel();

    // Only the card and the setup chip leave the card open: the chip's press does nothing, and its
    // click is what toggles the card. Every other child, and the bare editor, closes it.
    const struct
    {
        const char* what;
        juce::Component* target;
        bool staysOpen;
    } cases[] = {
        {"card", &card, true},
        {"knob", &editor->getKnobSlider (2), false},
        {"stop chip", &editor->getStop16Chip(), false},
        {"mode chip", &editor->getModeChip (1), false},
        {"room chip", &editor->getRoomChip (3), false},
        {"preset display", &editor->getPresetDisplay(), false},
        {"empty panel", &panel, false},
        {"editor", editor.get(), false},
        {"setup chip", &editor->getSetupChip(), true}, // its own click closes the card
    };

    for (const auto& c : cases)
    {
        // Reopened for each case because most presses close it.
        openCard();
        pressOn (*c.target);
        EXPECT_EQ (card.isVisible(), c.staysOpen) << c.what;
    }
}

TEST_F (EditorInput, SetupChipGoesOffOnTheTickAfterAPressClosedTheCard)
{
    openCard();
    pressOn (editor->getKnobSlider (0));
    EXPECT_FALSE (editor->getSettingsCard().isVisible());
    // The press hides the card at once, but the chip's toggle stays lit until the next tick brings
    // it in line with the card.
    EXPECT_TRUE (editor->getSetupChip().getToggleState());

    editor->tick (juce::Time::getMillisecondCounterHiRes() * 0.001);
    EXPECT_FALSE (editor->getSetupChip().getToggleState());
}

TEST_F (EditorInput, PressesNeverOpenTheCard)
{
    auto& card = editor->getSettingsCard();
    ASSERT_FALSE (card.isVisible());

    // The casts give the initializer list a single element type.
    for (juce::Component* target : {(juce::Component*) &editor->getPanel(), (juce::Component*) &editor->getStop4Chip(),
                                    (juce::Component*) &editor->getPresetDisplay(), (juce::Component*) &card})
    {
        pressOn (*target);
        EXPECT_FALSE (card.isVisible());
    }

    // The setup chip's press alone does not either: its click does.
    pressOn (editor->getSetupChip());
    EXPECT_FALSE (card.isVisible());
}
} // namespace

namespace
{
// Presses and keys delivered through the window, as the windowing system delivers them.
TEST_F (EditorInput, ThroughTheWindowAPressOnAKnobClosesTheCardAndArrowsStillStepPrograms)
{
    // The editor must be on the desktop to get a peer through which events can be fed.
    editor->addToDesktop (0);
    editor->setVisible (true);
    orvtest::pumpMessages();
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // A press and release at `at` in target's coordinates, its centre by default.
    const auto click = [&] (juce::Component& target, std::optional<juce::Point<int>> at = {})
    {
        // Peer events use the editor's coordinates, so the point is converted from the target's.
        const auto where = editor->getLocalPoint (&target, at.value_or (target.getLocalBounds().getCentre())).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        const auto type = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (type, where, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
        // The release follows 50 ms after the press and carries no button modifier.
        peer->handleMouseEvent (type, where, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f,
                                time + 50);
    };

    // A press on a row is the card's own: it changes the row's setting and the card stays.
    auto& card = editor->getSettingsCard();
    card.setVisible (true);
    const auto eco = rawValue ("eco");
    // Row 1 must be eco, or the pill clicked below would change a different setting.
    ASSERT_EQ (card.getRows()[1].paramId, "eco");
    click (card, card.pillBounds (1).getCentre().toInt());
    EXPECT_TRUE (card.isVisible());
    EXPECT_NE (rawValue ("eco"), eco);

    // Starts at 8 so that the next right arrow reaches 9 and the one after wraps to 0.
    processor->setCurrentProgram (8);
    click (editor->getKnobSlider (4));
    EXPECT_FALSE (card.isVisible());

    // The press takes the keyboard focus for the editor (where the window has it at all).
    if (peer->isFocused())
        EXPECT_TRUE (editor->hasKeyboardFocus (false));
    else
        std::cout << "[          ] the window has no focus here; keyboard focus not checked\n";

    // Sent through the peer, so the key goes wherever the window routes it, as a real keystroke
    // would.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (processor->getCurrentProgram(), 9);

    // Clicking a room chip must not stop the arrows from stepping: 9 wraps to 0.
    click (editor->getRoomChip (2));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    // Taken off the desktop so the shared editor is not left in a window for later tests.
    editor->removeFromDesktop();
    orvtest::pumpMessages();
}
} // namespace
