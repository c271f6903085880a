#include "Parameters.h"
#include "strings/DryRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvtest;
namespace ids = orvanth::ids;

namespace
{
constexpr double kRate = 48000.0;
constexpr float kHalo = 1.0f;

int at (double seconds) { return samplesOf (seconds, kRate); }

using Glows = std::array<float, kVoiceSlots>;

Glows readGlows (const OrvanthAudioProcessor& p)
{
    Glows g{};
    for (int i = 0; i < kVoiceSlots; ++i)
        g[(size_t) i] = p.getGlowLevel (i);
    return g;
}

/** What each glow shows, from the processor's own state after a block. */
Glows expectedGlows (const OrvanthAudioProcessor& p, float synmode, float orvanth, bool legacy)
{
    Glows g{};
    const int mode = legacy ? 0 : (int) synmode;
    if (legacy || mode == 2)
    {
        for (int i = 0; i < kVoiceSlots; ++i)
            g[(size_t) i] = 16.0f * p.getPeakFollower (i) * orvanth;
    }
    else if (mode == 1)
    {
        const int glowOfClass[12] = {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7};
        for (int s = 0; s < orvanth::ChordHalo::kNumStrings; ++s)
        {
            const auto& string = p.getHalo().getString (s);
            if (string.note >= 0)
                g[(size_t) glowOfClass[string.note % 12]] += string.comb.getEnergy();
        }
        for (auto& v : g)
            v *= 245.0f * std::pow (orvanth, 1.2f);
    }
    else
    {
        const float stretch = std::max (0.0f, (orvanth - 0.6f) / 0.4f);
        for (int i = 0; i < kVoiceSlots; ++i)
            g[(size_t) i] =
                300.0f * p.getString (i).getEnergy() * (1.0f + 0.93f * stretch) * p.getStringGain (i) * orvanth;
    }
    return g;
}
} // namespace

TEST (GlowLevels, EachModeShowsItsOwnResonance)
{
    struct Case
    {
        const char* name;
        float synmode, orvanth;
        bool legacy;
    };
    const Case cases[] = {
        {"Strings", 0.0f, 0.83f, false},
        {"Strings, stretched", 0.0f, 1.0f, false},
        {"Strings, below the knee", 0.0f, 0.4f, false},
        {"Halo", kHalo, 0.83f, false},
        {"Couple", 2.0f, 0.83f, false},
        {"legacy, Halo chosen", kHalo, 0.83f, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Script script;
        script.param (0, ids::synmode, c.synmode).param (0, ids::orvanth, c.orvanth).param (0, ids::legacy, c.legacy);
        script.noteOn (0, 45).noteOn (0, 57).noteOn (0, 64).noteOff (at (0.6), 57);

        int blocks = 0, mismatches = 0;
        float brightest = 0.0f;
        renderDry (script, at (1.0), {}, {},
                   [&] (const OrvanthAudioProcessor& p, int)
                   {
                       const auto glows = readGlows (p);
                       const auto expected = expectedGlows (p, c.synmode, c.orvanth, c.legacy);
                       for (int i = 0; i < kVoiceSlots; ++i)
                       {
                           const float e = expected[(size_t) i];
                           if (std::abs (glows[(size_t) i] - e) > 1.0e-5f * std::max (1.0f, std::abs (e)))
                               ++mismatches;
                           brightest = std::max (brightest, glows[(size_t) i]);
                       }
                       ++blocks;
                   });
        EXPECT_EQ (mismatches, 0) << "of " << blocks * kVoiceSlots << " glow values";
        EXPECT_GT (brightest, 0.05f) << "a sounding chord lights the glow";
    }
}

TEST (GlowLevels, DarkWithOrvanthAtZeroInEveryMode)
{
    for (float synmode : {0.0f, kHalo, 2.0f})
        for (float legacy : {0.0f, 1.0f})
        {
            SCOPED_TRACE (testing::Message() << "mode " << synmode << " legacy " << legacy);
            Script script;
            script.param (0, ids::synmode, synmode).param (0, ids::orvanth, 0.0f).param (0, ids::legacy, legacy);
            script.noteOn (0, 45).noteOn (0, 57).noteOn (0, 64);

            float brightest = 0.0f;
            const auto r = renderDry (script, at (0.5), {}, {},
                                      [&] (const OrvanthAudioProcessor& p, int)
                                      {
                                          for (float g : readGlows (p))
                                              brightest = std::max (brightest, std::abs (g));
                                      });
            ASSERT_GT (rms (r.left), 0.01);
            EXPECT_EQ (brightest, 0.0f);
        }
}

TEST (GlowLevels, HaloGlowsByPitchClass)
{
    // Twelve pitch classes over eight glows: C and C#, D, D# and E, F, F# and G, G#,
    // A and A#, B.
    const int glowOfClass[12] = {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7};
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    {
        SCOPED_TRACE (testing::Message() << "pitch class " << pitchClass);
        Script script;
        script.param (0, ids::synmode, kHalo).noteOn (0, 48 + pitchClass);

        Glows glows{};
        renderDry (script, at (0.3), {}, {}, [&] (const OrvanthAudioProcessor& p, int) { glows = readGlows (p); });
        for (int i = 0; i < kVoiceSlots; ++i)
        {
            if (i == glowOfClass[pitchClass])
                EXPECT_GT (glows[(size_t) i], 0.01f);
            else
                EXPECT_EQ (glows[(size_t) i], 0.0f) << "glow " << i;
        }
    }
}
