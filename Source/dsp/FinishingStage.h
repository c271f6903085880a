#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/HalfbandOversampler.h"
#include "simd/Float4.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace orvanth
{
/** One fixed section of the finishing equaliser (RBJ cookbook biquad). */
struct FinishingEqBand
{
    enum class Shape
    {
        peak,
        lowShelf,
        highShelf
    };

    Shape shape;
    double frequencyHz;
    double quality;
    double gainDb;
};

/** The fixed tone curve, the same in both modes; left and right share each section's
    coefficients. */
inline constexpr FinishingEqBand kFinishingEq[] = {
    {FinishingEqBand::Shape::peak, 77.0, 1.0, -2.1},
    {FinishingEqBand::Shape::lowShelf, 240.0, 0.5, 3.0},
    {FinishingEqBand::Shape::peak, 530.0, 0.5, -2.0},
    {FinishingEqBand::Shape::highShelf, 5000.0, 0.5, 6.0},
};

/** What each mode changes; the first version drove harder into lower knees and had
    neither DC blocker nor limiter. */
struct FinishingModeSettings
{
    float drive;
    float clipPositive;
    float clipNegative;
};

inline constexpr FinishingModeSettings kFinishingModern{1.0f, 0.88f, 0.84f};
inline constexpr FinishingModeSettings kFinishingLegacy{1.4f, 0.86f, 0.80f};

struct FinishingConstants
{
    static constexpr float sideGain = 1.4f;            // mid/side widening
    static constexpr float limiterInputGainDb = 12.5f; // push into the limiter
    static constexpr float limiterCeilingDb = -1.5f;   // limiter threshold once prepared
    static constexpr float unpreparedCeiling = 0.84f;  // threshold before the first prepare
    static constexpr double limiterAttackSeconds = 0.0005;
    static constexpr double limiterReleaseSeconds = 0.12;
    static constexpr double dcCutoffHz = 8.0;
};

/** Asymmetric soft clip: unchanged up to the knee, then a tanh bend that leaves the
    knee with slope 1 and tends to magnitude 1. Knees must lie in [0, 1). */
inline float finishingSoftClip (float x, float kneePositive, float kneeNegative) noexcept
{
    const float knee = x < 0.0f ? kneeNegative : kneePositive;
    const float magnitude = std::abs (x);

    if (magnitude <= knee)
        return x;

    const float range = 1.0f - knee;
    const float bent = knee + range * std::tanh ((magnitude - knee) / range);
    return x < 0.0f ? -bent : bent;
}

/** The soft clip on four samples, each lane's bits those of the scalar clip. Most groups
    lie wholly within the knees and pass untouched; a group with any lane beyond them (or
    not a number) goes through the scalar clip lane by lane. */
inline Float4 finishingSoftClip (Float4 x, float kneePositive, float kneeNegative) noexcept
{
    const Float4 knee =
        select (lessThan (x, Float4::fill (0.0f)), Float4::fill (kneeNegative), Float4::fill (kneePositive));
    const Float4 within = atLeast (knee, abs (x));

    // A set lane (negative, non-zero) wherever a sample is not within its knee.
    if (!anyLane (select (within, Float4::fill (0.0f), Float4::fill (-1.0f))))
        return x;

    float lanes[4];
    x.store (lanes);

    for (auto& sample : lanes)
        sample = finishingSoftClip (sample, kneePositive, kneeNegative);

    return Float4::load (lanes);
}

/** Last stage of the chain: DC blocker, drive, fixed equaliser, mid/side widening, a
    stereo-linked peak limiter and a 4x oversampled soft clipper, in place on two channels.

    The oversampler is the plug-in's only latency source; getLatencyInSamples() gives the
    whole-sample delay to report to the host after prepare().

    Threads: prepare() while no audio runs; setLegacyMode() and process() on the audio
    thread only, which they never allocate or lock on. */
class FinishingStage
{
public:
    FinishingStage();

    /** Recomputes every coefficient for the rate, sizes the oversampler for blocks of up to
        maximumBlockSize samples and clears all state. Allocates. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the equaliser, the oversampler, the DC blockers and the limiter gain. */
    void reset() noexcept;

    /** Called every block. A change of mode clears only the DC blockers and the limiter
        gain; equaliser and oversampler run on. */
    void setLegacyMode (bool shouldUseLegacy) noexcept;

    /** Processes both channels in place. Blocks longer than the prepared size are run in
        pieces, so an oversized host block cannot overrun the oversampler. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Delay of the whole stage in samples at the base rate (0 before prepare). */
    int getLatencyInSamples() const noexcept;

private:
    void updateFilters();
    void processChunk (float* left, float* right, int numSamples) noexcept;
    void runDcBlocker (float* samples, int channel, int numSamples) noexcept;
    template <bool withLimiter>
    void runToneAndLimiter (float* left, float* right, int numSamples) noexcept;
    void runOversampledClip (float* left, float* right, int numSamples) noexcept;
    void clearModeState() noexcept;

    using Filter = BiquadSection;

    double sampleRate = 44100.0;
    bool legacy = false;
    float drive = kFinishingModern.drive;
    float clipPositive = kFinishingModern.clipPositive;
    float clipNegative = kFinishingModern.clipNegative;
    float limiterInputGain = 1.0f; // set by the constructor
    float limiterThreshold = FinishingConstants::unpreparedCeiling;
    float limiterGain = 1.0f;
    float limiterAttack = 0.0f;
    float limiterRelease = 0.0f;
    float dcLastInput[2]{};
    float dcLastOutput[2]{};
    float dcCoefficient = 0.9989f;
    Filter lowPeak[2];
    Filter lowShelf[2];
    Filter midPeak[2];
    Filter highShelf[2];
    HalfbandOversampler oversampler;

    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FinishingStage)
};
} // namespace orvanth
