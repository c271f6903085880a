/*
 * Checks that each knob's slider is tied to its parameter and to its picture on the filmstrip
 * panel, using the suite's shared editor with every parameter reset to its default before each
 * test. Helpers find a knob's index in the editor's id list and its panel control by id. They also
 * build the picture the panel should show for one frame, by drawing the background and then that
 * frame's slice of the strip, and count differing pixels inside an area. The tests move values
 * from the host side, from the slider side and by double-click, then compare the slider, the raw
 * parameter value and the rendered pixels.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class EditorBindings : public orvtest::SharedEditorTest
{
protected:
    // Linear search over the editor's knob id list. Returns -1 when the id is not in the list.
    static int knobIndex (const juce::String& id)
    {
        const auto& ids = OrvanthAudioProcessorEditor::knobIds();
        for (int k = 0; k < (int) ids.size(); ++k)
            if (id == ids[(size_t) k])
                return k;
        return -1;
    }

    // Throws instead of returning a reference to nothing, so a misspelt id fails the test with
    // that id in the message.
    static const dialworks::FilmstripPanel::ControlInfo& control (const juce::String& id)
    {
        for (auto& c : editor->getPanel().controls)
            if (c->id == id)
                return *c;
        throw std::runtime_error ("no control " + id.toStdString());
    }

    // The panel as it should look with the given frame of one knob: background, then that frame.
    static juce::Image expectedPanel (const dialworks::FilmstripPanel::ControlInfo& knob, int frame)
    {
        auto& panel = editor->getPanel();
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // These steps copy the panel's own painting one by one. Any change to how the panel fills,
        // resamples or stretches its background must be made here too, or every frame comparison
        // fails.
        g.fillAll (juce::Colours::black);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (panel.background, panel.getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        const auto target = panel.scaleRect (knob.dest);
        // The source rectangle is row `frame` of a vertical strip. For example, frame 3 of
        // 80-pixel-high frames reads y 240 to 320 and is stretched into the scaled destination
        // rectangle.
        g.drawImage (knob.strip, target.getX(), target.getY(), target.getWidth(), target.getHeight(), 0,
                     frame * knob.frameHeight, knob.frameWidth, knob.frameHeight);
        return image;
    }

    // Compares exact colours over a half-open area: the right and bottom edges are not counted.
    static int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;
        return count;
    }
};

TEST_F (EditorBindings, EveryKnobIsBoundToItsParameterAndControl)
{
    for (int k = 0; k < OrvanthAudioProcessorEditor::kNumKnobs; ++k)
    {
        const juce::String id (OrvanthAudioProcessorEditor::knobIds()[(size_t) k]);
        auto& slider = editor->getKnobSlider (k);
        // The panel control must point at the very slider the editor hands out, so both refer to
        // the same object.
        EXPECT_EQ (control (id).slider, &slider) << id;
        EXPECT_TRUE (slider.isVisible()) << id;
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag) << id;
        // The hit rect goes through the same scaleRect as the drawing, so the slider's bounds must
        // equal the scaled hit rect exactly.
        EXPECT_EQ (slider.getBounds(), editor->getPanel().scaleRect (control (id).hit)) << id;
        // The slider holds the raw, denormalised value, not the 0..1 position.
        EXPECT_DOUBLE_EQ (slider.getValue(), rawValue (id.toRawUTF8())) << id;
    }
}

TEST_F (EditorBindings, HostChangesMoveTheSliderAndTheDrawnFrame)
{
    struct Case
    {
        const char* id;
        float normalised[3];
    };
    // Each case includes the top of the range so that the first and last shots can be told apart.
    // Orvanth starts at 0.1 instead of 0.
    const Case cases[] = {{"attack", {0.0f, 0.5f, 1.0f}}, {"orvanth", {0.1f, 0.62f, 1.0f}}};

    auto& glow = editor->getGlow();
    glow.setVisible (false); // it paints its own lit copy of the big knob

    for (const auto& c : cases)
    {
        auto& slider = editor->getKnobSlider (knobIndex (c.id));
        const auto& knob = control (c.id);
        const auto area = editor->getPanel().scaleRect (knob.dest);
        std::vector<juce::Image> shots;

        for (const auto value : c.normalised)
        {
            parameter (c.id).setValueNotifyingHost (value);
            EXPECT_NEAR (slider.getValue(), rawValue (c.id), 1.0e-6) << c.id << " at " << value;

            // The frame the panel should show. For 64 frames at a normalised value of 0.62, (64 -
            // 1) * 0.62 = 39.06, which rounds to frame 39.
            const auto frame = juce::roundToInt ((float) (knob.frames - 1) * parameter (c.id).getValue());
            const auto shot = orvtest::render (*editor);
            // Only the knob's destination area is compared, so other widgets painted elsewhere on
            // the panel do not matter.
            EXPECT_EQ (differingPixels (shot, expectedPanel (knob, frame), area), 0)
                << c.id << " at " << value << ", frame " << frame;
            shots.push_back (shot);
        }

        // Keeps the pixel checks from passing trivially on a strip whose frames are identical: the
        // lowest and highest positions must differ in more than 100 pixels.
        EXPECT_GT (differingPixels (shots.front(), shots.back(), area), 100) << c.id << ": the frames look alike";
    }

    // Shown again because the editor is shared by later tests, and SetUp resets only parameters.
    glow.setVisible (true);
    EXPECT_EQ (control ("orvanth").frames, 64);
}

TEST_F (EditorBindings, MovingASliderSetsItsParameter)
{
    auto& slider = editor->getKnobSlider (knobIndex ("effect"));
    // Maps 75% of the slider's travel, through any skew, to a raw value, so the check holds
    // whatever the parameter's range.
    const auto target = slider.proportionOfLengthToValue (0.75);
    // Synchronous notification runs the slider's listeners before the next line reads the
    // parameter.
    slider.setValue (target, juce::sendNotificationSync);
    EXPECT_NEAR (rawValue ("effect"), target, 1.0e-5);
}

TEST_F (EditorBindings, DoubleClickReturnsEveryKnobToItsDefault)
{
    for (int k = 0; k < OrvanthAudioProcessorEditor::kNumKnobs; ++k)
    {
        const auto* id = OrvanthAudioProcessorEditor::knobIds()[(size_t) k];
        auto& slider = editor->getKnobSlider (k);
        auto& p = parameter (id);
        // The default as a raw value, the unit that both the slider and rawValue use.
        const auto defaultValue = p.convertFrom0to1 (p.getDefaultValue());

        // Moves to the far side of the range from the default so that the ASSERT proves the knob
        // really left it. A default of 0.3 goes to 0.95, and a default of 0.8 goes to 0.05.
        p.setValueNotifyingHost (p.getDefaultValue() > 0.5f ? 0.05f : 0.95f);
        ASSERT_GT (std::abs (rawValue (id) - defaultValue), 1.0e-3) << id;

        // The double-click is placed just inside the slider's top-left corner.
        slider.mouseDoubleClick (orvtest::mouseAt (slider, 5, 5));
        EXPECT_NEAR (rawValue (id), defaultValue, 1.0e-5) << id;
        EXPECT_NEAR (slider.getValue(), defaultValue, 1.0e-5) << id;
    }
}
} // namespace
