#pragma once

#include "dsp/Phaser.h"

namespace orvanth
{
/** What a change of the legacy flag between two blocks does to the effect stages.
    Entering legacy mode clears the legacy ensemble (its taps restart in phase) and sets
    the phaser's rate and feedback targets to the legacy values, leaving its amount to
    the scene; leaving it clears the modern ensemble and the modern tape, nothing else.
    The stage that takes over so starts from silence, while the one that stops is left
    as it is until it is needed again.

    previous is the last block's flag (0 or 1), or -1 before the first block, which has
    nothing to switch from and so changes nothing. Returns the flag to remember. */
template <typename LegacyEnsembleType, typename EnsembleType, typename PhaserType, typename TapeType>
int switchLegacyStages (int previous, bool legacy, LegacyEnsembleType& legacyEnsemble, EnsembleType& ensemble,
                        PhaserType& phaser, TapeType& modernTape) noexcept
{
    const int flag = legacy ? 1 : 0;
    if (previous < 0 || previous == flag)
        return flag;

    if (legacy)
    {
        legacyEnsemble.reset();
        phaser.rateTarget = Phaser::kLegacyRateHz;
        phaser.feedbackTarget = Phaser::kLegacyFeedback;
    }
    else
    {
        ensemble.reset();
        modernTape.reset();
    }
    return flag;
}
} // namespace orvanth
