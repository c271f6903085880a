#pragma once

#include <array>

namespace orvanth::ui
{
// The resonator glow's animation, advanced by the editor's timer: each string's envelope follows
// the square root of its published level (quick rise, slow fall), wobbles at its own rate and
// sits on a slow common breath whose depth follows the "orvanth" knob.
namespace glow
{
constexpr int kNumStrings = 8;
using Strings = std::array<float, kNumStrings>;

constexpr float kFirstStepSeconds = 1.0f / 30.0f;
constexpr double kMinStepSeconds = 0.005;
constexpr double kMaxStepSeconds = 0.2; // a stalled timer does not make the glow jump
constexpr float kRiseSeconds = 0.035f;
constexpr float kFallSeconds = 0.4f;
constexpr float kMaxLevel = 4.0f;
constexpr float kWobbleDepth = 0.09f, kSlowWobbleDepth = 0.05f, kSlowWobbleFactor = 0.37f;
constexpr float kBreathMean = 0.6f, kBreathDepth = 0.4f, kBreathRate = 0.55f, kBreathSpread = 0.8f;
constexpr float kBasePerOrvanth = 0.035f, kBaseFloor = 0.012f;
constexpr float kEnvelopeWeight = 0.72f;
constexpr float kMaxIntensity = 2.0f;
constexpr float kPhaseWrap = 1000.0f;

// Seconds the next step covers; lastStep 0 means no step was made yet.
float stepSeconds (double now, double lastStep) noexcept;

// Where a string's envelope heads for a published level: silence below 0, at most 2.
float target (float level) noexcept;

// The breath's scale for the "orvanth" knob's plain value.
float base (float orvanth) noexcept;

// One step of dt seconds at clock time `time` (seconds).
void step (const Strings& levels, float dt, float baseGlow, float time, const Strings& rate, Strings& env,
           Strings& phase, Strings& intensity) noexcept;
} // namespace glow
} // namespace orvanth::ui
