/*
 * Exercises the editor's tick method by calling it with explicit times in seconds instead of
 * waiting for a timer, then reads the overlay's alpha and name, the preset display, the badge, the
 * glow phase and recorded repaints. Most tests use the fixture's shared editor and processor, so
 * program and parameter state carries from one test to the next. settledClock gives each such test
 * a start time beyond every earlier tick, with no overlay left showing. Tests that need a window
 * with no history build their own editor on the shared processor. The last test builds its own
 * processor and editor and plays MIDI through processBlock to check the glow end to end.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Converts the high-resolution millisecond counter to seconds, the unit tick takes.
double clockNow() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

class EditorTimer : public orvtest::SharedEditorTest
{
protected:
    // A clock ahead of every tick an earlier test made, with any earlier overlay run out; a test
    // advances it by less than a minute.
    static double settledClock()
    {
        // The max keeps the shared clock moving forward even when earlier tests pushed it past the
        // real counter. The first tick picks up any program change still pending, and the second,
        // 10 s later, lies past the overlay's 3.5 s run.
        clock = std::max (clock, clockNow()) + 60.0;
        editor->tick (clock);
        clock += 10.0;
        editor->tick (clock);
        EXPECT_EQ (editor->getOverlayAlpha(), 0.0f);
        return clock;
    }

    // Shared by every test in the fixture, since the editor it drives is shared too.
    static inline double clock = 0.0;

    // Paints the whole editor at scale 1 into an image, so pixels can be compared before and after
    // a change.
    static juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
};

TEST_F (EditorTimer, ProgramChangeShowsItsNameForThreeAndAHalfSeconds)
{
    const auto start = settledClock();
    processor->setCurrentProgram (3);
    // The tick after the change starts the overlay; shown records that tick's time, and the
    // table's offsets count from it.
    editor->tick (start + 0.01);
    const auto shown = start + 0.01;

    EXPECT_EQ (editor->getOverlayName(), processor->getProgramName (3));

    const struct
    {
        double after;
        float alpha;
    } ticks[] = {{0.0, 1.0f}, {1.0, 1.0f}, {2.69, 1.0f}, {3.1, 0.5f}, {3.45, 0.0625f}, {3.5, 0.0f}, {4.0, 0.0f}};

    for (const auto& t : ticks)
    {
        editor->tick (shown + t.after);
        EXPECT_NEAR (editor->getOverlayAlpha(), t.alpha, 1e-3f) << t.after << " s after the change";
    }
}

TEST_F (EditorTimer, ASecondChangeRestartsTheOverlayWithTheNewName)
{
    const auto start = settledClock();
    processor->setCurrentProgram (1);
    editor->tick (start);
    processor->setCurrentProgram (6);
    // The tick at 1.0 s restarts the run, so 3.6 s is only 2.6 s into the second overlay and 4.5 s
    // is 3.5 s in, where it has faded out.
    editor->tick (start + 1.0);

    // Past the first change's end, the second change's name still shows in full.
    editor->tick (start + 3.6);
    EXPECT_EQ (editor->getOverlayName(), processor->getProgramName (6));
    EXPECT_FLOAT_EQ (editor->getOverlayAlpha(), 1.0f);

    editor->tick (start + 4.5);
    EXPECT_EQ (editor->getOverlayAlpha(), 0.0f);
}

TEST_F (EditorTimer, OpeningTheEditorAfterProgramChangesShowsNoOverlay)
{
    processor->setCurrentProgram (2);
    processor->setCurrentProgram (5);

    // A new editor takes changes made before it existed as its starting state: its first tick
    // shows no overlay, and only a later change shows one.
    OrvanthAudioProcessorEditor another (*processor);
    another.tick (clockNow());
    EXPECT_EQ (another.getOverlayAlpha(), 0.0f);

    processor->setCurrentProgram (7);
    another.tick (clockNow());
    EXPECT_EQ (another.getOverlayAlpha(), 1.0f);
    EXPECT_EQ (another.getOverlayName(), processor->getProgramName (7));
}

TEST_F (EditorTimer, OverlayDarkensTheMiddleBandAndWritesTheNameOverIt)
{
    const auto start = settledClock();
    const auto plain = snapshot();

    processor->setCurrentProgram (4);
    editor->tick (start + 0.01);
    const auto shown = snapshot();
    // Runs the overlay out, so later tests sharing the editor start without it.
    editor->tick (start + 5.0);

    // The band is (0, 185, 1056, 70): black at 0.72 over whatever lies below.
    for (const auto y : {185, 220, 254})
    {
        const auto below = plain.getPixelAt (3, y), over = shown.getPixelAt (3, y);
        // Black at alpha 0.72 keeps 1 - 0.72 = 0.28 of each channel; the 2-level margin absorbs
        // rounding.
        EXPECT_NEAR (over.getRed(), 0.28f * below.getRed(), 2.0f) << y;
        EXPECT_NEAR (over.getGreen(), 0.28f * below.getGreen(), 2.0f) << y;
        EXPECT_NEAR (over.getBlue(), 0.28f * below.getBlue(), 2.0f) << y;
    }

    // Rows 184 and 255 lie just outside the band's rows 185 to 254.
    for (const auto y : {184, 255})
        EXPECT_EQ (shown.getPixelAt (3, y), plain.getPixelAt (3, y)) << y;

    // The name in its warm cream, centred; dimmer arrows at both ends.
    const juce::Colour cream (0xffead9b0);
    const auto countNear = [&] (juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = shown.getPixelAt (x, y);
                // Each comparison is a bool, so n counts the pixels within tolerance on all three
                // channels.
                n += std::abs (c.getRed() - colour.getRed()) <= tolerance &&
                     std::abs (c.getGreen() - colour.getGreen()) <= tolerance &&
                     std::abs (c.getBlue() - colour.getBlue()) <= tolerance;
            }
        return n;
    };

    EXPECT_GT (countNear ({300, 190, 456, 60}, cream, 12), 50);
    const auto arrowPixels = [&] (int x)
    {
        int n = 0;
        for (int y = 190; y < 250; ++y)
            for (int dx = 0; dx < 40; ++dx)
            {
                const auto over = shown.getPixelAt (x + dx, y), below = plain.getPixelAt (x + dx, y);
                // Counts pixels whose red rises more than 60 above the darkened background, that
                // is, something drawn over the band.
                n += over.getRed() > 0.28f * below.getRed() + 60.0f;
            }
        return n;
    };
    EXPECT_GT (arrowPixels (26), 5);
    // The right-hand box spans x 990 to 1029, mirroring the left one, which starts 26 pixels in.
    EXPECT_GT (arrowPixels (1056 - 66), 5);
}

TEST_F (EditorTimer, ATickPutsTheProgramNameIntoThePresetDisplay)
{
    auto& display = editor->getPresetDisplay();

    // A fresh window's display is empty until its first tick.
    OrvanthAudioProcessorEditor fresh (*processor);
    EXPECT_TRUE (fresh.getPresetDisplay().getShownName().isEmpty());
    fresh.tick (clockNow());
    EXPECT_EQ (fresh.getPresetDisplay().getShownName(), processor->getProgramName (processor->getCurrentProgram()));

    // A program change from the host reaches the display on the next tick, not before.
    processor->setCurrentProgram (0);
    editor->tick (clockNow());
    for (const auto program : {7, 2})
    {
        processor->setCurrentProgram (program);
        // The programs 7 and 2 follow 0 and then 7, so the display still shows the previous name
        // here.
        EXPECT_NE (display.getShownName(), processor->getProgramName (program));
        editor->tick (clockNow());
        EXPECT_EQ (display.getShownName(), processor->getProgramName (program));
    }
}

TEST_F (EditorTimer, CardKeyAndBadgeFollowTheParametersOnTheNextTick)
{
    auto& card = editor->getSettingsCard();
    auto& badge = editor->getLegacyBadge();

    card.setVisible (true);
    editor->tick (clockNow());
    EXPECT_FALSE (badge.isVisible());
    auto& log = orvtest::recordRepaints (card);

    const struct
    {
        const char* id;
        float normalised;
    } steps[] = {
        {"legacy", 1.0f}, {"eco", 1.0f}, {"reverbmute", 1.0f}, {"bendrange", 1.0f}, {"legacy", 0.0f},
    };

    // Each change the card shows is redrawn on the next tick, and only then. The badge, which the
    // open card would cover, stays hidden meanwhile.
    for (const auto& s : steps)
    {
        parameter (s.id).setValueNotifyingHost (s.normalised);
        // The parameter change alone must not repaint the card; only the following tick does.
        EXPECT_TRUE (log.areas.empty()) << s.id;
        editor->tick (clockNow());
        EXPECT_FALSE (log.areas.empty()) << s.id;
        EXPECT_FALSE (badge.isVisible()) << s.id;
        log.areas.clear();
    }

    // With the card closed the badge follows the legacy setting on the next tick.
    card.setVisible (false);
    for (const auto legacy : {true, false})
    {
        parameter ("legacy").setValueNotifyingHost (legacy ? 1.0f : 0.0f);
        editor->tick (clockNow());
        EXPECT_EQ (badge.isVisible(), legacy);
    }

    card.setCachedComponentImage (nullptr);
}

TEST_F (EditorTimer, GlowStepsOnEveryTickAndWithEcoOnEverySecondTick)
{
    // Eco on before the window opens: the glow moves on ticks 2, 4, 6 and so on.
    parameter ("eco").setValueNotifyingHost (1.0f);
    OrvanthAudioProcessorEditor fresh (*processor);
    auto& glow = fresh.getGlow();
    ASSERT_FALSE (glow.getSources().empty());

    // The time each tick stepped the glow by, read back from string 0's phase; 0 for no step.
    auto now = settledClock();
    const auto stepsOver = [&] (int ticks)
    {
        std::vector<float> dts;
        for (int k = 0; k < ticks; ++k)
        {
            const auto before = glow.phase[0];
            fresh.tick (now += 0.033);
            // Dividing the phase advance by the rate in radians per second recovers the time step
            // the tick used.
            dts.push_back ((glow.phase[0] - before) / (glow.rate[0] * 6.2831855f));
        }
        return dts;
    };

    const auto eco = stepsOver (6);
    // With eco on, tick 2 steps by 1/30 s and ticks 4 and 6 by 0.066 s, the two 0.033 s ticks
    // since the previous step.
    const float expected[] = {0.0f, 1.0f / 30.0f, 0.0f, 0.066f, 0.0f, 0.066f};
    for (size_t k = 0; k < eco.size(); ++k)
        EXPECT_NEAR (eco[k], expected[k], 1e-3f) << "tick " << k + 1;

    parameter ("eco").setValueNotifyingHost (0.0f);
    // Eco off: every tick steps by its own 0.033 s.
    for (auto dt : stepsOver (4))
        EXPECT_NEAR (dt, 0.033f, 1e-3f);
}

TEST_F (EditorTimer, RepaintsTheWindowWhileTheOverlayShowsAndOnceAfter)
{
    const auto start = settledClock();
    editor->setVisible (true);
    auto& log = orvtest::recordRepaints (*editor);
    const auto wholeRepaints = [&]
    {
        // Counts only repaints of the whole window, then clears the log so each call sees one
        // tick's repaints.
        const auto n = std::count (log.areas.begin(), log.areas.end(), log.whole);
        log.areas.clear();
        return n;
    };

    editor->tick (start + 0.1);
    EXPECT_EQ (wholeRepaints(), 0);

    processor->setCurrentProgram (5);
    // The change is picked up at 0.2 s, so 3.59 s is still within the overlay's run.
    const double ticks[] = {0.2, 1.0, 3.0, 3.59};
    for (auto t : ticks)
    {
        editor->tick (start + t);
        EXPECT_EQ (wholeRepaints(), 1) << t;
    }

    editor->tick (start + 3.7);
    EXPECT_EQ (editor->getOverlayAlpha(), 0.0f);
    // The tick where the alpha reaches zero still repaints once to clear the overlay; the next
    // tick repaints nothing.
    EXPECT_EQ (wholeRepaints(), 1);

    editor->tick (start + 3.8);
    EXPECT_EQ (wholeRepaints(), 0);

    editor->setCachedComponentImage (nullptr);
    editor->setVisible (false);
}

TEST_F (EditorTimer, SettingsCardRepaintsOnlyWhenItsSettingsChange)
{
    auto& card = editor->getSettingsCard();
    card.setVisible (true);
    editor->tick (clockNow());
    auto& log = orvtest::recordRepaints (card);

    // A tick with no setting changed must leave the card alone.
    editor->tick (clockNow());
    EXPECT_TRUE (log.areas.empty());

    parameter ("bendrange").setValueNotifyingHost (0.0f);
    editor->tick (clockNow());
    EXPECT_FALSE (log.areas.empty());

    card.setCachedComponentImage (nullptr);
}

// End to end: notes held in the processor light their strings' places on the knob.
TEST (EditorGlow, GlowFollowsTheStringsOfHeldNotes)
{
    ORVTEST_REQUIRE_DISPLAY();
    OrvanthAudioProcessor processor;
    std::unique_ptr<OrvanthAudioProcessorEditor> editor (
        dynamic_cast<OrvanthAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    auto& glow = editor->getGlow();
    ASSERT_FALSE (glow.getSources().empty());

    const auto draw = [&]
    {
        // Taking a snapshot forces a paint, which fills the glow's output; the copy keeps it from
        // changing on later draws.
        glow.createComponentSnapshot (glow.getLocalBounds(), true, 1.0f);
        return glow.getOutput().createCopy();
    };

    auto now = clockNow();
    const auto ticks = [&] (int n)
    {
        for (int k = 0; k < n; ++k)
            editor->tick (now += 0.033);
    };

    // Three ticks before any note give the unlit reference image.
    ticks (3);
    const auto dark = draw();

    constexpr int blockSize = 512;
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (const auto note : {48, 55, 64})
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    // 48 blocks of 512 samples at 48 kHz are 24576 samples, about 0.51 s of held notes.
    for (int block = 0; block < 48; ++block)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    int lit = 0;
    // Picks the voice with the highest glow level; on a tie the lower index stays.
    for (int i = 1; i < OrvanthAudioProcessor::kNumVoices; ++i)
        if (processor.getGlowLevel (i) > processor.getGlowLevel (lit))
            lit = i;
    ASSERT_GT (processor.getGlowLevel (lit), 0.1f);

    // The brightest place of the lit string's layer.
    const auto& layers = glow.getLayers();
    const auto layer = std::find_if (layers.begin(), layers.end(), [&] (const auto& l) { return l.string == lit; });
    ASSERT_NE (layer, layers.end());
    const auto w = dark.getWidth();
    size_t brightest = 0;
    // The layer holds three values per pixel in rows the image's width long, so pixel p lies at (p
    // % w, p / w); a strict greater-than keeps the first of equal maxima.
    for (size_t p = 0; p < layer->rgb.size() / 3; ++p)
        if (layer->rgb[3 * p] + layer->rgb[3 * p + 1] + layer->rgb[3 * p + 2] >
            layer->rgb[3 * brightest] + layer->rgb[3 * brightest + 1] + layer->rgb[3 * brightest + 2])
            brightest = p;
    const auto x = (int) brightest % w, y = (int) brightest / w;

    // Four more ticks let the glow take up the held level before the same pixel is compared.
    ticks (4);
    const auto lightened = draw();
    const auto before = dark.getPixelAt (x, y), after = lightened.getPixelAt (x, y);
    // The summed channels must rise by more than 60.
    EXPECT_GT (after.getRed() + after.getGreen() + after.getBlue(),
               before.getRed() + before.getGreen() + before.getBlue() + 60)
        << "string " << lit << " at (" << x << ", " << y << ")";

    processor.releaseResources();
}
} // namespace
