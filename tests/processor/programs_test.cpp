/*
 * Tests loading the ten factory programs through the processor. Each load sets twelve parameters
 * and turns legacy off, leaves user settings alone, and raises the program change counter by one.
 * Expected values come from a table in program order and are read back as raw parameter values.
 * Out-of-range indices must change nothing. A listener records the order in which the host is told
 * of each write.
 */
#include "PluginProcessor.h"
#include "support/Render.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace orvtest;

namespace
{
// The fields follow the column order of the table rows below. The int fields hold switches and
// choices, which are compared exactly.
struct ExpectedProgram
{
    const char* name;
    float form, orvanth, effect, attack, release;
    int stop16, stop4, synmode;
    float space;
    int room;
    float roomsize, roomdecay;
};

// The ten factory programs as published.
const ExpectedProgram kExpectedPrograms[] = {
    {"Monolith", 0.32f, 0.83f, 0.79f, 0.52f, 3.0f, 0, 0, 0, 0.73f, 3, 0.5f, 0.6f},
    {"Velvet Section", 0.0f, 0.45f, 0.09f, 0.08f, 1.2f, 0, 0, 0, 0.45f, 1, 0.4f, 0.45f},
    {"Cathedral Choir", 0.86f, 0.7f, 0.82f, 0.9f, 4.0f, 1, 0, 1, 0.85f, 3, 0.8f, 0.8f},
    {"Tape Memory", 0.25f, 0.55f, 0.27f, 0.35f, 2.2f, 0, 0, 0, 0.4f, 0, 0.3f, 0.4f},
    {"Brass Monument", 0.57f, 0.5f, 0.36f, 0.18f, 1.6f, 1, 0, 2, 0.5f, 1, 0.55f, 0.5f},
    {"Orbit", 0.14f, 0.9f, 0.64f, 1.2f, 4.5f, 0, 1, 1, 0.8f, 2, 0.9f, 0.85f},
    {"Phase Ritual", 0.71f, 0.6f, 0.45f, 0.4f, 2.5f, 0, 0, 0, 0.55f, 1, 0.5f, 0.55f},
    {"Event Horizon", 1.0f, 0.75f, 0.91f, 2.0f, 5.5f, 1, 0, 1, 0.9f, 3, 0.85f, 0.7f},
    {"Glass Harp", 0.43f, 1.0f, 0.73f, 0.02f, 2.8f, 0, 1, 0, 0.7f, 2, 0.6f, 0.7f},
    {"Night Drive", 0.6f, 0.4f, 0.55f, 0.05f, 0.9f, 1, 0, 2, 0.35f, 0, 0.35f, 0.3f},
};

// Returns the denormalised value (bendrange reads 4.0, not a 0..1 fraction), so the test can
// compare it directly with the table.
float raw (OrvanthAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

// Collects every parameter's normalised value in host order. Two equal snapshots mean no parameter
// moved between them.
std::vector<float> snapshot (OrvanthAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

/** Records the host-visible parameter notifications, in order. */
struct NotificationLog : juce::AudioProcessorListener
{
    // Holds host parameter indices in the order they were notified. The new value is ignored,
    // because only the order is checked.
    std::vector<int> indices;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        indices.push_back (index);
    }
    // Must be overridden, but processor-wide changes are not part of what is checked, so it does
    // nothing.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

class FactoryProgramLoad : public ::testing::TestWithParam<int>
{
};

TEST_P (FactoryProgramLoad, WritesTwelveValuesAndLegacyOffOnly)
{
    const int index = GetParam();
    // The table's index equals the program index, so one parameter selects both the program to
    // load and its expected row.
    const auto& expected = kExpectedPrograms[index];
    OrvanthAudioProcessor p;

    // User settings that no program touches, and legacy on to see it switched off.
    setParameter (p, "reverbmute", 1.0f);
    setParameter (p, "eco", 1.0f);
    setParameter (p, "bendrange", 4.0f);
    setParameter (p, "legacy", 1.0f);
    // Reading the counter first means the check below needs exactly one increment, whatever the
    // starting value.
    const int counterBefore = p.getProgramChangeCounter();

    p.setCurrentProgram (index);

    EXPECT_EQ (p.getCurrentProgram(), index);
    EXPECT_EQ (p.getProgramChangeCounter(), counterBefore + 1);
    EXPECT_EQ (p.getProgramName (index), expected.name);

    EXPECT_NEAR (raw (p, "form"), expected.form, 1e-6f);
    EXPECT_NEAR (raw (p, "orvanth"), expected.orvanth, 1e-6f);
    EXPECT_NEAR (raw (p, "effect"), expected.effect, 1e-6f);
    EXPECT_NEAR (raw (p, "attack"), expected.attack, 1e-6f);
    EXPECT_NEAR (raw (p, "release"), expected.release, 1e-6f);
    EXPECT_NEAR (raw (p, "space"), expected.space, 1e-6f);
    EXPECT_NEAR (raw (p, "roomsize"), expected.roomsize, 1e-6f);
    EXPECT_NEAR (raw (p, "roomdecay"), expected.roomdecay, 1e-6f);
    // Switches and choices read back as exact integers.
    EXPECT_EQ (raw (p, "stop16"), (float) expected.stop16);
    EXPECT_EQ (raw (p, "stop4"), (float) expected.stop4);
    EXPECT_EQ (raw (p, "synmode"), (float) expected.synmode);
    EXPECT_EQ (raw (p, "room"), (float) expected.room);

    EXPECT_EQ (raw (p, "legacy"), 0.0f);
    EXPECT_EQ (raw (p, "reverbmute"), 1.0f);
    EXPECT_EQ (raw (p, "eco"), 1.0f);
    EXPECT_EQ (raw (p, "bendrange"), 4.0f);
}

// Range(0, 10) yields indices 0 to 9, one for each table row.
INSTANTIATE_TEST_SUITE_P (AllTen, FactoryProgramLoad, ::testing::Range (0, 10));

TEST (FactoryPrograms, NamesAndCount)
{
    OrvanthAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 10);

    // Indices past either end, including the int extremes, must give an empty name.
    const std::pair<int, const char*> cases[] = {
        {0, "Monolith"}, {7, "Event Horizon"}, {9, "Night Drive"}, {10, ""}, {-1, ""}, {INT_MIN, ""}, {INT_MAX, ""},
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ (p.getProgramName (index), name) << index;

    // Renaming is ignored, so factory names stay fixed.
    p.changeProgramName (3, "Renamed");
    EXPECT_EQ (p.getProgramName (3), "Tape Memory");
}

TEST (FactoryPrograms, CounterCountsAcceptedCallsOnly)
{
    OrvanthAudioProcessor p;
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramChangeCounter(), 0);

    p.setCurrentProgram (4);
    // This edit makes the snapshot differ from program 4 as written. A rejected call that reloaded
    // or touched anything would show up.
    setParameter (p, "form", 0.99f); // a hand edit between calls
    const auto values = snapshot (p);

    for (const int bad : {10, 11, -1, INT_MIN, INT_MAX})
    {
        p.setCurrentProgram (bad);
        EXPECT_EQ (p.getCurrentProgram(), 4) << bad;
        EXPECT_EQ (p.getProgramChangeCounter(), 1) << bad;
        EXPECT_EQ (snapshot (p), values) << bad;
    }

    // Loading the current program again rewrites it and counts again.
    p.setCurrentProgram (4);
    EXPECT_EQ (p.getProgramChangeCounter(), 2);
    // 0.57 is "Brass Monument"'s form (row 4), so reloading overwrote the hand edit of 0.99.
    EXPECT_NEAR (raw (p, "form"), 0.57f, 1e-6f);

    p.setCurrentProgram (9);
    EXPECT_EQ (p.getCurrentProgram(), 9);
    EXPECT_EQ (p.getProgramChangeCounter(), 3);
}

TEST (FactoryPrograms, HostHearsLegacyOffFirstThenTheTwelveInOrder)
{
    OrvanthAudioProcessor p;
    NotificationLog log;
    p.addListener (&log);
    p.setCurrentProgram (2);
    p.removeListener (&log);

    // Host indices: legacy, form, orvanth, effect, attack, release, stop16, stop4,
    // synmode, space, room, roomsize, roomdecay.
    const std::vector<int> expected = {8, 1, 2, 3, 0, 4, 6, 7, 13, 9, 10, 11, 12};
    EXPECT_EQ (log.indices, expected);
}

TEST (FactoryPrograms, HandEditsDoNotChangeTheCurrentProgram)
{
    OrvanthAudioProcessor p;
    p.setCurrentProgram (6);
    setParameter (p, "effect", 0.1f);
    // Parameter writes, even to the room choice, neither change the current program nor raise the
    // counter.
    setParameter (p, "room", 0.0f);
    EXPECT_EQ (p.getCurrentProgram(), 6);
    EXPECT_EQ (p.getProgramChangeCounter(), 1);
}
