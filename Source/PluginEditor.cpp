/*
 * Builds the editor from a filmstrip panel whose layout, images and pad rectangles come from a
 * JSON manifest and PNGs embedded in PanelData. Knobs, chips, preset display, badge, settings card
 * and logo link are placed over it by scaling design coordinates to the window size. Knob sliders
 * and the two stop chips stay in step with their parameters through attachments, while the mode
 * and room chips, the setup chip and the settings card are re-read from raw parameter values on
 * each timer tick. The same tick drives the program-name overlay and the glow animation. The
 * constructor reads the geometry before its final setSize, whose first layout depends on it.
 */
#include "PluginEditor.h"

#include "PanelData.h"
#include "ui/GlowAnimation.h"
#include "ui/ManifestGeometry.h"

#include <cmath>
#include <utility>
#include <vector>

#ifndef ORVANTH_MAKER_URL
#error "ORVANTH_MAKER_URL comes from the build (CMake cache variable of the same name)"
#endif

namespace
{
// Index k selects knobSliders[k] and knobAttachments[k]; each string is used both as a parameter
// id and to find the panel control with the same id in bindKnobs.
constexpr std::array<const char*, OrvanthAudioProcessorEditor::kNumKnobs> kKnobIds{
    "attack", "form", "orvanth", "effect", "release", "space", "roomsize", "roomdecay"};

// Each name is a stem for the chip images and, with a pad_ prefix, for the manifest pad; chip k
// shows on when the choice value rounds to k.
constexpr const char* kModeChipNames[] = {"synmode_strings", "synmode_halo", "synmode_couple"};
constexpr const char* kRoomChipNames[] = {"room_alcove", "room_cloud", "room_void", "room_abyss"};
// Names the glow's layers in the manifest, the panel control the glow covers, and the parameter
// that sets the glow's base level.
constexpr const char* kGlowId = "orvanth";
constexpr float kChipPadGrowth = 12.0f; // design pixels around each pad that still belong to its chip

// The name must be the generated resource name, the file name with dots made underscores; an
// unknown name gives an invalid image, which the chips just skip drawing.
juce::Image loadResourceImage (const juce::String& resourceName)
{
    int size = 0;

    if (const auto* data = PanelData::getNamedResource (resourceName.toRawUTF8(), size))
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);

    return {};
}

// The smallest integer rectangle that contains r.
juce::Rectangle<int> enclosing (juce::Rectangle<float> r)
{
    const auto x = (int) std::floor (r.getX());
    const auto y = (int) std::floor (r.getY());
    // Right and bottom are rounded up apart from the origin, so a span from 10.4 to 15.6 gives x
    // 10 and width 6, not the width 5 that rounding the width alone would give.
    return {x, y, (int) std::ceil (r.getRight()) - x, (int) std::ceil (r.getBottom()) - y};
}

// Size over design size, or 1 when the manifest gave no usable design size.
float scaleFor (int size, float designSize) { return designSize > 0.0f ? (float) size / designSize : 1.0f; }
} // namespace

//==============================================================================
OrvanthAudioProcessorEditor::Chip::Chip()
    : juce::Button ({})
{
}

OrvanthAudioProcessorEditor::Chip::~Chip() = default;

void OrvanthAudioProcessorEditor::Chip::paintButton (juce::Graphics& g, bool shouldDrawAsHighlighted,
                                                     bool shouldDrawAsDown)
{
    // An image that failed to load leaves the chip transparent apart from the hover or press
    // shade.
    const auto& picture = getToggleState() ? onImage : offImage;

    if (picture.isValid())
        g.drawImage (picture, imageRect, juce::RectanglePlacement::stretchToFit);

    // The shade covers only the pad, not the larger image area, with corners rounded in proportion
    // to the pad height.
    if (shouldDrawAsHighlighted || shouldDrawAsDown)
    {
        g.setColour (shouldDrawAsDown ? juce::Colour (0x2e000000) : juce::Colour (0x0dffffff));
        g.fillRoundedRectangle (padRect, 0.12f * padRect.getHeight());
    }
}

// The point must also lie in hitArea, which clipChipHitAreas may have trimmed, so chips whose
// bounds overlap each answer only on their own side of the dividing line.
bool OrvanthAudioProcessorEditor::Chip::hitTest (int x, int y)
{
    return hitArea.contains ((float) x, (float) y) && juce::Button::hitTest (x, y);
}

