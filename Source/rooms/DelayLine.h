#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace Morrowhall
{
/** Fractional delay line with a gliding delay and a four-point cubic (Catmull-Rom) read.
    The read comes before the write, so a delay of d samples returns the input of d + 1 samples ago. */
class DelayLine
{
public:
    /** Per-sample share of the distance to the target delay that the current delay covers. */
    static constexpr float kGlide = 0.001f;

    /** Sizes the ring for delays up to maxSeconds (floor(maxSeconds * rate) + 1 slots), zeroed,
        with no delay set. Allocates: call off the audio thread. */
    void prepare (double newSampleRate, float maxSeconds);

    /** Zeroes the ring and the write position; the delays stay. */
    void clear() noexcept;

    /** Target delay in samples, clamped to [0, size - 1]. A line without a delay yet (below one
        sample) jumps to a target above one sample instead of gliding up from zero. */
    void setDelay (float samples) noexcept;

    /** One sample: glide, read, then write. */
    float process (float input) noexcept
    {
        float f;
        const float* y = tapsAt (glide(), f);
        prefetchAhead (y);
        const float out = cubic (f, y[0], y[1], y[2], y[3], 0.5f, 1.5f, 2.0f, 2.5f);
        write (input);
        return out;
    }

    /** Moves the current delay toward the target by kGlide, at most the glide limit, and returns it. */
    float glide() noexcept
    {
        const float step = (targetDelay - currentDelay) * kGlide;
        currentDelay += std::max (-glideLimit, std::min (glideLimit, step));
        return currentDelay;
    }

    /** The current delay takes the target at once: for a line that holds nothing yet. */
    void settle() noexcept { currentDelay = targetDelay; }

    /** The largest change of the current delay per sample, which is how far the pitch of what the
        line holds slides while it glides (0.1: a tenth). Unlimited after prepare(). */
    void setGlideLimit (float samplesPerSample) noexcept { glideLimit = samplesPerSample; }

    /** The four ring samples around a read point and the weight toward the newer one. */
    struct Taps
    {
        float f, y0, y1, y2, y3;
    };

    /** For a read delaySamples + 1 behind the write position (delaySamples in [0, size - 1]):
        the weight toward the newer sample, and the first of the four taps y0..y3, which lie
        next to each other in memory even across the ring's end. */
    const float* tapsAt (float delaySamples, float& weight) const noexcept
    {
        // Whole and fractional parts are split before subtracting from the write position, so
        // the fraction keeps full precision however long the ring is.
        const auto wholeSamples = static_cast<std::ptrdiff_t> (delaySamples); // truncation: delay >= 0
        const auto whole = static_cast<float> (wholeSamples);
        const float frac = delaySamples - whole;
        auto i = static_cast<std::ptrdiff_t> (writeIndex) - 1 - wholeSamples;
        float f = 0.0f;
        if (frac > 0.0f)
        {
            --i;
            f = 1.0f - frac;
        }
        if (i < 0)
            i += static_cast<std::ptrdiff_t> (size);

        weight = f;
        return buffer.data() + i; // where ring slot i - 1 is stored, see write()
    }

    /** The taps of a read delaySamples + 1 behind the write position; delaySamples in [0, size - 1]. */
    Taps taps (float delaySamples) const noexcept
    {
        float f;
        const float* y = tapsAt (delaySamples, f);
        return {f, y[0], y[1], y[2], y[3]};
    }

    /** Catmull-Rom through the taps; T is float or a vector of floats with the same operators. */
    template <typename T>
    static T cubic (T f, T y0, T y1, T y2, T y3, T half, T oneAndHalf, T two, T twoAndHalf) noexcept
    {
        return y1 + f * (half * (y2 - y0) + f * (y0 - twoAndHalf * y1 + two * y2 - half * y3 +
                                                 f * (oneAndHalf * (y1 - y2) + half * (y3 - y0))));
    }

    /** Cubic read delaySamples + 1 behind the write position; delaySamples in [0, size - 1]. */
    float read (float delaySamples) const noexcept
    {
        const auto t = taps (delaySamples);
        return cubic (t.f, t.y0, t.y1, t.y2, t.y3, 0.5f, 1.5f, 2.0f, 2.5f);
    }

    /** Asks the cache for the ring a few lines ahead of a read's taps and of the write
        position. Long rings outgrow the cache and a room walks sixteen of them at once, more
        than the hardware's stream prefetchers follow. Never faults, even past the ring's end. */
    void prefetchAhead (const float* taps) const noexcept
    {
#if defined(__GNUC__)
        __builtin_prefetch (taps + kPrefetchDistance, 0);
        __builtin_prefetch (buffer.data() + writeIndex + 1 + kPrefetchDistance, 1);
#else
        (void) taps;
#endif
    }

    void write (float input) noexcept
    {
        // Ring slot k is stored at k + 1, behind a copy of the last slot and followed by copies of
        // the first two, so the four taps of any read are four neighbours without wrapping.
        float* b = buffer.data();
        b[writeIndex + 1] = input;
        if (writeIndex + 1 == size)
            b[0] = input;
        if (writeIndex < 2)
        {
            b[size + 1 + writeIndex] = input;
            if (size == 1)
                b[size + 2] = input; // a one-slot ring: every tap is that slot
        }
        if (++writeIndex == size)
            writeIndex = 0;
    }

    std::size_t getSize() const noexcept { return size; }
    std::size_t getWriteIndex() const noexcept { return writeIndex; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getCurrentDelay() const noexcept { return currentDelay; }
    float getTargetDelay() const noexcept { return targetDelay; }

private:
    /** The copies around the ring that keep a read's four taps side by side. */
    static constexpr std::size_t kGuardSlots = 3;
    /** Samples ahead of a read or write that prefetchAhead asks for: two cache lines. */
    static constexpr std::size_t kPrefetchDistance = 32;

    std::vector<float> buffer; // size + kGuardSlots: see write()
    std::size_t size = 0;
    std::size_t writeIndex = 0;
    double sampleRate = 44100.0;
    float currentDelay = 0.0f;
    float targetDelay = 0.0f;
    float glideLimit = std::numeric_limits<float>::max();
};
} // namespace Morrowhall
