#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvanth
{
/** Writes factory program `index` into the parameter tree through the host-notifying
    setters, legacy mode off first. Returns false, changing nothing, for an index
    outside the table. Message thread (or whichever thread the host calls from). */
bool loadFactoryProgram (juce::AudioProcessorValueTreeState& parameters, int index);

/** The program's name, or an empty text for an index outside the table. */
juce::String factoryProgramName (int index);
} // namespace orvanth
