#pragma once

#include "dsp/ChordHalo.h"
#include "support/Analysis.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace orvtest
{
/** A prepared chord halo driven block by block as the processor drives it: the notes
    are handed over at every block, the input is the same on both channels. */
struct HaloRig
{
    static constexpr int kBlock = 512;

    explicit HaloRig (double rate = 48000.0)
        : sampleRate (rate)
    {
        halo.prepare (rate);
    }

    /** Renders the input (silence when shorter) for numSamples with these notes held,
        returning left and right. */
    std::array<Signal, 2> run (const std::vector<int>& notes, const Signal& input, std::size_t numSamples,
                               float stretch = 1.0f, float level = 1.0f)
    {
        std::array<Signal, 2> out{Signal (numSamples, 0.0f), Signal (numSamples, 0.0f)};
        std::array<float, kBlock> in{};
        for (std::size_t start = 0; start < numSamples; start += kBlock)
        {
            const int n = (int) std::min<std::size_t> (kBlock, numSamples - start);
            for (int i = 0; i < n; ++i)
                in[(size_t) i] = start + (std::size_t) i < input.size() ? input[start + (std::size_t) i] : 0.0f;
            halo.setNotes (notes.data(), (int) notes.size(), stretch);
            halo.process (in.data(), in.data(), out[0].data() + start, out[1].data() + start, n, level);
        }
        return out;
    }

    /** The (note, harmonic) of every string. */
    std::array<std::pair<int, int>, orvanth::ChordHalo::kNumStrings> assignment() const
    {
        std::array<std::pair<int, int>, orvanth::ChordHalo::kNumStrings> out{};
        for (int i = 0; i < orvanth::ChordHalo::kNumStrings; ++i)
            out[(size_t) i] = {halo.getString (i).note, halo.getString (i).harmonic};
        return out;
    }

    /** Tuned frequency of each assigned string of a note, by harmonic 1..3 (0 when none). */
    std::array<double, 4> tunings (int note) const
    {
        std::array<double, 4> out{};
        for (int i = 0; i < orvanth::ChordHalo::kNumStrings; ++i)
        {
            const auto& s = halo.getString (i);
            if (s.note == note)
                out[(size_t) s.harmonic] = sampleRate / s.comb.getPeriod();
        }
        return out;
    }

    double sampleRate;
    orvanth::ChordHalo halo;
};

/** Reproducible white noise in [-amplitude, amplitude]. */
inline Signal noise (double seconds, double sampleRate, float amplitude, juce::int64 seed = 7)
{
    juce::Random random (seed);
    Signal x ((std::size_t) std::lround (seconds * sampleRate));
    for (auto& v : x)
        v = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return x;
}

inline Signal sum (const std::array<Signal, 2>& stereo)
{
    Signal out (stereo[0].size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = stereo[0][i] + stereo[1][i];
    return out;
}
} // namespace orvtest
