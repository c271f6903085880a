#include "dsp/ChordHalo.h"

#include <algorithm>
#include <cmath>

namespace orvanth
{
namespace
{
constexpr double kHaloLevelSeconds = 0.06;    // overall level follower
constexpr double kStringLevelSeconds = 0.008; // a string's input fading in or out

/** Input weight by harmonic number: the octave is excited most, the fundamental least. */
constexpr float kHarmWeight[ChordHalo::kNumHarmonics + 1] = {0.0f, 0.5f, 1.0f, 0.8f};

constexpr float kLowestStringHz = 25.0f;
constexpr float kHighestStringHz = 5000.0f;
constexpr float kMinStretch = 0.5f;
constexpr float kMaxStretch = 4.0f;
constexpr float kStringLevel = 2.4f;

/** Samples run string by string before the next string takes its turn. */
constexpr int kRun = 64;

/** Up to this many strings the halo is not attenuated; beyond, it falls as 1/sqrt(count). */
constexpr float kUnattenuatedStrings = 9.0f;

// Pan: pairs of strings lean left (even) and right (odd), wider pair by pair, six steps.
constexpr float kPanInner = 0.25f;
constexpr float kPanStep = 0.06f;
constexpr int kPanSteps = 6;

float noteFrequency (int note) noexcept { return (float) (440.0 * std::pow (2.0, (note - 69) / 12.0)); }
} // namespace

void ChordHalo::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    haloLevelCoef = (float) (1.0 - std::exp (-1.0 / (kHaloLevelSeconds * newSampleRate)));
    stringLevelCoef = (float) (1.0 - std::exp (-1.0 / (kStringLevelSeconds * newSampleRate)));
    haloLevel = 1.0f;
    fadeLength = std::max (1, (int) (kFadeOutSeconds * newSampleRate));
    fadeRemaining = 0;

    for (size_t i = 0; i < strings.size(); ++i)
    {
        auto& s = strings[i];
        s.comb.prepare (newSampleRate);
        s.note = -1;
        s.harmonic = 0;
        s.kept = false;

        const float lean = (float) ((int) (i / 2) % kPanSteps) * kPanStep + kPanInner;
        const float position = (i % 2 == 0) ? -lean : lean;
        s.gainLeft = std::sqrt ((1.0f - position) * 0.5f);
        s.gainRight = std::sqrt ((1.0f + position) * 0.5f);
    }
}

void ChordHalo::reset() noexcept
{
    for (auto& s : strings)
    {
        s.comb.clear();
        s.note = -1;
        s.harmonic = 0;
        s.kept = false;
        s.level = 0.0f;
    }
    fadeRemaining = 0;
}

void ChordHalo::beginFadeOut() noexcept
{
    // A fade already under way goes on: starting it over would lift the strings back to
    // full level in one sample.
    if (isFadingOut())
        return;

    if (countAssigned() == 0)
        reset();
    else
        fadeRemaining = fadeLength;
}

int ChordHalo::processFadeOut (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    const int m = std::min (n, fadeRemaining);
    if (m <= 0)
        return 0;

    render (inL, inR, outL, outR, m, lastLevel, fadeRemaining);
    fadeRemaining -= m;
    if (fadeRemaining == 0)
        reset();
    return m;
}

int ChordHalo::countAssigned() const noexcept
{
    return (int) std::count_if (strings.begin(), strings.end(), [] (const String& s) { return s.isAssigned(); });
}

int ChordHalo::chooseString() const noexcept
{
    for (int i = 0; i < kNumStrings; ++i)
        if (!strings[(size_t) i].isAssigned())
            return i;

    int quietest = -1;
    float lowest = 0.0f;
    for (int i = 0; i < kNumStrings; ++i)
    {
        const auto& s = strings[(size_t) i];
        if (s.kept)
            continue;
        const float energy = s.comb.getEnergy();
        if (quietest < 0 || energy < lowest)
        {
            quietest = i;
            lowest = energy;
        }
    }
    return quietest;
}

void ChordHalo::tune (TunedComb& comb, float frequencyHz) noexcept
{
    // A silent string jumps straight to its new pitch; a ringing one fades out first
    // when the move is large (TunedComb's retune rule).
    if (comb.isRinging())
        comb.setFrequency (frequencyHz);
    else
        comb.restartAt (frequencyHz);
}