//==============================================================================
const std::array<const char*, OrvanthAudioProcessorEditor::kNumKnobs>& OrvanthAudioProcessorEditor::knobIds()
{
    return kKnobIds;
}

// The glow only keeps the panel's address, which is valid before the panel is constructed.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wuninitialized")
OrvanthAudioProcessorEditor::OrvanthAudioProcessorEditor (OrvanthAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
    , settingsCard (p.apvts)
    , presetDisplay (p)
    , glow (panel)
    // Given at construction: assigning a URL later copies its empty post data through a null
    // pointer inside the framework.
    , logoLink ({}, juce::URL (ORVANTH_MAKER_URL))
{
    // The badge only displays; clicks pass through to what lies beneath it.
    legacyBadge.setInterceptsMouseClicks (false, false);

    auto manifestText = juce::String::createStringFromData (PanelData::orvanth_v3_manifest_json,
                                                            PanelData::orvanth_v3_manifest_jsonSize);
    // Turns '.', '-' and ' ' into '_', so 'glow_a.png' looks up 'glow_a_png'; the panel and the
    // glow share this loader.
    const dialworks::FilmstripPanel::ImageLoader loadImageByFileName = [] (const juce::String& fileName)
    { return loadResourceImage (fileName.replaceCharacters (".- ", "___")); };

    // Must come before bindKnobs, which searches the controls this creates.
    panel.loadManifest (manifestText, loadImageByFileName);
    addAndMakeVisible (panel);

    {
        // The glow layers and the pad geometry are read from a separate parse of the same text.
        const auto root = juce::JSON::parse (manifestText);

        // Without layers for it in the manifest, the glow is never added to the panel.
        if (glow.loadLayers (root, kGlowId, loadImageByFileName))
            panel.addAndMakeVisible (glow);

        readGeometry (root);
    }

    bindKnobs();

    // Only the stop chips flip on click; the mode, room and setup chips have their states set by
    // code.
    stop16Chip.setClickingTogglesState (true);
    stop4Chip.setClickingTogglesState (true);
    panel.addAndMakeVisible (stop16Chip);
    panel.addAndMakeVisible (stop4Chip);

    loadChipImages (stop16Chip, "stop16");
    loadChipImages (stop4Chip, "stop4");
    loadChipImages (setupChip, "setup");
    for (int k = 0; k < kNumModes; ++k)
        loadChipImages (modeChips[(size_t) k], kModeChipNames[k]);
    for (int k = 0; k < kNumRooms; ++k)
        loadChipImages (roomChips[(size_t) k], kRoomChipNames[k]);

    setupChip.onClick = [this] { toggleSettingsCard(); };
    panel.addAndMakeVisible (setupChip);
    panel.addAndMakeVisible (presetDisplay);
    panel.addChildComponent (legacyBadge);
    // Added to the editor after the panel, so the card lies above all the panel's children.
    addChildComponent (settingsCard);

    // The attachments keep the stop chips and their parameters in step both ways, which is why
    // refreshChoiceChips leaves these two alone.
    stop16Attachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.apvts, "stop16", stop16Chip);
    stop4Attachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.apvts, "stop4", stop4Chip);

    for (int k = 0; k < kNumModes; ++k)
    {
        // k is captured by value so each chip passes its own index.
        modeChips[(size_t) k].onClick = [this, k] { selectModeChip (k); };
        panel.addAndMakeVisible (modeChips[(size_t) k]);
    }

    for (int k = 0; k < kNumRooms; ++k)
    {
        roomChips[(size_t) k].onClick = [this, k] { selectRoomChip (k); };
        panel.addAndMakeVisible (roomChips[(size_t) k]);
    }

    // Sets the chips' states before the first tick.
    refreshChoiceChips();

    // An empty text paints nothing: the logo in the background is the link's face.
    logoLink.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoLink.setTooltip (logoLink.getURL().getDomain());
    panel.addAndMakeVisible (logoLink);

    // Listening to every child's mouse events lets mouseDown close the card on a click anywhere
    // outside it, even on a child that handles the click itself.
    addMouseListener (this, true);
    // Starting from the current counter keeps the overlay from showing a change made before the
    // editor opened.
    lastProgramCounter = processorRef.getProgramChangeCounter();
    // Focus lets the left and right arrows step through programs.
    setWantsKeyboardFocus (true);
    setSize (kWidth, kHeight);
    startTimer (kTimerMs);
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

