#pragma once

#include "dsp/EffectScene.h"

namespace orvanth
{
/** Runs the per-sample effect chain in place over a stereo block, in its fixed order:
    pan/tremolo, phaser, tape (modern or legacy), shimmer, tilt/width, reverb.

    Chain provides one member per stage taking (float& left, float& right), except the reverb,
    which takes (float* left, float* right, int numSamples) after the others. The flags
    are fixed for the block; a stage whose flag is off is never called, so its state
    stands still and the samples pass it bit for bit. */
template <typename Chain>
void runSceneChain (Chain& chain, const SceneRunFlags& flags, float* left, float* right, int numSamples) noexcept
{
    if (!flags.any())
        return;

    for (int n = 0; n < numSamples; ++n)
    {
        float l = left[n];
        float r = right[n];

        if (flags.panTremolo)
            chain.panTremolo (l, r);
        if (flags.phaser)
            chain.phaser (l, r);
        if (flags.modernTape)
            chain.modernTape (l, r);
        if (flags.legacyTape)
            chain.legacyTape (l, r);
        if (flags.shimmer)
            chain.shimmer (l, r);
        if (flags.tiltWidth)
            chain.tiltWidth (l, r);

        left[n] = l;
        right[n] = r;
    }

    // Last in the chain, the reverb hears nothing that depends on its own output: it takes the
    // block whole.
    if (flags.reverb)
        chain.reverb (left, right, numSamples);
}
} // namespace orvanth
