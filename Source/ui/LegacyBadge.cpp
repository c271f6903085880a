/*
 * Paints the fixed caption "1.0 SOUND" centred in translucent gold, with the font height a set
 * share of the badge height so the text scales with it.
 */
#include "LegacyBadge.h"

#include "Palette.h"

namespace orvanth::ui
{
namespace
{
constexpr juce::uint8 kBadgeAlpha = 0xd9;
constexpr float kFontFactor = 0.8f; // font height in badge heights
} // namespace

LegacyBadge::~LegacyBadge() = default;

void LegacyBadge::paint (juce::Graphics& g)
{
    g.setColour (kGold.withAlpha (kBadgeAlpha));
    g.setFont (futura (kFontFactor * (float) getHeight(), 0.22f));
    g.drawText ("1.0 SOUND", getLocalBounds().toFloat(), juce::Justification::centred, true);
}
} // namespace orvanth::ui