OrvanthAudioProcessorEditor::~OrvanthAudioProcessorEditor()
{
    // Stopping first means no tick runs while members are being torn down.
    stopTimer();
    removeMouseListener (this);
}

void OrvanthAudioProcessorEditor::readGeometry (const juce::var& root)
{
    // Pad rectangles stay in design pixels and the logo and panel sizes in the manifest's own
    // units; resized scales each by its own reference size.
    const auto geometry = orvanth::ui::readManifestGeometry (root);
    designWidth = geometry.designWidth;
    designHeight = geometry.designHeight;
    std::copy (geometry.logoMm.begin(), geometry.logoMm.end(), logoMm);
    std::copy (geometry.panelMm.begin(), geometry.panelMm.end(), panelMm);
    padRects = geometry.padRects;
}

void OrvanthAudioProcessorEditor::bindKnobs()
{
    // The first panel control with a matching id takes the slider, styled as an invisible rotary
    // drag with no text box, and the panel listens to it.
    for (size_t k = 0; k < kKnobIds.size(); ++k)
    {
        auto& slider = knobSliders[k];
        const juce::String id (kKnobIds[k]);

        for (auto& control : panel.controls)
        {
            if (control->id != id)
                continue;

            control->slider = &slider;
            slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setLookAndFeel (&panel.invisibleLnF);
            slider.addListener (&panel);
            panel.addAndMakeVisible (slider);
            // Re-running the panel's layout after each binding lets it place the slider it now
            // holds.
            panel.resized();
            break;
        }

        // The attachment is made even when no control matched; the slider then still follows the
        // parameter but is never shown.
        knobAttachments[k] =
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.apvts, id, slider);

        // Double-click returns the slider to the parameter's default, converted from normalized to
        // plain.
        if (auto* parameter = processorRef.apvts.getParameter (id))
            slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
}

//==============================================================================
void OrvanthAudioProcessorEditor::loadChipImages (Chip& chip, const char* name)
{
    // For name 'stop16' this loads chip_stop16_off_png and chip_stop16_on_png.
    const auto stem = juce::String ("chip_") + name;
    chip.offImage = loadResourceImage (stem + "_off_png");
    chip.onImage = loadResourceImage (stem + "_on_png");
}

void OrvanthAudioProcessorEditor::setChoice (const char* parameterId, int index)
{
    if (auto* parameter = processorRef.apvts.getParameter (parameterId))
    {
        // The gesture brackets the change so the host records it as one edit.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        parameter->endChangeGesture();
    }

    // Refreshing at once keeps the chips from showing the old choice until the next tick.
    refreshChoiceChips();
}

void OrvanthAudioProcessorEditor::refreshChoiceChips()
{
    const auto rawValue = [this] (const char* id)
    {
        const auto* value = processorRef.apvts.getRawParameterValue (id);
        // A missing parameter reads as -1, which matches no chip, so every chip shows off.
        return value != nullptr ? juce::roundToInt (value->load()) : -1;
    };

    const auto mode = rawValue ("synmode");
    const auto room = rawValue ("room");

    // dontSendNotification keeps setting the state from firing the chips' onClick handlers.
    for (int k = 0; k < kNumModes; ++k)
        modeChips[(size_t) k].setToggleState (mode == k, juce::dontSendNotification);

    for (int k = 0; k < kNumRooms; ++k)
        roomChips[(size_t) k].setToggleState (room == k, juce::dontSendNotification);
}

void OrvanthAudioProcessorEditor::toggleSettingsCard()
{
    settingsCard.setVisible (!settingsCard.isVisible());
    setupChip.setToggleState (settingsCard.isVisible(), juce::dontSendNotification);
    refreshLegacyBadge();
}

// The open card would cover half the badge; its own "1.0 SOUND" row shows the same setting.
void OrvanthAudioProcessorEditor::refreshLegacyBadge()
{
    legacyBadge.setVisible (rawParameter ("legacy") > 0.5f && !settingsCard.isVisible());
}

//==============================================================================
void OrvanthAudioProcessorEditor::timerCallback() { tick (juce::Time::getMillisecondCounterHiRes() * 0.001); }

