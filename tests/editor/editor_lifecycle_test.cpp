#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Opening and closing the window the way a host does, on screen, several times over: each
// editor is built anew and leaves nothing behind in the processor.
TEST (EditorLifecycle, OpensAndClosesRepeatedly)
{
    ORVTEST_REQUIRE_DISPLAY();
    OrvanthAudioProcessor processor;

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<OrvanthAudioProcessorEditor*> (editor.get()), nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());

        editor->addToDesktop (0);
        editor->setVisible (true);
        orvtest::pumpMessages();

        // A knob bound in this round still drives its parameter.
        auto& slider = static_cast<OrvanthAudioProcessorEditor&> (*editor).getKnobSlider (0);
        slider.setValue (slider.proportionOfLengthToValue (0.1 * (round + 1)), juce::sendNotificationSync);
        EXPECT_NEAR (processor.apvts.getRawParameterValue ("attack")->load(), slider.getValue(), 1.0e-5);
        EXPECT_NEAR (processor.apvts.getParameter ("attack")->getValue(), 0.1f * (float) (round + 1), 0.01f);

        editor->removeFromDesktop();
        editor.reset();
        orvtest::pumpMessages();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    // With no editor left, the parameters change without anything listening to them.
    processor.apvts.getParameter ("attack")->setValueNotifyingHost (0.5f);
    processor.apvts.getParameter ("room")->setValueNotifyingHost (1.0f);
}
} // namespace
