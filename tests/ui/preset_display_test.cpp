/*
 * Tests PresetDisplay, a strip with a left arrow, a name area and a right arrow that steps through
 * or picks from a processor's programs, and also tests the LegacyBadge drawing. DisplayRig owns a
 * display, sizes it, shows it and registers a HostLog on the fake processor, so each test can
 * count loads and host notifications. Clicks and moves go straight to the display's mouse handlers
 * at mid-height. The menu tests find the open popup as the currently modal component, and pump
 * messages so that its result reaches the display. The drawing tests render to images and measure
 * the alpha of each region with maxAlphaIn, and the inked extent with inkBounds.
 */
#include "UiTestSupport.h"
#include "ui/LegacyBadge.h"
#include "ui/Palette.h"
#include "ui/PresetDisplay.h"

#include <gtest/gtest.h>

using orvanth::ui::PresetDisplay;
using orvtest::HostLog;

namespace
{
// Members are built in declaration order, so the processor reference and the host log exist before
// the display that reports to them.
struct DisplayRig
{
    // The tests below work out their zone cases for the default 290 x 32 size. The log is
    // registered only after the display is built, so no notification sent during construction is
    // recorded.
    explicit DisplayRig (orvtest::FakeProcessor& p, int width = 290, int height = 32)
        : processor (p)
        , display (p)
    {
        display.setSize (width, height);
        display.setVisible (true);
        processor.addListener (&host);
    }

    // Unregisters the log before it is destroyed, so a rig that goes out of scope, as in the
    // menu-outlives test, leaves the processor without a listener pointing at freed memory.
    ~DisplayRig() { processor.removeListener (&host); }

    // Both helpers aim at the vertical centre, so only x picks the zone. x is in the display's own
    // coordinates.
    void click (int x) { display.mouseDown (orvtest::mouseAt (display, x, display.getHeight() / 2)); }
    void move (int x) { display.mouseMove (orvtest::mouseAt (display, x, display.getHeight() / 2)); }

    // Exactly one host notification, carrying only the program-changed flag.
    void expectProgramChangeTold() const
    {
        // If this fails, ASSERT_EQ ends only this helper, so the element read below is never out
        // of range.
        ASSERT_EQ (host.events.size(), 1u);
        const auto& e = host.events[0];
        EXPECT_EQ (e.kind, HostLog::display);
        EXPECT_TRUE (e.details.programChanged);
        EXPECT_FALSE (e.details.latencyChanged);
        EXPECT_FALSE (e.details.parameterInfoChanged);
        EXPECT_FALSE (e.details.nonParameterStateChanged);
    }