float OrvanthAudioProcessorEditor::rawParameter (const char* id) const
{
    const auto* value = processorRef.apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

void OrvanthAudioProcessorEditor::tick (double now)
{
    namespace overlay = orvanth::ui::overlay;

    // A new counter value means the current program changed since the last tick; the overlay then
    // shows its name for overlay::kShowSeconds.
    if (const auto counter = processorRef.getProgramChangeCounter(); counter != lastProgramCounter)
    {
        lastProgramCounter = counter;
        overlayName = processorRef.getProgramName (processorRef.getCurrentProgram());
        overlayUntilSeconds = now + overlay::kShowSeconds;
    }

    // Repainted on every tick while it shows, and once more to clear it.
    if (overlayUntilSeconds > now)
    {
        overlayAlpha = overlay::alphaAt (overlayUntilSeconds, now);
        repaint();
    }
    else if (overlayAlpha > 0.0f)
    {
        overlayAlpha = 0.0f;
        repaint();
    }

    // Polled because the host or the settings card can change these parameters without going
    // through the chips.
    refreshChoiceChips();
    refreshSettingsCard();
    presetDisplay.refreshName();

    refreshLegacyBadge();
    // Re-synced here because mouseDown can hide the card without touching the chip.
    setupChip.setToggleState (settingsCard.isVisible(), juce::dontSendNotification);

    // Eco mode animates the glow at half the rate.
    if (rawParameter ("eco") > 0.5f)
    {
        // With eco on, every tick whose old counter is even returns before stepping; stepGlow
        // passes the time since its own last run, so a skipped tick becomes one longer step.
        const auto old = glowTickCounter++;

        if (old % 2 == 0)
            return;
    }

    stepGlow (now);
}

void OrvanthAudioProcessorEditor::refreshSettingsCard()
{
    // Packs each row's state into one hexadecimal digit and repaints only when the packed key
    // changes; rows on, off and choice 2 give 0x102, which is 258.
    int key = 0;

    for (const auto& row : settingsCard.getRows())
    {
        const auto* value = processorRef.apvts.getRawParameterValue (row.paramId);
        int digit = 0;

        if (row.choice)
            digit = value != nullptr ? juce::roundToInt (value->load()) : 0;
        else
            digit = value != nullptr ? ((value->load() > 0.5f) != row.invert) : row.invert;

        key = key * 16 + digit;
    }

    if (key != settingsCard.lastKey)
    {
        settingsCard.lastKey = key;
        settingsCard.repaint();
    }
}

void OrvanthAudioProcessorEditor::stepGlow (double now)
{
    namespace anim = orvanth::ui::glow;

    // With no layers loaded there is nothing to animate.
    if (glow.getSources().empty())
        return;

    anim::Strings levels;
    for (int i = 0; i < anim::kNumStrings; ++i)
        levels[(size_t) i] = processorRef.getGlowLevel (i);

    // anim::step receives the glow's rate, env, phase and intensity along with the string levels,
    // the elapsed time and the base from the glow knob.
    anim::step (levels, anim::stepSeconds (now, lastGlowTickSeconds), anim::base (rawParameter (kGlowId)), (float) now,
                glow.rate, glow.env, glow.phase, glow.intensity);

    glow.update();
    // Updated only after a step, so ticks that eco mode skips fold into the next step's elapsed
    // time.
    lastGlowTickSeconds = now;
}

void OrvanthAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

// Drawn over the panel and all its children: a dark band whose opacity follows the fade, then the
// name and the arrows.
void OrvanthAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (overlayAlpha <= 0.0f || overlayName.isEmpty())
        return;

    namespace overlay = orvanth::ui::overlay;
    g.setColour (juce::Colours::black.withAlpha (overlay::kBandOpacity * overlayAlpha));
    g.fillRect (overlay::band (getWidth(), getHeight()));
    drawPresetOverlay (g, overlayAlpha);
}

