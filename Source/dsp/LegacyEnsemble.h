#pragma once

#include <array>
#include <vector>

namespace orvanth
{
/** The first version's ensemble: the mono sum of the dry mix feeds one delay line
    read by three taps swept by slow sines around 12 ms; the left output takes taps 1
    and 2, the right taps 3 and 2, each over the scaled dry channel. Mix 0 passes the
    dry input unchanged. */
class LegacyEnsemble
{
public:
    /** Sizes and clears the line and sets the taps a third of a cycle apart. Leaves the mix. */
    void prepare (double sampleRate);

    /** Clears the line and puts all three taps in phase. Keeps sizes and the mix. */
    void reset() noexcept;

    /** Reads n dry samples per side, writes n output samples per side (may be the same
        buffers). Does nothing before the first prepare. */
    void process (const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                  int numSamples) noexcept;

    /** 0..1, written by the processor every block; not clamped here. */
    float mix = 0.55f;

private:
    static constexpr int kNumTaps = 3;
    static constexpr std::array<float, kNumTaps> kRatesHz{0.27f, 1.3f, 0.43f};

    double sampleRate = 44100.0;
    int bufferSize = 0;
    int mask = 0;
    int writeIndex = 0;
    std::vector<float> buffer;
    std::array<float, kNumTaps> phases{}; // cycles
    std::array<float, kNumTaps> rates = kRatesHz;
};
} // namespace orvanth
