#pragma once

#include "dsp/PolyphaseAllpassLanes.h"
#include "simd/Float4.h"

#include <juce_core/juce_core.h>

namespace orvanth
{
/** Design of one 2x stage: transition width (of the stage's output rate) and stopband
    depth of the upsampling and of the downsampling halfband filter. */
struct HalfbandStageDesign
{
    float upTransitionWidth;
    float upStopbandDb;
    float downTransitionWidth;
    float downStopbandDb;
};

/** The two stages, lowest rate first: the first stage's band edge lies nearest the audio,
    so its transition is half as wide. The downsampling filters trade stopband depth for a
    wider transition, which keeps their cascades short. */
inline constexpr HalfbandStageDesign kHalfbandStages[] = {
    {0.05f, -90.0f, 0.06f, -75.0f},
    {0.10f, -80.0f, 0.12f, -65.0f},
};

/** Stereo 4x oversampling around a memoryless shaper, as two 2x stages of minimum-phase
    polyphase IIR halfband filters (each branch a cascade of first-order all-passes), and a
    first-order Thiran all-pass at the base rate that rounds the delay up to whole samples.

    Both channels and both branches of a stage run side by side in the four lanes of a
    Float4. State values whose magnitude is not above 1e-8 are zeroed at the end of every
    process() call, however long it was.

    Needs no prepare: nothing depends on the sample rate or the block size. Threads: the
    constructor allocates while it designs; reset() and process() never allocate or lock. */
class HalfbandOversampler
{
public:
    static constexpr int kFactor = 4;

    HalfbandOversampler();

    /** Clears every filter and the delay. */
    void reset() noexcept;

    /** Whole delay in base-rate samples, filters and the rounding delay together. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Upsamples both channels 4x, hands the oversampled samples four at a time to shape
        (a Float4 → Float4 callable, applied lane by lane as a memoryless curve: groups come
        in no particular order and mix channels and instants) and writes the samples brought
        back to the base rate over the input. Any length. */
    template <typename LaneShaper>
    void process (float* left, float* right, int numSamples, LaneShaper&& shape) noexcept
    {
        for (int start = 0; start < numSamples; start += kChunk)
        {
            const int n = juce::jmin (kChunk, numSamples - start);
            upsample (left + start, right + start, n);

            for (int i = 0; i < 2 * n; ++i)
                oversampled[i] = shape (oversampled[i]);

            downsample (left + start, right + start, n);
        }

        snapToZero();
    }

private:
    // Sections per branch (direct, delayed) of each filter, as the designs above give them.
    using FirstUp = PolyphaseAllpassLanes<4, 3>;
    using SecondUp = PolyphaseAllpassLanes<3, 2>;
    using SecondDown = PolyphaseAllpassLanes<2, 2>;
    using FirstDown = PolyphaseAllpassLanes<3, 3>;

    static constexpr int kChunk = 64; // base-rate samples per pass through the buffer

    void upsample (const float* left, const float* right, int numSamples) noexcept;
    void downsample (float* left, float* right, int numSamples) noexcept;
    void snapToZero() noexcept;

    FirstUp firstUp;
    SecondUp secondUp;
    SecondDown secondDown;
    FirstDown firstDown;

    // Lanes 2 and 3 hold each downsampling filter's last delayed-branch output, which
    // pairs with the next direct-branch output.
    Float4 secondDownLast{};
    Float4 firstDownLast{};

    // The rounding delay, lanes 0 and 1: previous input and previous output.
    bool useRoundingDelay = false;
    Float4 roundingCoefficient{};
    Float4 roundingLastInput{};
    Float4 roundingLastOutput{};

    float latency = 0.0f;

    // Per base-rate sample two Float4s: samples 0 and 1, then 2 and 3, as
    // [left, right, left, right].
    Float4 oversampled[2 * kChunk]{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalfbandOversampler)
};
} // namespace orvanth
