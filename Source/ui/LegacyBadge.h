#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvanth::ui
{
// The caption shown above the setup chip while the first-version sound is on. The editor keeps
// it mouse-transparent and decides when it is visible.
class LegacyBadge : public juce::Component
{
public:
    LegacyBadge() = default;
    ~LegacyBadge() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LegacyBadge)
};
} // namespace orvanth::ui