void OrvanthAudioProcessorEditor::drawPresetOverlay (juce::Graphics& g, float alpha) const
{
    namespace overlay = orvanth::ui::overlay;
    const juce::Colour text (overlay::kTextColour);
    const auto w = getWidth();
    const auto h = getHeight();

    // Clamped because the fade value is multiplied by overlay opacity factors before use.
    g.setColour (text.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
    g.setFont (overlayNameFont);
    g.drawText (overlayName.toUpperCase(), getLocalBounds(), juce::Justification::centred, false);

    g.setColour (text.withAlpha (juce::jlimit (0.0f, 1.0f, overlay::kArrowOpacity * alpha)));
    g.setFont (juce::Font (overlay::kArrowHeight, juce::Font::plain));
    // Single angle quotes, U+2039 and U+203A, mark the arrow keys, each in a box kArrowWidth wide
    // and kArrowInset from its edge.
    g.drawText (juce::String::charToString (0x2039), overlay::kArrowInset, 0, overlay::kArrowWidth, h,
                juce::Justification::centredLeft, false);
    g.drawText (juce::String::charToString (0x203a), w - overlay::kArrowInset - overlay::kArrowWidth, 0,
                overlay::kArrowWidth, h, juce::Justification::centredRight, false);
}

//==============================================================================
bool OrvanthAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto n = processorRef.getNumPrograms();

    // Returning false leaves the key to other handlers.
    if (n <= 0)
        return false;

    const auto current = processorRef.getCurrentProgram();
    int next = 0;

    // Left adds n - 1 instead of subtracting 1 so the modulo below stays non-negative: with n 8
    // and current 0, left gives 7 % 8, which is 7.
    if (key.getKeyCode() == juce::KeyPress::rightKey)
        next = current + 1;
    else if (key.getKeyCode() == juce::KeyPress::leftKey)
        next = current + n - 1;
    else
        return false;

    // Modified arrows are left to the host or other components.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    // Like a host's program change: the overlay shows it, and the host is not told.
    processorRef.setCurrentProgram (next % n);
    return true;
}

void OrvanthAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // Taking focus back on any click keeps the arrow keys working after a slider or chip was used.
    grabKeyboardFocus();

    if (!settingsCard.isVisible())
        return;

    // Since the editor listens to all its children, this is the component actually clicked, not
    // necessarily the editor.
    auto* hit = event.eventComponent;

    // The setup chip's own click closes the card.
    if (hit == &setupChip)
        return;

    // A click on the card or any of its descendants keeps it open.
    for (auto* c = hit; c != nullptr; c = c->getParentComponent())
        if (c == &settingsCard)
            return;

    settingsCard.setVisible (false);
    refreshLegacyBadge();
}

void OrvanthAudioProcessorEditor::placeChip (Chip& chip, const juce::String& name)
{
    // A chip whose pad the manifest lacks keeps its current bounds, zero-sized before its first
    // placement.
    const auto found = padRects.find ("pad_" + name);

    if (found == padRects.end())
        return;

    const auto& pad = found->second;
    const auto sx = scaleFor (getWidth(), (float) designWidth);
    const auto sy = scaleFor (getHeight(), (float) designHeight);

    // The pad is snapped outward to whole design pixels and grown, then scaled: x 100.5 and width
    // 40 at scale 0.5 give left 88 and right 153, so x 44 and width 32.5, which enclosing turns
    // into x 44 and width 33.
    const auto left = std::floor (pad.getX()) - kChipPadGrowth;
    const auto top = std::floor (pad.getY()) - kChipPadGrowth;
    const auto right = std::ceil (pad.getRight()) + kChipPadGrowth;
    const auto bottom = std::ceil (pad.getBottom()) + kChipPadGrowth;
    const juce::Rectangle<float> grown (left * sx, top * sy, (right - left) * sx, (bottom - top) * sy);

    const auto bounds = enclosing (grown);
    chip.setBounds (bounds);

    // The rectangles are stored relative to the chip's own origin, as paintButton draws in local
    // coordinates; hitArea restarts as the whole chip on each placement, before clipChipHitAreas
    // trims it.
    const auto origin = bounds.getPosition().toFloat();
    chip.hitArea = chip.getLocalBounds().toFloat();
    chip.imageRect = grown - origin;
    // Unlike imageRect, padRect is the pad as given, neither snapped nor grown.
    chip.padRect =
        juce::Rectangle<float> (pad.getX() * sx, pad.getY() * sy, pad.getWidth() * sx, pad.getHeight() * sy) - origin;
}

