#include "PresetOverlay.h"

#include <algorithm>

namespace orvanth::ui::overlay
{
float alphaAt (double until, double now) noexcept
{
    if (!(until > now))
        return 0.0f;

    return (float) std::min (1.0, (until - now) / kFadeSeconds);
}

juce::Rectangle<float> band (int w, int h) noexcept
{
    return {0.0f, ((float) h - kBandHeight) / 2.0f, (float) w, kBandHeight};
}
} // namespace orvanth::ui::overlay