    orvtest::FakeProcessor& processor;
    HostLog host;
    PresetDisplay display;
};

// Gives the highest alpha in the part of area that lies inside the picture. An area wholly outside
// gives 0.
int maxAlphaIn (const juce::Image& picture, juce::Rectangle<int> area)
{
    int alpha = 0;
    // Clipping keeps getPixelAt inside the image when the area runs past its edges.
    area = area.getIntersection (picture.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            alpha = juce::jmax (alpha, (int) picture.getPixelAt (x, y).getAlpha());

    return alpha;
}

// Gives the smallest rectangle that holds every non-transparent pixel. An empty result means
// nothing was drawn.
juce::Rectangle<int> inkBounds (const juce::Image& picture)
{
    juce::Rectangle<int> ink;

    // Every pixel is visited. The first inked pixel starts the rectangle and each later one widens
    // it.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (!picture.getPixelAt (x, y).isTransparent())
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({x, y, 1, 1});

    return ink;
}

// The menu the display opened, while it is open.
juce::Component* openMenu() { return juce::Component::getCurrentlyModalComponent(); }
} // namespace

TEST (PresetDisplay, ArrowZonesAreWiderThanTheirDrawnBoxes)
{
    orvtest::FakeProcessor processor;
    DisplayRig rig (processor);

    // 290 x 32: the zones are 1.6 x 32 = 51 wide, the drawn arrow boxes 44.8.
    const struct
    {
        // Each case is an x and its expected zone (0 left, 1 name, 2 right). The pairs 50/51 and
        // 239/240 pin both zone edges, and 47 lies past the 44.8-wide drawn box but still inside
        // the left zone.
        int x, zone;
    } cases[] = {{0, 0}, {47, 0}, {50, 0}, {51, 1}, {145, 1}, {239, 1}, {240, 2}, {289, 2}};

    for (const auto& c : cases)
        EXPECT_EQ (rig.display.zoneAt (c.x), c.zone) << "x = " << c.x;
}

TEST (PresetDisplay, HoverRepaintsOnlyWhenTheZoneChanges)
{
    orvtest::FakeProcessor processor;
    DisplayRig rig (processor);
    // Repaints are counted from this point on.
    auto& repaints = orvtest::recordRepaints (rig.display);

    rig.move (10);
    EXPECT_EQ (rig.display.getHoverZone(), PresetDisplay::leftArrow);
    rig.move (40);
    // x = 40 is still in the left zone, so the second move adds no repaint and the count stays at
    // one.
    EXPECT_EQ (repaints.areas.size(), 1u);
    rig.move (100);
    EXPECT_EQ (rig.display.getHoverZone(), PresetDisplay::nameZone);
    rig.move (260);
    EXPECT_EQ (rig.display.getHoverZone(), PresetDisplay::rightArrow);
    // Each move into a new zone adds one repaint: left, then name, then right make three.
    EXPECT_EQ (repaints.areas.size(), 3u);

    rig.display.mouseExit (orvtest::mouseAt (rig.display, 300, 10));
    EXPECT_EQ (rig.display.getHoverZone(), PresetDisplay::noZone);
    // The first exit clears the hover and repaints. The second finds no hover to clear and adds
    // nothing, so the count stays at four.
    rig.display.mouseExit (orvtest::mouseAt (rig.display, 300, 10));
    EXPECT_EQ (repaints.areas.size(), 4u);
}

TEST (PresetDisplay, ArrowsStepWithWrapAroundAndTellTheHost)
{
    const struct
    {
        // Each case gives the program shown before the click, the click x, and the index that must
        // be loaded. The fake holds ten programs, 0 to 9.
        int current, x, loaded;
    } cases[] = {
        {0, 10, 9},              // back from the first wraps to the last
        {9, 280, 0},             // on from the last wraps to the first
        {4, 280, 5}, {4, 47, 3}, // right of the drawn arrow, still in its zone
        {4, 240, 5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "from " << c.current << " at x = " << c.x);
        // A fresh processor and rig for each case keeps each load list and host log down to that
        // case's single click.
        orvtest::FakeProcessor processor;
        processor.current = c.current;
        DisplayRig rig (processor);

        rig.click (c.x);

        EXPECT_EQ (processor.loads, std::vector<int> (1, c.loaded));
        rig.expectProgramChangeTold();
        EXPECT_EQ (rig.display.getShownName(), processor.names[c.loaded]);
        // An arrow click steps at once and never opens the menu.
        EXPECT_EQ (openMenu(), nullptr);
    }
}

TEST (PresetDisplay, WithoutProgramsClicksDoNothing)
{
    // The program list is empty, so neither the arrows nor the name area may load anything or open
    // a menu.
    orvtest::FakeProcessor processor (juce::StringArray{});
    DisplayRig rig (processor);

    for (int x : {10, 145, 280})
        rig.click (x);

    EXPECT_TRUE (processor.loads.empty());
    EXPECT_TRUE (rig.host.events.empty());
    EXPECT_EQ (openMenu(), nullptr);
}

TEST (PresetDisplay, RefreshNameRepaintsOnlyOnChange)
{
    orvtest::FakeProcessor processor;
    DisplayRig rig (processor);
    // Nothing is shown until refreshName reads the processor.
    EXPECT_TRUE (rig.display.getShownName().isEmpty());
    auto& repaints = orvtest::recordRepaints (rig.display);

    rig.display.refreshName();
    EXPECT_EQ (rig.display.getShownName(), "Monolith");
    rig.display.refreshName();
    // The second call finds the same name and does not repaint.
    EXPECT_EQ (repaints.areas.size(), 1u);

    processor.current = 6; // changed elsewhere, e.g. by the host
    rig.display.refreshName();
    EXPECT_EQ (rig.display.getShownName(), "Drift");
    EXPECT_EQ (repaints.areas.size(), 2u);
    // refreshName only reads: it loads nothing and tells the host nothing.
    EXPECT_TRUE (processor.loads.empty());
    EXPECT_TRUE (rig.host.events.empty());
}

TEST (PresetDisplay, MenuListsEveryProgramWithTheCurrentTicked)
{
    orvtest::FakeProcessor processor;
    processor.current = 2;
    // No rig is used here, because building the menu needs neither a size nor a listener.
    PresetDisplay display (processor);

    const auto menu = display.createProgramMenu();
    int count = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++count)
    {
        const auto& item = it.getItem();
        // Item IDs start at 1, one above the program index, because a JUCE menu result of 0 means
        // nothing was chosen.
        EXPECT_EQ (item.itemID, count + 1);
        EXPECT_EQ (item.text, processor.names[count]);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_EQ (item.isTicked, count == 2);
    }

