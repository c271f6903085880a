#pragma once

#include <atomic>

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

/** Reads a live value, or the fallback when the parameter is absent. */
inline float readParam (const std::atomic<float>* p, float fallback) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}

/** Flags are on above one half; absent flags are off. */
inline bool readFlag (const std::atomic<float>* p) noexcept { return readParam (p, 0.0f) > 0.5f; }
} // namespace orvanth