void ChordHalo::setNotes (const int* notes, int numNotes, float stretch) noexcept
{
    auto findString = [this] (int note, int harmonic) -> String*
    {
        for (auto& s : strings)
            if (s.note == note && s.harmonic == harmonic)
                return &s;
        return nullptr;
    };

    for (auto& s : strings)
        s.kept = false;

    // Every string still on a wanted note and harmonic is kept before any string is
    // chosen, so a new note never takes over a string that a held note goes on using.
    for (int j = 0; j < numNotes; ++j)
    {
        const float f0 = noteFrequency (notes[j]);
        for (int h = 1; h <= kNumHarmonics && (float) h * f0 <= kHighestHarmonicHz; ++h)
            if (auto* s = findString (notes[j], h))
                s->kept = true;
    }

    for (int j = 0; j < numNotes; ++j)
    {
        const int note = notes[j];
        const float f0 = noteFrequency (note);
        for (int h = 1; h <= kNumHarmonics; ++h)
        {
            const float f = (float) h * f0;
            if (f > kHighestHarmonicHz)
                break;
            if (findString (note, h) != nullptr)
                continue;

            const int chosen = chooseString();
            if (chosen < 0)
                continue; // every string is in use by the chord

            auto& s = strings[(size_t) chosen];
            tune (s.comb, std::clamp (f, kLowestStringHz, kHighestStringHz));
            s.note = note;
            s.harmonic = h;
            s.kept = true;
        }
    }

    const float m = std::clamp (stretch, kMinStretch, kMaxStretch);
    for (auto& s : strings)
    {
        if (!s.isAssigned())
            continue;
        s.comb.setStretch (m);
        s.comb.setHeld (s.kept);
        if (!s.kept && !s.comb.isRinging())
            s.note = -1;
    }
}

void ChordHalo::process (const float* inL, const float* inR, float* outL, float* outR, int n, float level) noexcept
{
    lastLevel = level;
    render (inL, inR, outL, outR, n, level, 0);
}

void ChordHalo::render (const float* inL, const float* inR, float* outL, float* outR, int n, float level,
                        int fadeFrom) noexcept
{
    // Block-constant per-string values, gathered so the sample loop only multiplies.
    std::array<TunedComb*, kNumStrings> combs{};
    std::array<float, kNumStrings> levels{}, levelTargets{}, weights{}, left{}, right{};
    int count = 0;
    for (auto& s : strings)
    {
        if (!s.isAssigned())
            continue;
        const auto k = (size_t) count++;
        combs[k] = &s.comb;
        levels[k] = s.level;
        levelTargets[k] = s.kept ? 1.0f : 0.0f;
        weights[k] = kHarmWeight[s.harmonic];
        left[k] = kStringLevel * s.gainLeft;
        right[k] = kStringLevel * s.gainRight;
    }

    const float target = 1.0f / std::sqrt (std::max ((float) count / kUnattenuatedStrings, 1.0f));
    const float haloCoef = haloLevelCoef;
    const float levelCoef = stringLevelCoef;
    const bool audible = level != 0.0f;
    float overall = haloLevel;

    // String by string over short runs, so each string's loop stays in registers.
    for (int start = 0; start < n; start += kRun)
    {
        const int m = std::min (kRun, n - start);
        std::array<float, kRun> mono, sumL{}, sumR{};
        for (int i = 0; i < m; ++i)
            mono[(size_t) i] = 0.5f * (inL[start + i] + inR[start + i]);

        for (size_t k = 0; k < (size_t) count; ++k)
        {
            float stringLevel = levels[k];
            const float levelTarget = levelTargets[k], weight = weights[k], gainL = left[k], gainR = right[k];
            combs[k]->processBlock (
                m,
                [&] (int i)
                {
                    stringLevel += (levelTarget - stringLevel) * levelCoef;
                    return stringLevel * (mono[(size_t) i] * weight);
                },
                [&] (int i, float y)
                {
                    sumL[(size_t) i] += y * gainL;
                    sumR[(size_t) i] += y * gainR;
                });
            levels[k] = stringLevel;
        }

        for (int i = 0; i < m; ++i)
        {
            overall += (target - overall) * haloCoef;
            if (audible)
            {
                float gain = level * overall;
                if (fadeFrom > 0)
                    gain *= (float) (fadeFrom - 1 - (start + i)) / (float) fadeLength;
                outL[start + i] += sumL[(size_t) i] * gain;
                outR[start + i] += sumR[(size_t) i] * gain;
            }
        }
    }

    haloLevel = overall;
    count = 0;
    for (auto& s : strings)
        if (s.isAssigned())
            s.level = levels[(size_t) count++];
}
} // namespace orvanth
