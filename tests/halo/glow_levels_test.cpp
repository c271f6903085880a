#include "Parameters.h"
#include "strings/DryRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

} // namespace

TEST (GlowLevels, EachModeShowsItsOwnResonance)
{
    // A chord of A2, A3 and E4 (voice slots 0, 1 and 2), A3 let go at 0.6 s. "Strings" lights
    // the glows of the voices' strings, and A3's glow dies with its released string while the
    // voice itself still sounds (a 3 s release); "Couple" and legacy mode light the voices'
    // own glows, which follow the voices' slow release; "Halo" lights the glows of the pitch
    // classes A and E. Each mode's brightest glow is the one this chord measures (within 30 %,
    // so a glow half or twice as bright fails), inside the 0 to 4 the panel shows.
    enum class Follows
    {
        strings,
        voices,
        pitchClasses
    };
    struct Case
    {
        const char* name;
        float synmode, orvanth;
        bool legacy;
        Follows follows;
        float brightest; // measured
    };
    const Case cases[] = {
        {"Strings", 0.0f, 0.83f, false, Follows::strings, 1.399f},
        {"Strings, stretched", 0.0f, 1.0f, false, Follows::strings, 2.283f},
        {"Strings, below the knee", 0.0f, 0.4f, false, Follows::strings, 0.261f},
        {"Halo", kHalo, 0.83f, false, Follows::pitchClasses, 2.329f},
        {"Couple", 2.0f, 0.83f, false, Follows::voices, 1.345f},
        {"legacy, Halo chosen", kHalo, 0.83f, true, Follows::voices, 0.699f},
    };
    constexpr float kPanelTop = 4.0f; // the editor clamps a glow level here
    constexpr int kReleased = 1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Script script;
        script.param (0, ids::synmode, c.synmode).param (0, ids::orvanth, c.orvanth).param (0, ids::legacy, c.legacy);
        script.noteOn (0, 45).noteOn (0, 57).noteOn (0, 64).noteOff (at (0.6), 57);

        Glows atRelease{}, later{};
        float brightest = 0.0f;
        renderDry (script, at (1.0), {}, {},
                   [&] (const OrvanthAudioProcessor& p, int start)
                   {
                       const auto glows = readGlows (p);
                       if (start < at (0.6))
                           atRelease = glows;
                       if (start < at (0.9))
                           later = glows;
                       for (float g : glows)
                           brightest = std::max (brightest, g);
                   });

        EXPECT_NEAR (brightest, c.brightest, 0.3f * c.brightest);
        EXPECT_LT (brightest, kPanelTop);

        const std::vector<int> lit =
            c.follows == Follows::pitchClasses ? std::vector<int>{2, 6} : std::vector<int>{0, 1, 2};
        for (int i = 0; i < kVoiceSlots; ++i)
        {
            const bool shouldLight = std::find (lit.begin(), lit.end(), i) != lit.end();
            if (shouldLight)
                EXPECT_GT (atRelease[(size_t) i], 0.01f) << "glow " << i;
            else
                EXPECT_EQ (atRelease[(size_t) i], 0.0f) << "glow " << i;
        }

        if (c.follows == Follows::pitchClasses)
            continue;
        const double fallDb = orvtest::toDb (later[(size_t) kReleased] / atRelease[(size_t) kReleased]);
        if (c.follows == Follows::strings)
            EXPECT_LT (fallDb, -20.0) << "the released string dies within 0.3 s";
        else
            EXPECT_GT (fallDb, -10.0) << "the releasing voice fades slowly";
        // The held notes keep their glow.
        EXPECT_GT (later[0], 0.2f * atRelease[0]);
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
