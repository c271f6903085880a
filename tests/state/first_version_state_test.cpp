#include "StateBytes.h"

#include <gtest/gtest.h>

using namespace orvtest;

namespace
{
juce::MemoryBlock firstVersionFixture()
{
    juce::MemoryBlock block;
    juce::File (ORVANTH_SOURCE_DIR).getChildFile ("tests/state/fixtures/first_version.state").loadFileAsData (block);
    return block;
}
} // namespace

TEST (FirstVersionState, OpensInLegacyModeWithItsValues)
{
    const auto block = firstVersionFixture();
    ASSERT_EQ (block.getSize(), 357u);

    OrvanthAudioProcessor p;
    p.setCurrentProgram (7); // Halo mode, Abyss, to see the missing ids go back to default
    setParameter (p, "eco", 1.0f);
    restoreState (p, block);

    const PlainValue expected[] = {
        {"attack", 1.5f},
        {"form", 0.64f},
        {"orvanth", 0.5f},
        {"effect", 0.2f},
        {"release", 4.25f},
        {"reverbmute", 1.0f},
        {"stop16", 1.0f},
        {"stop4", 0.0f},
        {"space", 0.4f},
        // Not in the first version's state: defaults, and legacy on.
        {"legacy", 1.0f},
        {"room", 3.0f},
        {"roomsize", 0.5f},
        {"roomdecay", 0.6f},
        {"synmode", 0.0f},
        {"eco", 0.0f},
        {"bendrange", 1.0f},
    };
    for (const auto& v : expected)
        EXPECT_FLOAT_EQ (rawValue (p, v.id), v.value) << v.id;

    EXPECT_EQ (p.getCurrentProgram(), 7);
    EXPECT_EQ (p.getProgramChangeCounter(), 1);

    // Saved again, it is a current state: legacy stays on because it is stored on.
    const auto resaved = stateXml (saveState (p));
    ASSERT_NE (resaved, nullptr);
    EXPECT_EQ (resaved->getStringAttribute ("orvanthStateVersion"), "2");

    OrvanthAudioProcessor reopened;
    restoreState (reopened, saveState (p));
    EXPECT_EQ (plainValues (reopened), plainValues (p));
}
