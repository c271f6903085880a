#include "dsp/FinishingStage.h"
#include "dsp/HalfbandOversampler.h"
#include "support/AllocationCounter.h"
#include "support/Analysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using orvanth::HalfbandOversampler;
using orvtest::Signal;

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kMaximumBlock = 1024;

/** The framework's oversampler in the configuration ours stands in for: two 2x polyphase
    IIR stages, the sharper filters, the delay rounded up to whole samples. */
juce::dsp::Oversampling<float> makeFrameworkOversampler()
{
    return juce::dsp::Oversampling<float> (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                           true);
}

float clip (float x)
{
    return orvanth::finishingSoftClip (x, orvanth::kFinishingModern.clipPositive,
                                       orvanth::kFinishingModern.clipNegative);
}

orvanth::Float4 clipLanes (orvanth::Float4 x)
{
    return orvanth::finishingSoftClip (x, orvanth::kFinishingModern.clipPositive,
                                       orvanth::kFinishingModern.clipNegative);
}

void append (Signal& to, const Signal& part) { to.insert (to.end(), part.begin(), part.end()); }

/** Nearly four seconds that visit every regime: sines driven deep into the clip, noise bursts at
    several levels, silences long enough for every state to be zeroed, and a tail hovering
    around the zeroing threshold. */
std::pair<Signal, Signal> material()
{
    const auto second = [] (double s) { return (std::size_t) std::lround (s * kSampleRate); };
    Signal left, right;

    append (left, orvtest::sine (440.0, kSampleRate, second (0.5), 1.6));
    append (right, orvtest::sine (9100.0, kSampleRate, second (0.5), 0.95));
    append (left, Signal (second (0.4), 0.0f));
    append (right, Signal (second (0.4), 0.0f));

    unsigned seed = 7;
    for (float level : {0.05f, 1.0f, 4.0f, 1.0e-6f, 3.0e-8f})
    {
        append (left, orvtest::noise (second (0.25), seed++, level));
        append (right, orvtest::noise (second (0.25), seed++, level * 0.5f));
        append (left, Signal (second (0.2), 0.0f));
        append (right, Signal (second (0.05), 0.0f));
        append (right, orvtest::sine (19000.0, kSampleRate, second (0.15), level));
    }

    append (left, orvtest::sine (17000.0, kSampleRate, second (0.6), 2.5));
    append (right, orvtest::sine (31.0, kSampleRate, second (0.6), 3.0));
    return {left, right};
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

/** Index of the first sample whose bit pattern differs, or -1. */
long firstDifference (const Signal& a, const Signal& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (bitsOf (a[i]) != bitsOf (b[i]))
            return (long) i;
    return a.size() == b.size() ? -1 : (long) std::min (a.size(), b.size());
}
} // namespace

class HalfbandOversamplerMatch : public ::testing::TestWithParam<bool>
{
};

TEST_P (HalfbandOversamplerMatch, GivesTheFrameworkOversamplersBitsAndLatency)
{
    const bool flushDenormals = GetParam();
    juce::ScopedNoDenormals noDenormals;
    if (!flushDenormals)
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);

    auto framework = makeFrameworkOversampler();
    framework.initProcessing ((size_t) kMaximumBlock);
    HalfbandOversampler ours;

    ASSERT_EQ (bitsOf (ours.getLatencyInSamples()), bitsOf (framework.getLatencyInSamples()));

    auto [left, right] = material();
    Signal expectedLeft = left, expectedRight = right;

    // Every size including an empty call (which still zeroes small states) and a reset midway.
    constexpr int kBlockSizes[] = {1, 7, 64, 512, kMaximumBlock, 0, 333, 2};
    const int total = (int) left.size();
    const int resetAt = total / 2;
    bool wasReset = false;

    for (int start = 0, b = 0; start < total; ++b)
    {
        const int n = std::min (kBlockSizes[(size_t) b % std::size (kBlockSizes)], total - start);

        if (!wasReset && start >= resetAt)
        {
            framework.reset();
            ours.reset();
            wasReset = true;
        }

        float* channels[] = {expectedLeft.data() + start, expectedRight.data() + start};
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
        auto up = framework.processSamplesUp (block);
        for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
            for (size_t i = 0; i < up.getNumSamples(); ++i)
                up.getChannelPointer (ch)[i] = clip (up.getChannelPointer (ch)[i]);
        framework.processSamplesDown (block);

        // Ours takes the clip four samples at a time, the framework's one at a time.
        ours.process (left.data() + start, right.data() + start, n, clipLanes);
        start += n;
    }

    ASSERT_TRUE (wasReset);
    EXPECT_GT (orvtest::peak (expectedLeft), 0.5); // the material reached the output
    EXPECT_EQ (firstDifference (left, expectedLeft), -1);
    EXPECT_EQ (firstDifference (right, expectedRight), -1);
}

INSTANTIATE_TEST_SUITE_P (DenormalsFlushedAndKept, HalfbandOversamplerMatch, ::testing::Bool());

TEST (HalfbandOversampler, ProcessingAndResetDoNotAllocate)
{
    HalfbandOversampler oversampler;
    auto left = orvtest::sine (440.0, kSampleRate, (std::size_t) 4096, 1.5);
    auto right = orvtest::noise ((std::size_t) 4096, 3, 2.0f);

    orvtest::AllocationScope scope;
    oversampler.process (left.data(), right.data(), 1000, clipLanes);
    oversampler.reset();
    oversampler.process (left.data(), right.data(), 4096, clipLanes);

    EXPECT_EQ (scope.count(), 0u);
}
