#include "DryRig.h"
#include "processor/ProcessorFixture.h"
#include "Parameters.h"

#include <gtest/gtest.h>

using namespace orvtest;
namespace ids = orvanth::ids;

namespace
{
constexpr double kRate = 48000.0;
constexpr float kChannelGain = 0.708f;
constexpr int kA2 = 45; // 110 Hz

int at (double seconds) { return samplesOf (seconds, kRate); }
} // namespace

TEST (StringChannels, HeldByKeyOrSustainPedalOnly)
{
    // A2 rings its string in "Strings" mode; at 1 s the mode changes to one without
    // excitation, so the string only rings out: long while held, 0.25 s once released.
    struct Case
    {
        const char* name;
        std::function<void (Script&)> events;
        float mode;
        bool held;
    };
    const Case cases[] = {
        {"key held", [] (Script&) {}, 2.0f, true},
        {"key held, Halo", [] (Script&) {}, 1.0f, true},
        {"pedal holds a released key", [] (Script& s) { s.controller (at (0.5), 64, 127).noteOff (at (0.9), kA2); },
         2.0f, true},
        {"key and pedal released", [] (Script& s) { s.noteOff (at (1.0), kA2); }, 2.0f, false},
        {"pedal released after the key",
         [] (Script& s) { s.controller (at (0.5), 64, 127).noteOff (at (0.8), kA2).controller (at (1.0), 64, 0); },
         2.0f, false},
        {"voice idle, key flag still down", [] (Script& s) { s.controller (at (1.0), 123, 0); }, 2.0f, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Script script;
        script.param (0, ids::release, 0.05f).noteOn (0, kA2).param (at (1.0), ids::synmode, c.mode);
        c.events (script);

        bool heldAtEnd = !c.held;
        const auto r = renderDry (script, at (4.0), {}, {},
                                  [&] (const OrvanthAudioProcessor& p, int) { heldAtEnd = p.getString (0).isHeld(); });

        const float gain = c.mode == 1.0f ? (1.0f - 0.5f * 0.83f) * kChannelGain : kChannelGain;
        const auto tail = slice (r.string (0, gain), (std::size_t) at (1.15), (std::size_t) at (2.8));
        ASSERT_GT (peak (tail), 1.0e-6);
        EXPECT_NEAR (decayTimeT60 (tail, kRate, 20.0), c.held ? 2.2 : 0.25, c.held ? 0.2 : 0.03);
        EXPECT_EQ (heldAtEnd, c.held);
    }
}

TEST (StringChannels, OrvanthStretchesTheHeldDecay)
{
    // Above 0.6 the knob stretches the held decay, up to twice as long at 1.
    struct Case
    {
        float orvanth;
        float mode;
        float stretch;
    };
    const Case cases[] = {{0.0f, 0.0f, 1.0f}, {0.6f, 0.0f, 1.0f}, {0.83f, 0.0f, 1.575f},
                          {1.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 2.0f, 1.0f}};

    for (const auto& c : cases)
    {
        Script script;
        script.param (0, ids::orvanth, c.orvanth).param (0, ids::synmode, c.mode).noteOn (0, kA2);
        float stretch = 0.0f;
        renderDry (script, at (0.1), {}, {},
                   [&] (const OrvanthAudioProcessor& p, int) { stretch = p.getString (0).getStretch(); });
        EXPECT_NEAR (stretch, c.stretch, 1.0e-4) << c.orvanth << " in mode " << c.mode;
    }
}

TEST (StringChannels, HaloCoupleAndZeroOrvanthLeaveTheStringsSilent)
{
    // Without bus strength no excitation reaches the strings: each channel is its voice alone.
    struct Case
    {
        const char* name;
        float orvanth;
        float mode;
        std::vector<int> notes;
        float channelGain;
    };
    const Case cases[] = {
        {"Strings, orvanth 0", 0.0f, 0.0f, {45, 57, 64, 69}, kChannelGain},
        {"Halo", 0.83f, 1.0f, {45, 57, 64, 69}, (1.0f - 0.5f * 0.83f) * kChannelGain},
        {"Halo, orvanth 1", 1.0f, 1.0f, {48, 60}, 0.5f * kChannelGain},
        {"Couple, one voice", 0.83f, 2.0f, {57}, kChannelGain},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Script script;
        script.param (0, ids::orvanth, c.orvanth).param (0, ids::synmode, c.mode);
        for (int note : c.notes)
            script.noteOn (0, note);

        const auto r = renderDry (script, at (1.0));
        const auto expected = r.pannedVoices (c.channelGain);
        ASSERT_GT (rms (r.left), 0.01);
        EXPECT_LT (maxDifference (r.left, expected[0]), 1.0e-6);
        EXPECT_LT (maxDifference (r.right, expected[1]), 1.0e-6);
    }
}

TEST (StringChannels, ModeChangesMoveTheChannelGainAndTheStringLevelWithoutAStep)
{
    // "Halo" lowers the voices' channel gain and a strong bus lifts the strings' level; a
    // change of mode moves either along about 10 ms instead of at one sample. One voice
    // keeps its "Couple" gain at 1, so each channel is the voice and its string alone.
    const int block = RenderOptions{}.blockSize;
    const int change = at (0.5) / block * block; // the first block of the new mode

    auto slotOf = [] (const DryRender& r)
    {
        for (int k = 0; k < kVoiceSlots; ++k)
            if (peak (r.voices[(size_t) k]) > 0.0)
                return k;
        return 0;
    };

    // The channel gain, sample by sample, where the voice is far from a zero crossing.
    for (const auto& [from, to] : {std::pair{1.0f, 2.0f}, std::pair{2.0f, 1.0f}})
    {
        SCOPED_TRACE (testing::Message() << "mode " << from << " to " << to);
        Script script;
        script.param (0, ids::orvanth, 1.0f).param (0, ids::synmode, from).noteOn (0, 57);
        script.param (at (0.5), ids::synmode, to);
        const auto r = renderDry (script, at (0.7));
        const int k = slotOf (r);
        const auto channel = r.channel (k);
        const auto& voice = r.voices[(size_t) k];
        const double floor = 0.2 * peak (slice (voice, (size_t) change - 4800, 4800));

        double largestMove = 0.0, previous = -1.0, before = 0.0, after = 0.0;
        for (int i = change - 4800; i < change + 4800; ++i)
        {
            if (std::abs (voice[(size_t) i]) < floor)
            {
                previous = -1.0;
                continue;
            }
            const double gain = channel[(size_t) i] / voice[(size_t) i];
            if (previous >= 0.0)
                largestMove = std::max (largestMove, std::abs (gain - previous));
            previous = gain;
            (i < change ? before : after) = gain;
        }
        const double halo = 0.5 * kChannelGain;
        EXPECT_NEAR (before, from == 1.0f ? halo : kChannelGain, 1.0e-4);
        EXPECT_NEAR (after, to == 1.0f ? halo : kChannelGain, 1.0e-4);
        EXPECT_LT (largestMove, 0.02 * (kChannelGain - halo))
            << "the gain moved in one step from one sample to the next";
    }

    // The string of a held A2 loses its lift when "Couple" takes the bus away.
    Script script;
    script.param (0, ids::orvanth, 1.0f).noteOn (0, kA2);
    script.param (at (0.5), ids::synmode, 2.0f);
    const auto r = renderDry (script, at (0.7));
    const auto string = r.string (slotOf (r), kChannelGain);
    const double held = largestJump (string, (size_t) (change - at (0.1)), (size_t) change);
    ASSERT_GT (held, 1.0e-4);
    EXPECT_LT (largestJump (string, (size_t) change, (size_t) (change + at (0.05))), held);
}

TEST (StringChannels, LevelsOfRingingStringsArePulledTogether)
{
    // Two strings of unequal energy: the weaker is lifted and the stronger lowered until
    // their outputs differ by the square root of their energies' ratio; the lift stops at 2.
    struct Case
    {
        int loud, quiet;
        bool clamped;
    };
    const Case cases[] = {{45, 51, false}, {45, 100, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.loud << " and " << c.quiet);
        Script script;
        script.param (0, ids::orvanth, 0.5f).noteOn (0, c.loud, 1.0f).noteOn (0, c.quiet, 0.05f);

        std::array<float, 2> energy{}, gain{};
        const auto r = renderDry (script, at (1.5), {}, {},
                                  [&] (const OrvanthAudioProcessor& p, int)
                                  {
                                      for (int k = 0; k < 2; ++k)
                                      {
                                          energy[(size_t) k] = p.getString (k).getEnergy();
                                          gain[(size_t) k] = p.getStringGain (k);
                                      }
                                  });

        const std::size_t weak = energy[0] < energy[1] ? 0 : 1, strong = 1 - weak;
        const double energyRatio = energy[strong] / energy[weak];
        ASSERT_GT (energyRatio, 1.5);
        EXPECT_LT (gain[strong], 1.0f);
        EXPECT_GT (gain[weak], 1.0f);

        if (c.clamped)
        {
            EXPECT_NEAR (gain[weak], 2.0f, 1.0e-3);
            continue;
        }

        // The weak string is lifted and the strong one lowered by the square root of
        // their level ratio, so the two end up closer by that factor.
        EXPECT_NEAR (gain[weak] / gain[strong], std::sqrt (energyRatio), 0.1 * std::sqrt (energyRatio));
        juce::ignoreUnused (r);
    }
}

TEST (StringChannels, LoneStringGetsGainOne)
{
    Script script;
    script.noteOn (0, kA2, 1.0f).noteOn (0, 52, 0.05f).noteOff (at (0.5), 52);

    std::array<float, 2> gain{};
    renderDry (script, at (2.0), {}, {},
               [&] (const OrvanthAudioProcessor& p, int)
               {
                   gain[0] = p.getStringGain (0);
                   gain[1] = p.getStringGain (1);
               });
    EXPECT_NEAR (gain[0], 1.0f, 1.0e-3);
    EXPECT_NEAR (gain[1], 1.0f, 1.0e-3);
}

TEST (StringChannels, NewNoteFarAwayFadesTheStringAndRestartsIt)
{
    // A3 rings on voice 0 after its key went up; E4 takes the same voice while it rings.
    constexpr int block = 512;
    const int restart = 60 * block;
    const int fade = (int) std::floor (0.006 * kRate);

    Script script;
    script.param (0, ids::release, 0.05f).noteOn (0, 57).noteOff (at (0.5), 57);
    script.noteOn (restart, 64).param (at (1.4), ids::synmode, 2.0f);

    bool ringingBefore = false;
    const auto r = renderDry (script, at (2.5), {}, {},
                              [&] (const OrvanthAudioProcessor& p, int start)
                              {
                                  if (start == restart - block)
                                      ringingBefore = p.getString (0).isRinging();
                              });
    ASSERT_TRUE (ringingBefore);

    const auto string = r.string (0, kChannelGain);
    const double before = peak (slice (string, (std::size_t) (restart - block), block));
    for (int i = 0; i < fade - 1; ++i)
        ASSERT_LE (std::abs (string[(std::size_t) (restart + i)]), before * (fade - i) / fade + 1.0e-6) << i;
    EXPECT_LT (std::abs (string[(std::size_t) (restart + fade - 1)]), 1.0e-6);

    const double e4 = 440.0 * std::pow (2.0, -5.0 / 12.0);
    const auto ringing = slice (string, (std::size_t) at (1.45), (std::size_t) at (1.0));
    EXPECT_NEAR (cents (peakFrequency (ringing, kRate, 0.9 * e4, 1.1 * e4), e4), 0.0, 1.0);
}

TEST (StringChannels, LegacyAddsTheCrossFeedToTheVoicesAndRunsNoStrings)
{
    Script legacyOn;
    legacyOn.param (0, ids::legacy, 1.0f);

    // A lone voice hears nothing on the bus: its channel is the voice exactly.
    {
        Script script = legacyOn;
        script.noteOn (0, 57);
        const auto r = renderDry (script, at (1.0));
        const auto expected = r.pannedVoices (1.0f);
        ASSERT_GT (rms (r.left), 0.01);
        EXPECT_LT (maxDifference (r.left, expected[0]), 1.0e-7);
        EXPECT_LT (maxDifference (r.right, expected[1]), 1.0e-7);
    }

    // With orvanth 0 the send is 0: a chord is the voices alone.
    {
        Script script = legacyOn;
        script.param (0, ids::orvanth, 0.0f).noteOn (0, 45).noteOn (0, 57).noteOn (0, 64);
        const auto r = renderDry (script, at (1.0));
        const auto expected = r.pannedVoices (1.0f);
        EXPECT_LT (maxDifference (r.left, expected[0]), 1.0e-6);
        EXPECT_LT (maxDifference (r.right, expected[1]), 1.0e-6);
    }

    // Two voices: each channel is its voice plus the other voice, heard after the
    // listener's delay (voice 0 about 8 ms, voice 1 about 14 ms late).
    {
        Script script = legacyOn;
        script.param (0, ids::orvanth, 0.5f).noteOn (0, 45).noteOn (0, 52);
        const auto r = renderDry (script, at (0.5));
        const auto channels = r.channels (0, 1);

        std::array<long, 2> voiceStart{}, crossStart{};
        for (int k = 0; k < 2; ++k)
        {
            Signal cross (channels[(size_t) k].size());
            for (std::size_t i = 0; i < cross.size(); ++i)
                cross[i] = channels[(size_t) k][i] - r.voices[(size_t) k][i];
            voiceStart[(size_t) k] = firstAbove (r.voices[(size_t) k], 0.0);
            crossStart[(size_t) k] = firstAbove (cross, 1.0e-5);
            EXPECT_GT (rms (cross), 1.0e-3) << k;
        }

        const double heard0 = 1000.0 * (double) (crossStart[0] - voiceStart[1]) / kRate;
        const double heard1 = 1000.0 * (double) (crossStart[1] - voiceStart[0]) / kRate;
        EXPECT_GE (heard0, 8.0);
        EXPECT_LE (heard0, 10.1);
        EXPECT_GE (heard1, 11.9);
        EXPECT_LE (heard1, 16.1);
    }
}

TEST (StringChannels, EnteringLegacyClearsTheRingingStrings)
{
    // A chord rings its strings; its keys go up as legacy mode starts. The strings neither
    // ring on in legacy mode nor come back after it: the mix is silent once the voices end.
    constexpr int block = 512;
    const int switchAt = 40 * block;
    const int notes[] = {45, 57, 64};

    for (bool legacy : {true, false})
    {
        SCOPED_TRACE (legacy ? "legacy" : "strings");
        Script script;
        script.param (0, ids::release, 0.05f);
        for (int note : notes)
            script.noteOn (0, note).noteOff (switchAt, note);
        if (legacy)
            script.param (switchAt, ids::legacy, 1.0f).param (at (1.2), ids::legacy, 0.0f);

        bool ringingBefore = false;
        float energyAtSwitch = 1.0f;
        const auto r = renderDry (script, at (1.6), {}, {},
                                  [&] (const OrvanthAudioProcessor& p, int start)
                                  {
                                      float energy = 0.0f;
                                      for (int k = 0; k < kVoiceSlots; ++k)
                                          energy += p.getString (k).getEnergy();
                                      if (start == switchAt - block)
                                          ringingBefore = energy > 1.0e-4f;
                                      else if (start == switchAt)
                                          energyAtSwitch = energy;
                                  });
        ASSERT_TRUE (ringingBefore);

        const auto from = (std::size_t) (switchAt + at (0.15));
        const auto length = (std::size_t) at (1.6) - from;
        for (const auto& voice : r.voices)
            ASSERT_EQ (peak (slice (voice, from, length)), 0.0);

        if (legacy)
        {
            EXPECT_EQ (energyAtSwitch, 0.0f);
            EXPECT_EQ (peak (slice (r.left, from, length)), 0.0);
            EXPECT_EQ (peak (slice (r.right, from, length)), 0.0);
        }
        else
        {
            EXPECT_GT (peak (slice (r.left, from, length)), 1.0e-6);
        }
    }
}

TEST (StringChannels, SweepStaysFiniteWithoutAllocating)
{
    // Every mode and orvanth value, notes from 8 Hz to 12.5 kHz, a stolen voice, the
    // pedal, mode switches mid-note (through legacy and back), small and large blocks.
    const float modes[][2] = {{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 0.0f}};
    const int notes[] = {0, 12, 45, 60, 64, 67, 108, 127, 72};

    // Each mode meets each orvanth value once; the block size alternates through the table,
    // so both sizes see every mode and values on both sides of the stretch knee.
    int caseIndex = 0;
    for (float orvanth : {0.0f, 0.5f, 0.6f, 0.83f, 1.0f})
        for (const auto& mode : modes)
        {
            const int blockSize = (caseIndex++ % 2 == 0) ? 64 : 512;
            SCOPED_TRACE (testing::Message()
                          << "orvanth " << orvanth << ", mode " << mode[0] << ", block " << blockSize);
            Script script;
            script.param (0, ids::orvanth, orvanth).param (0, ids::synmode, mode[0]);
            for (int i = 0; i < 9; ++i)
                script.noteOn (at (0.01 * i), notes[i], 0.2f + 0.1f * (float) (i % 8));
            script.controller (at (0.2), 64, 127).noteOff (at (0.25), 60).noteOff (at (0.25), 0);
            script.param (at (0.4), ids::legacy, 1.0f).param (at (0.55), ids::legacy, 0.0f);
            script.param (at (0.7), ids::synmode, mode[1]).controller (at (0.8), 64, 0);
            script.noteOff (at (0.9), 127).noteOn (at (0.95), 30).controller (at (1.0), 123, 0);

            RenderOptions options;
            options.blockSize = blockSize;
            options.warmUpBlocks = 2;
            bool finite = true;
            const auto r = renderDry (script, at (1.2), options, {},
                                      [&] (const OrvanthAudioProcessor& p, int)
                                      {
                                          for (int k = 0; k < kVoiceSlots; ++k)
                                              finite = finite && std::isfinite (p.getString (k).getEnergy()) &&
                                                       std::isfinite (p.getStringGain (k));
                                      });
            EXPECT_TRUE (finite);
            EXPECT_TRUE (allFinite (r.left) && allFinite (r.right));
            EXPECT_LT (peak (r.left), 4.0);
            expectRealTimeSafe (r.host, 2.3f); // the loudest case reaches 1.64
        }
}

namespace
{
/** What the cross-feed of a legacy chord sounds like per unit send level: every voice
    hears the others, each driven by how loud the rest of the chord is, after its own
    delay, through the bus's soft clip, and is panned as its channel. */
std::array<Signal, 2> crossFeedPerUnitSend (const DryRender& r, const orvanth::SympathyBus& bus, float busStrength)
{
    const std::size_t length = r.left.size();
    const float release = (float) std::exp (-1.0 / (0.03 * kRate)); // 30 ms peak release
    const float drive = std::max (0.0f, 2.0f * (busStrength - 0.5f));

    std::array<Signal, kVoiceSlots> driven;
    for (auto& d : driven)
        d.assign (length, 0.0f);
    std::array<float, kVoiceSlots> followers{};
    for (std::size_t i = 0; i < length; ++i)
    {
        float loudness = 0.0f;
        for (int k = 0; k < kVoiceSlots; ++k)
        {
            auto& f = followers[(size_t) k];
            f = std::max (std::abs (r.voices[(size_t) k][i]), release * f);
            loudness += f;
        }
        for (int k = 0; k < kVoiceSlots; ++k)
            driven[(size_t) k][i] =
                r.voices[(size_t) k][i] * (1.0f + drive * std::tanh (0.6f * (loudness - followers[(size_t) k])));
    }

    std::array<Signal, 2> out{Signal (length, 0.0f), Signal (length, 0.0f)};
    for (int k = 0; k < kVoiceSlots; ++k)
    {
        if (peak (r.voices[(size_t) k]) == 0.0)
            continue; // an idle voice has no channel to hear the bus in
        const auto d = (std::size_t) bus.getDelaySamples (k);
        for (std::size_t i = d; i < length; ++i)
        {
            float heard = 0.0f;
            for (int j = 0; j < kVoiceSlots; ++j)
                if (j != k)
                    heard += driven[(size_t) j][i - d];
            const float clipped = heard / std::sqrt (1.0f + heard * heard);
            out[0][i] += clipped * kPanLeft[k];
            out[1][i] += clipped * kPanRight[k];
        }
    }
    return out;
}
} // namespace

TEST (StringChannels, CrossFeedLevelSharesOutAmongTheVoicesAndBuildsUpOverAChord)
{
    // In legacy mode the cross-feed is heard directly: the mix less the voices. Its level
    // is read off in windows against the unit-level cross-feed. With P voices each hears
    // the others at (P - 1)^-0.7 of the bus strength; of that, 45 % arrives at once and
    // the rest builds up over the chord with a 1.6 s time constant from the chord's first block.
    // Above 0.5 the louder the rest of the chord, the harder each voice is driven in.
    struct Case
    {
        std::vector<int> notes;
        float orvanth;
        float velocity;
    };
    const Case cases[] = {{{45, 52}, 0.5f, 0.6f},
                          {{45, 52, 57}, 0.5f, 0.6f},
                          {{45, 52, 57, 61, 64}, 0.4f, 0.6f},
                          {{57, 64, 69}, 1.0f, 0.6f},
                          {{45, 52, 57, 61, 64, 69, 73, 76}, 1.0f, 1.0f}};

    for (const auto& c : cases)
    {
        const int voiceCount = (int) c.notes.size();
        SCOPED_TRACE (testing::Message() << voiceCount << " voices, orvanth " << c.orvanth);
        Script script;
        script.param (0, ids::legacy, 1.0f).param (0, ids::orvanth, c.orvanth);
        for (int note : c.notes)
            script.noteOn (0, note, c.velocity);

        std::unique_ptr<orvanth::SympathyBus> bus;
        const auto r = renderDry (script, at (1.6), {}, {},
                                  [&] (const OrvanthAudioProcessor& p, int)
                                  {
                                      if (bus == nullptr)
                                          bus = std::make_unique<orvanth::SympathyBus> (p.getSympathyBus());
                                  });
        const auto unit = crossFeedPerUnitSend (r, *bus, c.orvanth);
        const auto voicesAlone = r.pannedVoices (1.0f);

        const double share = std::pow ((double) voiceCount - 1.0, -0.7) * c.orvanth;
        for (double t : {0.15, 0.4, 0.8, 1.5})
        {
            const auto from = (std::size_t) at (t - 0.05), to = (std::size_t) at (t + 0.05);
            double dot = 0.0, norm = 0.0, heardEnergy = 0.0;
            for (std::size_t i = from; i < to; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double heard = (ch == 0 ? r.left[i] : r.right[i]) - voicesAlone[(size_t) ch][i];
                    const double model = unit[(size_t) ch][i];
                    dot += heard * model;
                    norm += model * model;
                    heardEnergy += heard * heard;
                }
            ASSERT_GT (norm, 1.0e-3);
            const double level = dot / norm;
            const double unexplained = std::sqrt (std::max (0.0, heardEnergy - dot * dot / norm) / heardEnergy);
            const double expected = share * (0.45 + 0.55 * (1.0 - std::exp (-t / 1.6)));
            EXPECT_NEAR (level, expected, 0.015 * expected) << "at " << t << " s";
            EXPECT_LT (unexplained, 0.025) << "at " << t << " s";
        }
    }
}
