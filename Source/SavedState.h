#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvanth::state
{
/** Root attribute that marks a state written by this version. A state without it
    comes from the first version and opens in legacy mode. Its value is never read. */
inline constexpr const char* kVersionAttribute = "orvanthStateVersion";
inline constexpr const char* kVersion = "2";

/** Replaces `destination` with the parameter tree as one line of XML in JUCE's
    binary XML envelope ("VC2!", length, text, zero byte). Not the audio thread. */
void write (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination);

/** Restores a block written by `write` (or by the first version). Malformed input
    changes nothing and returns false. Every accepted state sets every parameter:
    to its stored value, or to its default where the value is missing or not finite.
    Not the audio thread. */
bool restore (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);

/** The XML text inside an envelope, or an empty text when the envelope is malformed. */
juce::String readEnvelope (const void* data, int sizeInBytes);
} // namespace orvanth::state
