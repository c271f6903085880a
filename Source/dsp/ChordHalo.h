#pragma once

#include "dsp/TunedComb.h"

#include <array>

namespace orvanth
{
/** A halo of 24 sympathetic strings tuned to the first three harmonics of the notes
    being played, excited by the mono sum of the dry mix and panned alternately left
    and right.

    setNotes assigns strings once per block: a string already on a wanted note and
    harmonic keeps it, a missing one takes the first free string or, when none is free,
    the quietest string that no wanted note holds. Released strings ring out with the
    short decay and are freed once silent.

    prepare sizes every string and must come first; nothing allocates afterwards.
    Audio thread only, except prepare and reset while processing is stopped. */
class ChordHalo
{
public:
    static constexpr int kNumStrings = 24;
    static constexpr int kNumHarmonics = 3;
    /** Harmonics above this are left out. */
    static constexpr float kHighestHarmonicHz = 4800.0f;
    /** Length of the fade when the halo is switched off (as long as a string's retune fade). */
    static constexpr double kFadeOutSeconds = 0.006;

    struct String
    {
        TunedComb comb;
        int note = -1;      // MIDI note, -1 when free
        int harmonic = 0;   // 1..3; 0 while never assigned
        bool kept = false;  // wanted by the current block's notes
        float level = 0.0f; // smoothed input level: towards 1 while kept, 0 otherwise
        float gainLeft = 0.707f;
        float gainRight = 0.707f;

        bool isAssigned() const noexcept { return note >= 0; }
    };

    /** Sizes and clears every string, frees them all and sets the level followers'
        weights. The strings' input levels are left as they are. */
    void prepare (double sampleRate);

    /** Silence: every string cleared and freed, its input level 0, any fade-out ended.
        The overall level follower keeps its value. */
    void reset() noexcept;

    /** Switching the halo off: the strings that sound fade out over kFadeOutSeconds
        (run by processFadeOut) and the halo then resets itself, so they leave without a
        step while a later start still finds free, silent strings. With no string
        assigned it resets at once; while a fade runs it changes nothing. */
    void beginFadeOut() noexcept;
    bool isFadingOut() const noexcept { return fadeRemaining > 0; }

    /** Runs up to n samples of the fade begun by beginFadeOut: the strings go on as
        they are, excited by the mono sum of in, and are added to out at the level of the
        last process call times a line falling to 0. When the fade ends the halo resets.
        @returns the samples taken: n, or fewer when the fade ended inside the block */
    int processFadeOut (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** Assigns the strings for one block.
        @param notes    distinct MIDI notes, in priority order
        @param stretch  held-decay stretch, clamped to 0.5..4 (held T60 = 2.2 s times it) */
    void setNotes (const int* notes, int numNotes, float stretch) noexcept;

    /** Adds the strings, excited by the mono sum of in, to out for n samples, scaled by
        level. A level of 0 leaves out untouched while the strings still advance. */
    void process (const float* inL, const float* inR, float* outL, float* outR, int n, float level) noexcept;

    const String& getString (int index) const noexcept { return strings[(size_t) index]; }
    int countAssigned() const noexcept;
    /** The overall level follower: 1 up to nine strings, falling with more. */
    float getHaloLevel() const noexcept { return haloLevel; }

private:
    /** Index of the string for a missing note and harmonic, or -1 when every string is kept. */
    int chooseString() const noexcept;
    static void tune (TunedComb& comb, float frequencyHz) noexcept;
    /** process with the output weighted by the fade line when fadeFrom > 0: sample i by
        (fadeFrom - 1 - i) / fadeLength. */
    void render (const float* inL, const float* inR, float* outL, float* outR, int n, float level,
                 int fadeFrom) noexcept;

    double sampleRate = 44100.0;
    std::array<String, kNumStrings> strings;
    float haloLevel = 1.0f;
    float haloLevelCoef = 0.001f;
    float stringLevelCoef = 0.003f;
    float lastLevel = 0.0f; // level of the last process call, which a fade-out keeps
    int fadeLength = 264;   // samples
    int fadeRemaining = 0;  // samples of a running fade-out, 0 when none
};
} // namespace orvanth
