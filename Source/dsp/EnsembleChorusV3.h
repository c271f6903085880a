#pragma once

#include "dsp/LinearGlide.h"

#include <array>
#include <vector>

namespace orvanth
{
/** The modern ensemble: three chorus voices, each swept by a slow and a fast sine,
    read from per-channel delay lines with 4-point Hermite interpolation (voice 0 on
    the left only, voice 2 on the right only, voice 1 on both). Above a 180 Hz
    Linkwitz-Riley crossover the chorus is blended with a centre tap at the 7 ms base
    delay; below it only the centre tap sounds, so the lows are never modulated. At
    mix 0 the output is the input delayed by the base delay through the crossover's
    all-pass sum. */
class EnsembleChorusV3
{
public:
    /** Sizes the lines, works out the delay, LFO and crossover constants for the rate,
        then resets. Leaves the mix and the scales. */
    void prepare (double sampleRate);

    /** Clears the lines and filter states and restarts the LFOs a third of a cycle apart. */
    void reset() noexcept;

    /** Reads n dry samples per side, writes n output samples per side (may be the same
        buffers). Does nothing before the first prepare. When the mix or a depth scale has
        changed since the last block, the sweep depths move along this block from the
        last block's to the new ones (after prepare or reset they are taken at once). */
    void process (const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                  int numSamples) noexcept;

    // Written by the processor before process; not clamped here.
    float mix = 0.55f;           // 0..1
    float slowRateScale = 1.0f;  // [0.25, 2], scales the slow LFO's rate
    float slowDepthScale = 1.0f; // [0.5, 1.25]
    float fastDepthScale = 1.0f; // [0, 2.5]

private:
    /** Second-order section, transposed direct form II. */
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        float process (float x) noexcept
        {
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    enum SectionIndex
    {
        lowLeft1,
        lowLeft2,
        lowRight1,
        lowRight2,
        highLeft1,
        highLeft2,
        highRight1,
        highRight2,
        numSections
    };

    static constexpr int kNumVoices = 3;

    float readHermite (const std::vector<float>& line, float position) const noexcept;

    double sampleRate = 44100.0;
    std::vector<float> bufferLeft;
    std::vector<float> bufferRight;
    int bufferSize = 0;
    int mask = 0;
    int writeIndex = 0;
    float baseDelay = 0.0f;     // samples, whole
    float slowIncrement = 0.0f; // cycles per sample
    float fastIncrement = 0.0f; // cycles per sample
    std::array<float, kNumVoices> slowPhases{};
    std::array<float, kNumVoices> fastPhases{};
    std::array<Section, numSections> sections{};
    LinearGlide slowDepthGlide, fastDepthGlide; // samples; taken at once after reset
};
} // namespace orvanth
