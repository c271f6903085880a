#pragma once

#include "PluginProcessor.h"
#include "dsp/ThreadRandom.h"
#include "support/Analysis.h"
#include "support/Render.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace orvtest
{
constexpr int kVoiceSlots = OrvanthAudioProcessor::kNumVoices;

/** Constant-power pan gains of the voice slots: slot k sits at pi/4 + d_k pi/70, with d_k
    -1, 1, -3, 3, -5, 5, -7, 7 (alternating either side of the centre, the first pair nearest). */
struct PanTable
{
    float left[kVoiceSlots], right[kVoiceSlots];

    PanTable()
    {
        for (int k = 0; k < kVoiceSlots; ++k)
        {
            const int d = (k % 2 == 0 ? -1 : 1) * (2 * (k / 2) + 1);
            const double angle = juce::MathConstants<double>::pi * (0.25 + d / 70.0);
            left[k] = (float) std::cos (angle);
            right[k] = (float) std::sin (angle);
        }
    }
};
inline const PanTable kPanTable;
inline const float (&kPanLeft)[kVoiceSlots] = kPanTable.left;
inline const float (&kPanRight)[kVoiceSlots] = kPanTable.right;

/** The dry (panned voice and string) mix and every voice's own output, block by block. */
struct DryRender
{
    Signal left, right;
    std::array<Signal, kVoiceSlots> voices; // zero while a slot is idle
    RenderResult host;

    /** Voice slot k's channel (voice plus string, times the channel gain), valid while
        no other slot sounds. */
    Signal channel (int k) const
    {
        Signal out (left.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = left[i] * kPanLeft[k] + right[i] * kPanRight[k];
        return out;
    }

    /** The string alone in slot k's channel: the channel without its channel gain, less the voice. */
    Signal string (int k, float channelGain) const
    {
        auto out = channel (k);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = out[i] / channelGain - voices[(size_t) k][i];
        return out;
    }

    /** Two slots' channels separated through the pan law, valid while no other slot sounds. */
    std::array<Signal, 2> channels (int a, int b) const
    {
        const double det = (double) kPanLeft[a] * kPanRight[b] - (double) kPanLeft[b] * kPanRight[a];
        std::array<Signal, 2> out{Signal (left.size()), Signal (left.size())};
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            out[0][i] = (float) ((left[i] * (double) kPanRight[b] - right[i] * (double) kPanLeft[b]) / det);
            out[1][i] = (float) ((right[i] * (double) kPanLeft[a] - left[i] * (double) kPanRight[a]) / det);
        }
        return out;
    }

    /** The sum of the voices panned as the processor pans them, times a channel gain. */
    std::array<Signal, 2> pannedVoices (float channelGain) const
    {
        std::array<Signal, 2> out{Signal (left.size(), 0.0f), Signal (left.size(), 0.0f)};
        for (int k = 0; k < kVoiceSlots; ++k)
            for (std::size_t i = 0; i < left.size(); ++i)
            {
                const float x = voices[(size_t) k][i];
                out[0][i] += channelGain * x * kPanLeft[k];
                out[1][i] += channelGain * x * kPanRight[k];
            }
        return out;
    }
};

using Probe = std::function<void (const OrvanthAudioProcessor&, int blockStart)>;

/** Renders a fresh processor (seeded variation) and keeps its dry mix and voice outputs.
    The block size must not exceed the prepared size (the dry mix holds one block). */
inline DryRender renderDry (const Script& script, int numSamples, RenderOptions options = {},
                            const std::function<void (OrvanthAudioProcessor&)>& setUp = {}, const Probe& probe = {})
{
    jassert (options.blockSize <= options.preparedBlockSize);

    auto processor = std::make_unique<OrvanthAudioProcessor>();
    if (setUp)
        setUp (*processor);
    orvanth::seedThreadRandom (1234);

    DryRender out;
    out.left.assign ((size_t) numSamples, 0.0f);
    out.right.assign ((size_t) numSamples, 0.0f);
    for (auto& v : out.voices)
        v.assign ((size_t) numSamples, 0.0f);

    options.afterBlock = [&] (int start)
    {
        const int n = std::min (options.blockSize, numSamples - start);
        const auto& dry = processor->getDryMix();
        std::copy (dry.getReadPointer (0), dry.getReadPointer (0) + n, out.left.begin() + start);
        std::copy (dry.getReadPointer (1), dry.getReadPointer (1) + n, out.right.begin() + start);
        for (int k = 0; k < kVoiceSlots; ++k)
        {
            const auto* voice = processor->getVoice (k);
            if (voice->isVoiceActive())
                std::copy (voice->voiceBuffer.getReadPointer (0), voice->voiceBuffer.getReadPointer (0) + n,
                           out.voices[(size_t) k].begin() + start);
        }
        if (probe)
            probe (*processor, start);
    };

    out.host = render (*processor, script, numSamples, options);
    return out;
}

/** Largest absolute difference between two signals. */
inline double maxDifference (const Signal& a, const Signal& b)
{
    double m = 0.0;
    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        m = std::max (m, (double) std::abs (a[i] - b[i]));
    return m;
}
} // namespace orvtest
