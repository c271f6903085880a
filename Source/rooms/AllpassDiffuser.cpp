/*
 * Configures the diffuser's stages: prepare and clear pass through to every stage, and
 * setDiffusion picks how many stages run while giving all eight the same gain and their fixed
 * delays, so stages switched on later already hold current settings.
 */
#include "rooms/AllpassDiffuser.h"

#include <algorithm>
#include <cmath>

namespace Morrowhall
{
namespace
{
// Mutually prime-ish stage delays in seconds, so the echoes of the stages do not line up.
constexpr std::array<float, AllpassDiffuser::kMaxStages> kStageSeconds{0.0010f, 0.0017f, 0.0023f, 0.0031f,
                                                                       0.0043f, 0.0053f, 0.0071f, 0.0113f};
constexpr float kBaseGain = 0.3f;
constexpr float kGainPerDiffusion = 0.4f;
} // namespace

void AllpassDiffuser::prepare (double sampleRate, float maxSeconds)
{
    for (auto& stage : stages)
        stage.prepare (sampleRate, maxSeconds);
}

void AllpassDiffuser::clear() noexcept
{
    for (auto& stage : stages)
        stage.clear();
}

void AllpassDiffuser::setDiffusion (float amount) noexcept
{
    diffusion = amount;

    // Clamped to 0..8 and truncated: amount 0.3 gives 2.4, so two stages; 0.1 gives 0.8, truncated
    // to 0 and raised to one below.
    const float scaled = std::max (0.0f, std::min (static_cast<float> (kMaxStages), 8.0f * amount));
    numStages = static_cast<std::size_t> (scaled);
    if (amount > 0.0f && numStages == 0)
        numStages = 1;

    // Gain runs from 0.3 at amount 0 to 0.7 at 1; delays are samples at each stage's own rate,
    // e.g. 0.0113 s at 48 kHz gives 542.
    const float gain = kBaseGain + kGainPerDiffusion * amount;
    for (std::size_t s = 0; s < kMaxStages; ++s)
    {
        auto& stage = stages[s];
        stage.setGain (gain);
        stage.setDelay (static_cast<std::size_t> (stage.getSampleRate() * static_cast<double> (kStageSeconds[s])));
    }
}
} // namespace Morrowhall
