#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvtest
{
// One processor and one editor shared by every test of a suite: building the editor decodes
// every panel picture, which takes far longer than any single test. Each test starts with all
// parameters at their defaults.
class SharedEditorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (std::getenv ("DISPLAY") == nullptr || !ignoreXErrors())
            return;

        processor = std::make_unique<OrvanthAudioProcessor>();
        editor.reset (dynamic_cast<OrvanthAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    }

    static void TearDownTestSuite()
    {
        editor.reset();
        processor.reset();
    }

    void SetUp() override
    {
        ORVTEST_REQUIRE_DISPLAY();
        ASSERT_NE (editor, nullptr);

        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        editor->refreshChoiceChips();
    }

    void TearDown() override
    {
        if (editor != nullptr && editor->getSettingsCard().isVisible())
            editor->getSettingsCard().setVisible (false);
    }

    static juce::RangedAudioParameter& parameter (const char* id) { return *processor->apvts.getParameter (id); }
    static float rawValue (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); }

    static inline std::unique_ptr<OrvanthAudioProcessor> processor;
    static inline std::unique_ptr<OrvanthAudioProcessorEditor> editor;
};

// The shared editor, with what the host hears from its processor recorded during each test.
class SharedEditorHostTest : public SharedEditorTest
{
protected:
    void SetUp() override
    {
        SharedEditorTest::SetUp();
        if (editor != nullptr)
            processor->addListener (&host);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            processor->removeListener (&host);
        SharedEditorTest::TearDown();
    }

    HostLog host;
};
} // namespace orvtest
