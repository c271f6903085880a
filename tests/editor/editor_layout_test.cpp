/*
 * Checks the editor's fixed geometry and starting state against hard-coded figures: the window
 * size, each chip's box with its image and pad rectangles, the bounds of the other widgets, which
 * widgets start hidden, and the order of the panel's children. Integer bounds must match exactly,
 * while the image and pad rectangles are allowed a small tolerance because their expected figures
 * are written to two decimals. Child order matters because later children paint over earlier ones
 * and are found first by hit tests where they overlap.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using Rect = juce::Rectangle<int>;
using RectF = juce::Rectangle<float>;

namespace
{
class EditorLayout : public orvtest::SharedEditorTest
{
};

// Checks all four edges separately, so the failure message shows which one is off.
void expectNear (RectF actual, RectF expected, const std::string& what)
{
    constexpr float kTolerance = 0.006f; // the expected values are rounded to two decimals
    EXPECT_NEAR (actual.getX(), expected.getX(), kTolerance) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), kTolerance) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), kTolerance) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), kTolerance) << what;
}

// One chip's expected layout: bounds in panel pixels, and a pad rectangle in the chip's own
// coordinates.
struct ChipCase
{
    const char* name;
    Rect bounds;
    RectF image;
    RectF pad;
};

TEST_F (EditorLayout, IsFixedAtItsWindowSize)
{
    // 1056 by 440 and not resizable, with the panel filling it from the origin.
    EXPECT_EQ (editor->getWidth(), 1056);
    EXPECT_EQ (editor->getHeight(), 440);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (editor->getPanel().getBounds(), Rect (0, 0, 1056, 440));
    // Needed for the arrow keys to reach the editor.
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
}

TEST_F (EditorLayout, ChipsSitOnTheirPadsGrownByTwelveDesignPixels)
{
    auto& e = *editor;
    // The rows overlap their neighbours. Stop16 ends at 158 and stop4 starts at 155, mode chips
    // overlap by 5, and room chips are 60 apart but 68 wide, so they share 8 pixels. Those shared
    // strips are what the chips test divides up.
    const std::pair<ChipCase, OrvanthAudioProcessorEditor::Chip*> cases[] = {
        {{"stop16", {89, 330, 69, 35}, {0.32f, 0.88f, 67.76f, 33.44f}, {5.6f, 6.16f, 57.2f, 22.88f}},
         &e.getStop16Chip()},
        {{"stop4", {155, 330, 69, 35}, {0.32f, 0.88f, 67.76f, 33.44f}, {5.6f, 6.16f, 57.2f, 22.88f}},
         &e.getStop4Chip()},
        {{"setup", {245, 330, 91, 35}, {0.52f, 0.88f, 89.76f, 33.44f}, {5.8f, 6.16f, 79.2f, 22.88f}},
         &e.getSetupChip()},
        {{"strings", {413, 390, 80, 34}, {0.6f, 0.72f, 79.2f, 32.56f}, {6.1f, 6.0f, 68.2f, 22.0f}}, &e.getModeChip (0)},
        {{"halo", {488, 390, 80, 34}, {0.4f, 0.72f, 79.2f, 32.56f}, {5.9f, 6.0f, 68.2f, 22.0f}}, &e.getModeChip (1)},
        {{"couple", {563, 390, 80, 34}, {0.2f, 0.72f, 79.2f, 32.56f}, {5.7f, 6.0f, 68.2f, 22.0f}}, &e.getModeChip (2)},
        {{"alcove", {685, 386, 68, 33}, {0.96f, 0.32f, 66.88f, 32.56f}, {6.24f, 5.6f, 56.32f, 22.0f}},
         &e.getRoomChip (0)},
        {{"cloud", {745, 386, 68, 33}, {0.8f, 0.32f, 66.88f, 32.56f}, {6.08f, 5.6f, 56.32f, 22.0f}},
         &e.getRoomChip (1)},
        {{"void", {805, 386, 68, 33}, {0.64f, 0.32f, 66.88f, 32.56f}, {5.92f, 5.6f, 56.32f, 22.0f}},
         &e.getRoomChip (2)},
        {{"abyss", {865, 386, 68, 33}, {0.48f, 0.32f, 66.88f, 32.56f}, {5.76f, 5.6f, 56.32f, 22.0f}},
         &e.getRoomChip (3)},
    };

    for (const auto& [expected, chip] : cases)
    {
        EXPECT_EQ (chip->getBounds(), expected.bounds) << expected.name;
        expectNear (chip->imageRect, expected.image, std::string (expected.name) + " image");
        expectNear (chip->padRect, expected.pad, std::string (expected.name) + " pad");
        // Both the off picture and the on picture must have loaded.
        EXPECT_TRUE (chip->offImage.isValid()) << expected.name;
        EXPECT_TRUE (chip->onImage.isValid()) << expected.name;
    }
}

TEST_F (EditorLayout, OtherWidgetsFollowTheManifest)
{
    EXPECT_EQ (editor->getPresetDisplay().getBounds(), Rect (382, 32, 292, 33));
    EXPECT_EQ (editor->getLegacyBadge().getBounds(), Rect (245, 314, 91, 12));
    EXPECT_EQ (editor->getSettingsCard().getBounds(), Rect (205, 98, 340, 224));
    EXPECT_EQ (editor->getLogoLink().getBounds(), Rect (851, 28, 165, 41));
    EXPECT_EQ (editor->getGlow().getBounds(), Rect (400, 88, 256, 256));
    EXPECT_EQ (editor->getGlow().knobRect.x, 910);
    EXPECT_EQ (editor->getGlow().knobRect.y, 200);
}

TEST_F (EditorLayout, OpensWithCardAndBadgeHiddenAndChipsShowingTheParameters)
{
    EXPECT_FALSE (editor->getSettingsCard().isVisible());
    EXPECT_FALSE (editor->getLegacyBadge().isVisible());
    // Starts as true, so the checks prove that getInterceptsMouseClicks wrote false to both.
    bool badgeClicks = true, badgeChildClicks = true;
    editor->getLegacyBadge().getInterceptsMouseClicks (badgeClicks, badgeChildClicks);
    // The badge ignores the mouse, so presses over it reach whatever lies beneath.
    EXPECT_FALSE (badgeClicks);
    EXPECT_FALSE (badgeChildClicks);
    EXPECT_TRUE (editor->getGlow().isVisible());
    EXPECT_FALSE (editor->getSetupChip().getToggleState());

    // After SetUp the parameters are at their defaults, and the chips must already show them.
    EXPECT_EQ (editor->getStop16Chip().getToggleState(), rawValue ("stop16") > 0.5f);
    EXPECT_EQ (editor->getStop4Chip().getToggleState(), rawValue ("stop4") > 0.5f);
    const auto mode = juce::roundToInt (rawValue ("synmode"));
    const auto room = juce::roundToInt (rawValue ("room"));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (editor->getModeChip (k).getToggleState(), k == mode) << k;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (editor->getRoomChip (k).getToggleState(), k == room) << k;
}

TEST_F (EditorLayout, ChildrenLieInTheirDrawingOrder)
{
    auto& e = *editor;
    // The editor has only the panel and the card as children. The card comes second, so it paints
    // over the panel and all its widgets.
    ASSERT_EQ (e.getNumChildComponents(), 2);
    EXPECT_EQ (e.getChildComponent (0), &e.getPanel());
    EXPECT_EQ (e.getChildComponent (1), &e.getSettingsCard());

    std::vector<juce::Component*> expected{&e.getGlow()};
    for (int k = 0; k < OrvanthAudioProcessorEditor::kNumKnobs; ++k)
        expected.push_back (&e.getKnobSlider (k));
    expected.insert (expected.end(), {&e.getStop16Chip(), &e.getStop4Chip(), &e.getSetupChip(), &e.getPresetDisplay(),
                                      &e.getLegacyBadge()});
    for (int k = 0; k < 3; ++k)
        expected.push_back (&e.getModeChip (k));
    for (int k = 0; k < 4; ++k)
        expected.push_back (&e.getRoomChip (k));
    expected.push_back (&e.getLogoLink());

    std::vector<juce::Component*> actual;
    // The panel's children, back to front.
    for (auto* child : e.getPanel().getChildren())
        actual.push_back (child);

    EXPECT_EQ (actual, expected);
}

TEST_F (EditorLayout, LogoLinkIsAnInvisibleLinkToTheMakersSite)
{
    auto& link = editor->getLogoLink();
    // No text, so the button shows no label over the panel.
    EXPECT_TRUE (link.getButtonText().isEmpty());
    // toString (false) leaves out any query parameters.
    EXPECT_TRUE (link.getURL().toString (false).startsWith ("https://"));
    // The tooltip shows only the link's domain.
    EXPECT_EQ (link.getTooltip(), link.getURL().getDomain());
    EXPECT_FALSE (link.getTooltip().isEmpty());
}
} // namespace
