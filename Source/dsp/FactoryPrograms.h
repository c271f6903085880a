#pragma once

#include <array>

namespace orvanth
{
/** One factory program: plain values for twelve of the sixteen parameters.
    "No Verb", "Eco" and "Bend Range" are user settings and belong to no program. */
struct FactoryProgram
{
    const char* name;
    float form;
    float orvanth;
    float effect;
    float attack;  // s
    float release; // s
    bool stop16;
    bool stop4;
    int synmode; // 0 Strings, 1 Halo, 2 Couple
    float space;
    int room; // 0 Alcove, 1 Cloud, 2 Void, 3 Abyss
    float roomsize;
    float roomdecay;
};

inline constexpr int kNumPresets = 10;

// Every value lies on its parameter's grid, so a load reads back exactly.
// Program 0 is the default sound, apart from its 0.52 s attack.
// clang-format off
inline constexpr std::array<FactoryProgram, kNumPresets> kPresets{{
    // name               form  orv   effect attack release 16'    4'     mode space room size  decay
    {"Monolith",          0.32f, 0.83f, 0.79f, 0.52f, 3.0f, false, false, 0, 0.73f, 3, 0.5f,  0.6f},
    {"Velvet Section",    0.0f,  0.45f, 0.09f, 0.08f, 1.2f, false, false, 0, 0.45f, 1, 0.4f,  0.45f},
    {"Cathedral Choir",   0.86f, 0.7f,  0.82f, 0.9f,  4.0f, true,  false, 1, 0.85f, 3, 0.8f,  0.8f},
    {"Tape Memory",       0.25f, 0.55f, 0.27f, 0.35f, 2.2f, false, false, 0, 0.4f,  0, 0.3f,  0.4f},
    {"Brass Monument",    0.57f, 0.5f,  0.36f, 0.18f, 1.6f, true,  false, 2, 0.5f,  1, 0.55f, 0.5f},
    {"Orbit",             0.14f, 0.9f,  0.64f, 1.2f,  4.5f, false, true,  1, 0.8f,  2, 0.9f,  0.85f},
    {"Phase Ritual",      0.71f, 0.6f,  0.45f, 0.4f,  2.5f, false, false, 0, 0.55f, 1, 0.5f,  0.55f},
    {"Event Horizon",     1.0f,  0.75f, 0.91f, 2.0f,  5.5f, true,  false, 1, 0.9f,  3, 0.85f, 0.7f},
    {"Glass Harp",        0.43f, 1.0f,  0.73f, 0.02f, 2.8f, false, true,  0, 0.7f,  2, 0.6f,  0.7f},
    {"Night Drive",       0.6f,  0.4f,  0.55f, 0.05f, 0.9f, true,  false, 2, 0.35f, 0, 0.35f, 0.3f},
}};
// clang-format on
} // namespace orvanth
