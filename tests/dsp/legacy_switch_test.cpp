#include "dsp/LegacySwitch.h"

#include <gtest/gtest.h>

namespace
{
struct ResetCounter
{
    int resets = 0;
    void reset() { ++resets; }
};

struct PhaserTargets
{
    float amountTarget = 0.42f;
    float rateTarget = 2.0f;
    float feedbackTarget = 0.1f;
};
} // namespace

TEST (LegacySwitch, WhatEachChangeClears)
{
    struct Case
    {
        int previous;
        bool legacy;
        bool legacyEnsembleCleared, ensembleCleared, modernTapeCleared, phaserSetForLegacy;
    };
    const Case cases[] = {
        // The first block after construction has nothing to switch from.
        {-1, false, false, false, false, false},
        {-1, true, false, false, false, false},
        // No change, no clear.
        {0, false, false, false, false, false},
        {1, true, false, false, false, false},
        // Entering legacy: the legacy ensemble starts from silence, the phaser gets the legacy sweep.
        {0, true, true, false, false, true},
        // Leaving legacy: the modern ensemble and tape start from silence.
        {1, false, false, true, true, false},
    };

    for (const auto& c : cases)
    {
        ResetCounter legacyEnsemble, ensemble, modernTape;
        PhaserTargets phaser;
        const int remembered =
            orvanth::switchLegacyStages (c.previous, c.legacy, legacyEnsemble, ensemble, phaser, modernTape);

        const auto what = ::testing::Message() << "from " << c.previous << " to " << c.legacy;
        EXPECT_EQ (remembered, c.legacy ? 1 : 0) << what;
        EXPECT_EQ (legacyEnsemble.resets, c.legacyEnsembleCleared ? 1 : 0) << what;
        EXPECT_EQ (ensemble.resets, c.ensembleCleared ? 1 : 0) << what;
        EXPECT_EQ (modernTape.resets, c.modernTapeCleared ? 1 : 0) << what;
        EXPECT_EQ (phaser.amountTarget, 0.42f) << what; // the amount is the scene's
        if (c.phaserSetForLegacy)
        {
            EXPECT_NEAR (phaser.rateTarget, 0.347f, 1.0e-6f) << what;
            EXPECT_EQ (phaser.feedbackTarget, 0.55f) << what;
        }
        else
        {
            EXPECT_EQ (phaser.rateTarget, 2.0f) << what;
            EXPECT_EQ (phaser.feedbackTarget, 0.1f) << what;
        }
    }
}