// Each chip's area reaches 12 design pixels beyond its pad, further than half the gap between
// neighbouring pads in a row: where two areas meet, the point halfway between the pads divides them.
void OrvanthAudioProcessorEditor::clipChipHitAreas()
{
    std::vector<Chip*> chips{&stop16Chip, &stop4Chip, &setupChip};
    for (auto& chip : modeChips)
        chips.push_back (&chip);
    for (auto& chip : roomChips)
        chips.push_back (&chip);

    // Adding the chip's position moves a local rectangle into panel coordinates, where two chips
    // can be compared.
    const auto inPanel = [] (const Chip& chip, juce::Rectangle<float> r) { return r + chip.getPosition().toFloat(); };

    for (size_t a = 0; a < chips.size(); ++a)
    {
        for (size_t b = a + 1; b < chips.size(); ++b)
        {
            auto* first = chips[a];
            auto* second = chips[b];

            if (!inPanel (*first, first->hitArea).intersects (inPanel (*second, second->hitArea)))
                continue;

            auto padA = inPanel (*first, first->padRect);
            auto padB = inPanel (*second, second->padRect);

            // Ordering by x makes first the left pad; pads apart horizontally are divided by a
            // vertical line at the middle of their gap, e.g. right edge 100 and left edge 110 give
            // 105.
            if (padA.getX() > padB.getX())
            {
                std::swap (first, second);
                std::swap (padA, padB);
            }

            if (padA.getRight() <= padB.getX())
            {
                const auto middle = 0.5f * (padA.getRight() + padB.getX());
                // jmin and jmax keep a boundary already set closer by another neighbour from being
                // widened again.
                first->hitArea.setRight (juce::jmin (first->hitArea.getRight(), middle - (float) first->getX()));
                second->hitArea.setLeft (juce::jmax (second->hitArea.getX(), middle - (float) second->getX()));
                continue;
            }

            // Pads that overlap in x but not in y are divided the same way by a horizontal line.
            if (padA.getY() > padB.getY())
            {
                std::swap (first, second);
                std::swap (padA, padB);
            }

            // Pads that overlap on both axes keep their overlapping areas.
            if (padA.getBottom() <= padB.getY())
            {
                const auto middle = 0.5f * (padA.getBottom() + padB.getY());
                first->hitArea.setBottom (juce::jmin (first->hitArea.getBottom(), middle - (float) first->getY()));
                second->hitArea.setTop (juce::jmax (second->hitArea.getY(), middle - (float) second->getY()));
            }
        }
    }
}

void OrvanthAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    panel.setBounds (0, 0, w, h);

    const auto knob = panel.getControlState (kGlowId);

    // A zero frame width is taken as no such control, leaving the glow as it was.
    if (knob.frameWidth > 0)
    {
        glow.knobRect = {knob.dest.getX(), knob.dest.getY(), knob.dest.getWidth(), knob.dest.getHeight()};
        // The glow scales both axes by the panel's design width, while the chips scale x and y
        // apart from the manifest geometry.
        const auto s = scaleFor (panel.getWidth(), (float) panel.designWidth);
        glow.setBounds (enclosing (knob.dest.toFloat() * s));
        glow.cachedW = 0;
        glow.cachedH = 0;
    }

    placeChip (stop16Chip, "stop16");
    placeChip (stop4Chip, "stop4");
    placeChip (setupChip, "setup");

    if (const auto preset = padRects.find ("pad_preset"); preset != padRects.end())
    {
        const auto sx = scaleFor (w, (float) designWidth);
        const auto sy = scaleFor (h, (float) designHeight);
        const auto& r = preset->second;
        presetDisplay.setBounds (enclosing ({r.getX() * sx, r.getY() * sy, r.getWidth() * sx, r.getHeight() * sy}));
    }

    // Must follow the setup chip's placement; the card's reference point is floored at 48 and 240,
    // so its corner never lies above or left of 8, 8.
    const auto setup = setupChip.getBounds();
    legacyBadge.setBounds (setup.getX(), setup.getY() - 16, setup.getWidth(), 12);
    settingsCard.setBounds (juce::jmax (setup.getX(), 48) - 40, juce::jmax (setup.getY(), 240) - 232, 340, 224);

    for (int k = 0; k < kNumModes; ++k)
        placeChip (modeChips[(size_t) k], kModeChipNames[k]);

    for (int k = 0; k < kNumRooms; ++k)
        placeChip (roomChips[(size_t) k], kRoomChipNames[k]);

    // Must follow every placement, since it compares final positions.
    clipChipHitAreas();

    // Scaling by the panel's size in the manifest's units maps the logo to window pixels: a logo
    // 20 wide on a panel 200 wide in a 1000-pixel window spans 100 pixels.
    const auto dx = scaleFor (w, panelMm[0]);
    const auto dy = scaleFor (h, panelMm[1]);
    logoLink.setBounds (enclosing ({logoMm[0] * dx, logoMm[1] * dy, logoMm[2] * dx, logoMm[3] * dy}));
}
