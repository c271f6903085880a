/*
 * Advances the per-string glow. stepSeconds picks a clamped time step, target turns a level into
 * an envelope goal, and step moves each envelope and phase by that step and writes a clamped
 * intensity.
 */
#include "GlowAnimation.h"

#include <algorithm>
#include <cmath>

namespace orvanth::ui::glow
{
float stepSeconds (double now, double lastStep) noexcept
{
    // Example: now 10.5 after 10.0 clamps to 0.2 s, while a clock running backwards gets the 0.005
    // s floor.
    if (lastStep <= 0.0)
        return kFirstStepSeconds;

    const auto d = now - lastStep;
    return (float) (d < kMinStepSeconds ? kMinStepSeconds : std::min (kMaxStepSeconds, d));
}

float target (float level) noexcept { return level >= 0.0f ? std::sqrt (std::min (kMaxLevel, level)) : 0.0f; }

float base (float orvanth) noexcept { return kBasePerOrvanth * orvanth + kBaseFloor; }

void step (const Strings& levels, float dt, float baseGlow, float time, const Strings& rate, Strings& env,
           Strings& phase, Strings& intensity) noexcept
{
    constexpr float twoPi = 6.2831855f;
    const auto cUp = std::exp (-dt / kRiseSeconds);
    const auto cDown = std::exp (-dt / kFallSeconds);

    for (int i = 0; i < kNumStrings; ++i)
    {
        const auto goal = target (levels[(size_t) i]);
        auto& e = env[(size_t) i];
        const auto c = e < goal ? cUp : cDown;
        // This is a one-pole follower. At dt 1/30 s, a rise closes about 61% of the gap per step
        // and a fall about 8%.
        e += (1.0f - c) * (goal - e);

        auto& p = phase[(size_t) i];
        p += rate[(size_t) i] * (twoPi * dt);
        if (p > kPhaseWrap)
            p -= kPhaseWrap;

        const auto wobble =
            1.0f + kWobbleDepth * std::sin (p) + kSlowWobbleDepth * std::sin (kSlowWobbleFactor * p + (float) i);
        const auto breath = kBreathMean + kBreathDepth * std::sin (kBreathRate * time + kBreathSpread * (float) i);
        const auto v = breath * baseGlow + wobble * e * kEnvelopeWeight;
        intensity[(size_t) i] = v < 0.0f ? 0.0f : std::min (kMaxIntensity, v);
    }
}
} // namespace orvanth::ui::glow
