#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>

namespace orvanth
{
/** The framework's synthesiser with an allocation-free voice-stealing choice.

    JUCE 7's own findVoiceToSteal clears (and so frees) its candidate array on every
    steal and grows it again: a malloc and a free on the audio thread each time a
    voice is stolen. This picks the same voice by the same rules from a fixed array. */
class OrvanthSynthesiser final : public juce::Synthesiser
{
public:
    static constexpr int kMaxVoices = 32;

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel,
                                              int midiNoteNumber) const override
    {
        if (voices.size() > kMaxVoices)
            return juce::Synthesiser::findVoiceToSteal (sound, midiChannel, midiNoteNumber);

        // Protect the lowest and highest notes that are still held (not released).
        juce::SynthesiserVoice* low = nullptr;
        juce::SynthesiserVoice* top = nullptr;

        std::array<juce::SynthesiserVoice*, kMaxVoices> usable {};
        int count = 0;

        for (auto* voice : voices)
        {
            if (! voice->canPlaySound (sound))
                continue;

            usable[(size_t) count++] = voice;

            if (! voice->isPlayingButReleased())
            {
                const auto note = voice->getCurrentlyPlayingNote();
                if (low == nullptr || note < low->getCurrentlyPlayingNote())
                    low = voice;
                if (top == nullptr || note > top->getCurrentlyPlayingNote())
                    top = voice;
            }
        }

        // Oldest first (note-on stamps are unique, so the order is total). An insertion
        // sort: std::stable_sort would take a temporary buffer from the heap.
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && usable[(size_t) j]->wasStartedBefore (*usable[(size_t) j - 1]); --j)
                std::swap (usable[(size_t) j], usable[(size_t) j - 1]);

        if (top == low)
            top = nullptr;

        for (int i = 0; i < count; ++i)
            if (usable[(size_t) i]->getCurrentlyPlayingNote() == midiNoteNumber)
                return usable[(size_t) i];

        for (int i = 0; i < count; ++i)
            if (auto* v = usable[(size_t) i]; v != low && v != top && v->isPlayingButReleased())
                return v;

        for (int i = 0; i < count; ++i)
            if (auto* v = usable[(size_t) i]; v != low && v != top && ! v->isKeyDown())
                return v;

        for (int i = 0; i < count; ++i)
            if (auto* v = usable[(size_t) i]; v != low && v != top)
                return v;

        return top != nullptr ? top : low;
    }
};
} // namespace orvanth
