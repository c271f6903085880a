#pragma once

#include "dsp/OrvanthSound.h"
#include "dsp/OrvanthVoice.h"
#include "dsp/ThreadRandom.h"
#include "support/Analysis.h"

#include <atomic>

namespace orvtest
{
/** One voice driven directly, outside any synthesiser, with its own parameter values. */
struct VoiceRig
{
    std::atomic<float> attack{0.05f}, release{0.5f}, form{0.0f}, stop16{0.0f}, stop4{0.0f}, legacy{0.0f}, eco{0.0f},
        bendrange{1.0f};
    orvanth::SympathyBus bus;
    orvanth::VoiceParams params{&attack, &release, &form, &stop16, &stop4, &legacy, &eco, &bendrange};
    orvanth::OrvanthVoice voice{0, bus, params};
    juce::ReferenceCountedObjectPtr<orvanth::OrvanthSound> sound{new orvanth::OrvanthSound()};
    juce::AudioBuffer<float> unused{1, 1};
    double sampleRate;
    int blockSize;
    juce::int64 seed;

    explicit VoiceRig (double sr = 48000.0, int block = 256, juce::int64 randomSeed = 99)
        : sampleRate (sr)
        , blockSize (block)
        , seed (randomSeed)
    {
        orvanth::seedThreadRandom (seed);
        voice.prepare (sr, block);
    }

    /** Starts a note with the rig's seed, so two rigs with one seed draw the same variation. */
    void start (int note, float velocity = 0.8f, int wheel = 8192)
    {
        orvanth::seedThreadRandom (seed);
        voice.seedStopPhases (seed);
        voice.startNote (note, velocity, sound.get(), wheel);
    }

    /** Renders n samples in blocks, clearing the voice buffer first as the processor does. */
    Signal render (int n)
    {
        Signal out;
        out.reserve ((size_t) n);
        for (int done = 0; done < n; done += blockSize)
        {
            const int len = std::min (blockSize, n - done);
            voice.voiceBuffer.clear();
            voice.renderNextBlock (unused, 0, len);
            const auto* data = voice.voiceBuffer.getReadPointer (0);
            out.insert (out.end(), data, data + len);
        }
        return out;
    }

    /** Renders one block of exactly n samples (n <= blockSize). */
    Signal renderBlock (int n) { return render (n); }
};

/** Equal-tempered frequency of a MIDI note. */
inline double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

/** Energy within a relative band around a frequency (0.85 .. 1.15 of it by default). */
inline double energyAround (const Signal& x, double sampleRate, double frequency, double halfWidth = 0.15)
{
    return bandEnergy (x, frequency * (1.0 - halfWidth), frequency * (1.0 + halfWidth), sampleRate);
}

inline double powerDb (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); }

/** Peak magnitude over consecutive windows: the envelope of a saw-like signal. */
inline std::vector<double> windowedPeak (const Signal& x, std::size_t window)
{
    std::vector<double> out;
    for (std::size_t i = 0; i + window <= x.size(); i += window)
        out.push_back (peak (slice (x, i, window)));
    return out;
}

inline std::size_t argMax (const std::vector<double>& v)
{
    return (std::size_t) (std::max_element (v.begin(), v.end()) - v.begin());
}
} // namespace orvtest
