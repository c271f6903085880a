#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace orvanth
{
/** Delay lines through which every voice's signal reaches the other voices.

    One line holds the sum of all voices, and one line per voice its own part, so a
    voice's cross-feed is the sum minus itself, read 8 to 50 ms late (each voice its own
    delay, drawn anew at every prepare). Per sample: advance(), then write() each active
    voice, then crossFeed() for the voices that listen.

    Owned by the processor; the voices keep a reference but never use it. Audio thread
    only, except prepare and clear while processing is stopped. */
class SympathyBus
{
public:
    static constexpr int kVoices = 8;

    /** Sizes and zeroes the lines and draws each voice's delay. Allocates. */
    void prepare (double newSampleRate, int maxBlockSize);

    /** Zeroes the lines; the delays are kept. */
    void clear() noexcept;

    /** Moves to the next sample position and empties it on every line. */
    inline void advance() noexcept
    {
        writeIndex = (writeIndex + 1) & mask;
        sumLine[(std::size_t) writeIndex] = 0.0f;
        for (auto& line : voiceLines)
            line[(std::size_t) writeIndex] = 0.0f;
    }

    /** Adds one voice's sample at the current position. */
    inline void write (int voice, float sample) noexcept
    {
        sumLine[(std::size_t) writeIndex] += sample;
        voiceLines[(std::size_t) voice][(std::size_t) writeIndex] += sample;
    }

    /** Everything on the bus except this voice itself, as it was the voice's delay ago. */
    inline float crossFeed (int voice) const noexcept
    {
        const auto j = (std::size_t) ((writeIndex - delays[(std::size_t) voice]) & mask);
        return sumLine[j] - voiceLines[(std::size_t) voice][j];
    }

    /** Read delay of a voice in samples. */
    int getDelaySamples (int voice) const noexcept { return delays[(std::size_t) voice]; }
    int getLineLength() const noexcept { return mask + 1; }

private:
    double sampleRate = 44100.0;
    int voiceCount = kVoices;
    int writeIndex = 0;
    int mask = 0;
    std::vector<float> sumLine;
    std::array<std::vector<float>, kVoices> voiceLines;
    std::array<int, kVoices> delays{};
};
} // namespace orvanth
