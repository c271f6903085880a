// The factory sound pinned: each render's octave-band levels per 100 ms window against the file
// committed in tests/fingerprint/data/ (rewritten by scripts/fingerprint.sh when the sound changes
// on purpose). Two runs of one build render the same samples, so any difference beyond the files'
// rounding is a change in what a player hears.
#include "Fingerprint.h"
#include "Renders.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace orvrender
{
// Names the case in test output (instead of its bytes).
void PrintTo (const Case& c, std::ostream* out) { *out << c.name; }
} // namespace orvrender

namespace
{
// The files round to 0.01 dB and renders repeat exactly; the margin covers a build whose
// floating-point rounding differs in the last bit (another compiler or vector path), far below
// the smallest change a listener notices (about 0.5 dB).
constexpr double kToleranceDb = 0.1;
constexpr std::size_t kDifferencesShown = 8;

juce::File fileOf (const orvrender::Case& c)
{
    return juce::File (ORVANTH_SOURCE_DIR).getChildFile ("tests/fingerprint/data").getChildFile (c.name + ".txt");
}

class SoundFingerprint : public ::testing::TestWithParam<orvrender::Case>
{
};

TEST_P (SoundFingerprint, MatchesTheCommittedFile)
{
    const auto& c = GetParam();
    const auto file = fileOf (c);
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName() << " is missing: scripts/fingerprint.sh writes it";
    orvrender::Fingerprint reference;
    ASSERT_TRUE (orvrender::fromText (file.loadFileAsString().toStdString(), reference))
        << file.getFullPathName() << " is not a fingerprint file";

    const auto measured = orvrender::fingerprintOf (orvrender::render (c));
    const auto differences = orvrender::compare (reference, measured, kToleranceDb);

    // The largest differences first: they say what changed.
    auto largestFirst = differences;
    std::sort (largestFirst.begin(), largestFirst.end(),
               [] (const auto& a, const auto& b)
               { return std::abs (a.measured - a.reference) > std::abs (b.measured - b.reference); });
    std::string shown;
    for (std::size_t i = 0; i < std::min (largestFirst.size(), kDifferencesShown); ++i)
    {
        const auto& d = largestFirst[i];
        shown += "\n  " + juce::String (d.window * orvrender::kWindowSeconds, 1).toStdString() + " s, " +
                 juce::String (orvrender::kBandCentres[(size_t) d.band], 0).toStdString() +
                 " Hz: " + juce::String (d.reference, 2).toStdString() + " dB -> " +
                 juce::String (d.measured, 2).toStdString() + " dB";
    }
    EXPECT_TRUE (differences.empty()) << c.name << ": " << differences.size() << " of "
                                      << reference.levels.size() * orvrender::kNumBands
                                      << " band levels differ by more than " << kToleranceDb << " dB" << shown;
    EXPECT_NEAR (measured.peakDb, reference.peakDb, kToleranceDb);
}

std::string nameOf (const ::testing::TestParamInfo<orvrender::Case>& info)
{
    auto name = info.param.name;
    std::replace (name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P (Renders, SoundFingerprint, ::testing::ValuesIn (orvrender::fingerprintCases()), nameOf);
} // namespace
