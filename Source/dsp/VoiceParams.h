#pragma once

#include <atomic>
#include <cmath>

namespace orvanth
{
/** Live parameter values a voice reads. A null pointer means the parameter is
    absent and the voice falls back to its built-in default. */
struct VoiceParams
{
    std::atomic<float>* attack = nullptr;    // seconds
    std::atomic<float>* release = nullptr;   // seconds
    std::atomic<float>* form = nullptr;      // 0..1 timbre position
    std::atomic<float>* stop16 = nullptr;    // flag
    std::atomic<float>* stop4 = nullptr;     // flag
    std::atomic<float>* legacy = nullptr;    // flag
    std::atomic<float>* eco = nullptr;       // flag
    std::atomic<float>* bendrange = nullptr; // choice index 0..5
};

/** Reads a live value: `absent` when the parameter is absent, `fallback` (its default)
    when the value is NaN or infinite, so automation gone wrong never reaches a state. */
inline float readParam (const std::atomic<float>* p, float absent, float fallback) noexcept
{
    if (p == nullptr)
        return absent;
    const float v = p->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

/** Flags are on above one half; absent and non-finite flags are off, their default. */
inline bool readFlag (const std::atomic<float>* p) noexcept { return readParam (p, 0.0f, 0.0f) > 0.5f; }
} // namespace orvanth