    EXPECT_EQ (count, 10);
}

TEST (PresetDisplay, ChoosingFromTheMenuLoadsThatProgram)
{
    ORVTEST_REQUIRE_DISPLAY();
    orvtest::FakeProcessor processor;
    DisplayRig rig (processor);

    // x = 145 is in the name zone. The click only opens the menu; loading waits for a choice.
    rig.click (145);
    ASSERT_NE (openMenu(), nullptr);
    EXPECT_TRUE (processor.loads.empty());

    // Ending the modal state with 3 acts as choosing item ID 3, which is program index 2.
    openMenu()->exitModalState (3); // the third item
    // The menu's result is delivered through the message loop, so messages must be pumped before
    // checking.
    orvtest::pumpMessages();

    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_EQ (processor.loads, std::vector<int> (1, 2));
    rig.expectProgramChangeTold();
    EXPECT_EQ (rig.display.getShownName(), "Low Bloom");
}

TEST (PresetDisplay, ClosingTheMenuWithoutAChoiceChangesNothing)
{
    ORVTEST_REQUIRE_DISPLAY();
    orvtest::FakeProcessor processor;
    DisplayRig rig (processor);

    rig.click (145);
    ASSERT_NE (openMenu(), nullptr);
    // Dismissing the menu yields no choice, which must load nothing and tell the host nothing.
    juce::PopupMenu::dismissAllActiveMenus();
    orvtest::pumpMessages();

    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_TRUE (processor.loads.empty());
    EXPECT_TRUE (rig.host.events.empty());
}

TEST (PresetDisplay, AMenuThatOutlivesTheDisplayLoadsNothing)
{
    ORVTEST_REQUIRE_DISPLAY();
    orvtest::FakeProcessor processor;

    {
        // The rig, and the display with it, is destroyed while its menu stays open.
        DisplayRig rig (processor);
        rig.click (145);
    }

    ASSERT_NE (openMenu(), nullptr);
    // A choice made afterwards finds no display, so nothing is loaded.
    openMenu()->exitModalState (5);
    orvtest::pumpMessages();

    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_TRUE (processor.loads.empty());
}

