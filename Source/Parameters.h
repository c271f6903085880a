#pragma once

namespace orvanth::ids
{
// Parameter ids, in host index order. Stored states and host automation refer to
// these strings: never rename one.
inline constexpr const char* attack = "attack";
inline constexpr const char* form = "form";
inline constexpr const char* orvanth = "orvanth";
inline constexpr const char* effect = "effect";
inline constexpr const char* release = "release";
inline constexpr const char* reverbmute = "reverbmute";
inline constexpr const char* stop16 = "stop16";
inline constexpr const char* stop4 = "stop4";
inline constexpr const char* legacy = "legacy";
inline constexpr const char* space = "space";
inline constexpr const char* room = "room";
inline constexpr const char* roomsize = "roomsize";
inline constexpr const char* roomdecay = "roomdecay";
inline constexpr const char* synmode = "synmode";
inline constexpr const char* eco = "eco";
inline constexpr const char* bendrange = "bendrange";
} // namespace orvanth::ids

namespace orvanth::defaults
{
// Plain default values of the parameters that the voices read; a value that arrives
// as NaN or infinite is read as its default.
inline constexpr float attack = 0.524f; // s
inline constexpr float release = 3.0f;  // s
inline constexpr float form = 0.32f;
} // namespace orvanth::defaults
