#pragma once

#include <cstddef>
#include <vector>

namespace Morrowhall
{
/** Schroeder all-pass: y = d - g x, with x + g y fed into a ring read `delay` samples later. */
class AllpassFilter
{
public:
    /** Ring of floor(maxSeconds * rate) + 1 zeros, write position 0. Allocates. */
    void prepare (double newSampleRate, float maxSeconds);

    /** Zeroes the ring; the write position stays. */
    void clear() noexcept;

    /** Delay in samples, kept within [1, ring length - 1]. */
    void setDelay (std::size_t samples) noexcept;
    void setGain (float newGain) noexcept { gain = newGain; }

    float process (float input) noexcept
    {
        const auto length = buffer.size();
        const auto readIndex = writeIndex >= delay ? writeIndex - delay : writeIndex + length - delay;
#if defined(__GNUC__)
        // The ring outgrows the cache between visits; ask for the next lines early.
        __builtin_prefetch (buffer.data() + readIndex + kPrefetchDistance, 0);
        __builtin_prefetch (buffer.data() + writeIndex + kPrefetchDistance, 1);
#endif
        const float y = buffer[readIndex] - gain * input;
        buffer[writeIndex] = input + gain * y;
        if (++writeIndex == length)
            writeIndex = 0;
        return y;
    }

    std::size_t getDelay() const noexcept { return delay; }
    float getGain() const noexcept { return gain; }
    double getSampleRate() const noexcept { return sampleRate; }
    std::size_t getLength() const noexcept { return buffer.size(); }

private:
    static constexpr std::size_t kPrefetchDistance = 32; // samples: two cache lines

    std::vector<float> buffer;
    std::size_t writeIndex = 0;
    std::size_t delay = 1;
    float gain = 0.5f;
    double sampleRate = 44100.0;
};
} // namespace Morrowhall