TEST (PresetDisplay, ShowsTheNameInUpperCase)
{
    juce::Image pictures[3];
    const char* names[] = {"Monolith", "MONOLITH", "Monolith Two"};

    for (int i = 0; i < 3; ++i)
    {
        orvtest::FakeProcessor processor ({names[i]});
        DisplayRig rig (processor);
        rig.display.refreshName();
        // All three renders come from 290 x 32 rigs, so the pictures share a size and format for
        // the byte comparison below.
        pictures[i] = orvtest::render (rig.display);
    }

    // Compares row by row over the visible width only, because line pointers may have padding past
    // that width.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) !=
                0)
                return false;
        return true;
    };

    // The same letters in a different case must draw identical pixels; a different name must not.
    EXPECT_TRUE (same (pictures[0], pictures[1]));
    EXPECT_FALSE (same (pictures[0], pictures[2]));
}

TEST (PresetDisplay, HoverBrightensOnlyTheHoveredPart)
{
    orvtest::FakeProcessor processor;
    // A larger size than the default, so each of the three drawn parts covers enough pixels to
    // measure.
    DisplayRig rig (processor, 400, 64);
    rig.display.refreshName();

    // Drawn boxes at height 64: arrows 89.6 wide at either end, the name between them.
    const juce::Rectangle<int> left (0, 0, 89, 64), name (91, 0, 218, 64), right (311, 0, 89, 64);

    const struct
    {
        int x;
        // x = -1 means the mouse has left. The hovered part reaches full alpha 255, and the other
        // parts keep their resting values.
        int leftAlpha, nameAlpha, rightAlpha;
    } cases[] = {{-1, 153, 224, 153}, {20, 255, 224, 153}, {200, 153, 255, 153}, {380, 153, 224, 255}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        if (c.x >= 0)
            rig.move (c.x);
        else
            rig.display.mouseExit (orvtest::mouseAt (rig.display, 0, 0));

        const auto picture = orvtest::render (rig.display);
        EXPECT_EQ (maxAlphaIn (picture, left), c.leftAlpha);
        EXPECT_EQ (maxAlphaIn (picture, name), c.nameAlpha);
        EXPECT_EQ (maxAlphaIn (picture, right), c.rightAlpha);
    }
}

TEST (LegacyBadge, ReadsOneZeroSoundInTranslucentGold)
{
    orvanth::ui::LegacyBadge badge;
    badge.setSize (240, 30);
    const auto picture = orvtest::render (badge);

    // Solid strokes carry the gold at alpha 0xd9; nothing is more opaque.
    EXPECT_EQ (maxAlphaIn (picture, picture.getBounds()), 0xd9);
    // Every pixel at that top alpha belongs to a solid stroke and must carry the gold.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (const auto c = picture.getPixelAt (x, y); c.getAlpha() == 0xd9)
            {
                // A tolerance of 2 allows for rounding, since JUCE stores image colours
                // premultiplied by alpha.
                EXPECT_NEAR (c.getRed(), orvanth::ui::kGold.getRed(), 2);
                EXPECT_NEAR (c.getGreen(), orvanth::ui::kGold.getGreen(), 2);
                EXPECT_NEAR (c.getBlue(), orvanth::ui::kGold.getBlue(), 2);
            }

    // The text, in the font at 0.8 x the height (the kerning follows every glyph, the last too),
    // centred across the badge.
    const auto ink = inkBounds (picture);
    const auto font = orvanth::ui::futura (24.0f, 0.22f);
    // The measured string width includes a kerning gap after the last glyph, which draws no ink,
    // so one gap of 0.22 x the font height is taken off.
    const auto inkWidth = font.getStringWidthFloat ("1.0 SOUND") - 0.22f * font.getHeight();
    EXPECT_NEAR ((float) ink.getWidth(), inkWidth, 4.0f);
    // 120 is the centre of the 240-wide badge.
    EXPECT_NEAR ((float) ink.getCentreX(), 120.0f, 4.0f);
    // The ink keeps a one-pixel margin, so nothing is clipped at the badge edges.
    EXPECT_TRUE (picture.getBounds().reduced (1).contains (ink));
    EXPECT_GT (ink.getHeight(), 12);
}
