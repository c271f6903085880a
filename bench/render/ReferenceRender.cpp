// orvanth_render: reproducible renders of the whole processor.
//
//   orvanth_render write DIR        writes the seventeen four-second reference renders, one raw
//                                   little-endian float32 file each (left, then right)
//   orvanth_render compare DIR      renders them again and prints each render's largest difference
//                                   as a share of the reference's peak; exits 1 when any share
//                                   exceeds --bound (1e-5)
//   orvanth_render fingerprint DIR  writes the sound fingerprint (octave-band levels per 100 ms) of
//                                   the ten factory programs, the seventeen renders and the two
//                                   walks through the effect scenes (one per mode), one text file
//                                   each, as the fingerprint test reads them
//   --set id=value                  sets a parameter in every case (to isolate a stage's share)
//
// A change upstream of the finishing stage that is not bit-exact shows up at about 1e-4 of the peak
// (2e-4 at 96 kHz) whatever its own size: a 1e-7 relative nudge of the signal entering that stage
// does as much, since it re-draws the rounding of the stage's low-frequency equaliser sections.
#include "Fingerprint.h"
#include "Renders.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr double kDefaultBound = 1.0e-5;

/** Settings from the command line (--set id=value), applied after each case's own. */
orvrender::Settings extraSettings;

std::vector<float> renderCase (const orvrender::Case& c)
{
    auto stereo = orvrender::render (c, extraSettings);
    std::vector<float> out (std::move (stereo.left));
    out.insert (out.end(), stereo.right.begin(), stereo.right.end());
    return out;
}

std::string pathOf (const std::string& dir, const orvrender::Case& c) { return dir + "/" + c.name + ".f32"; }

int write (const std::string& dir)
{
    std::error_code error;
    std::filesystem::create_directories (dir, error);
    for (const auto& c : orvrender::referenceCases())
    {
        const auto samples = renderCase (c);
        std::ofstream file (pathOf (dir, c), std::ios::binary);
        file.write (reinterpret_cast<const char*> (samples.data()),
                    (std::streamsize) (samples.size() * sizeof (float)));
        file.close();
        if (!file)
        {
            std::fprintf (stderr, "%s: cannot write\n", pathOf (dir, c).c_str());
            return 1;
        }
        std::printf ("%-16s %zu samples written\n", c.name.c_str(), samples.size());
    }
    return 0;
}

int fingerprint (const std::string& dir)
{
    std::error_code error;
    std::filesystem::create_directories (dir, error);
    for (const auto& c : orvrender::fingerprintCases())
    {
        const auto f = orvrender::fingerprintOf (orvrender::render (c, extraSettings));
        const auto path = dir + "/" + c.name + ".txt";
        std::ofstream file (path);
        file << orvrender::toText (f, c.name);
        file.close();
        if (!file)
        {
            std::fprintf (stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
        std::printf ("%-28s %zu windows, peak %.2f dB\n", c.name.c_str(), f.levels.size(), f.peakDb);
    }
    return 0;
}

int compare (const std::string& dir, double bound)
{
    bool within = true;
    for (const auto& c : orvrender::referenceCases())
    {
        const auto samples = renderCase (c);
        std::vector<float> reference (samples.size());
        std::ifstream file (pathOf (dir, c), std::ios::binary);
        file.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)));
        if (!file)
        {
            std::printf ("%-16s no reference\n", c.name.c_str());
            within = false;
            continue;
        }

        double peak = 0.0, largest = 0.0;
        std::size_t differing = 0, largestAt = 0;
        bool finite = true;
        for (std::size_t i = 0; i < samples.size(); ++i)
        {
            finite = finite && std::isfinite (samples[i]);
            peak = std::max (peak, (double) std::abs (reference[i]));
            const double d = std::abs ((double) samples[i] - (double) reference[i]);
            differing += d > 0.0 ? 1 : 0;
            if (d > largest)
            {
                largest = d;
                largestAt = i % (samples.size() / 2);
            }
        }
        const double share = peak > 0.0 ? largest / peak : largest;
        const bool ok = finite && share <= bound;
        within = within && ok;
        std::printf ("%-16s peak %.4f  largest difference %.3e of peak at %.3f s  %zu samples differ%s\n",
                     c.name.c_str(), peak, share, (double) largestAt / c.sampleRate, differing,
                     ok ? "" : "  OUT OF BOUND");
    }
    return within ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: orvanth_render write|compare|fingerprint DIR [--bound X]\n");
        return 2;
    }
    double bound = kDefaultBound;
    for (int i = 3; i + 1 < argc; ++i)
    {
        if (std::strcmp (argv[i], "--bound") == 0)
            bound = std::atof (argv[i + 1]);
        if (std::strcmp (argv[i], "--set") == 0)
        {
            const std::string setting = argv[i + 1];
            const auto eq = setting.find ('=');
            if (eq != std::string::npos)
                extraSettings.emplace_back (setting.substr (0, eq), (float) std::atof (setting.c_str() + eq + 1));
        }
    }

    const std::string mode = argv[1], dir = argv[2];
    if (mode == "write")
        return write (dir);
    if (mode == "compare")
        return compare (dir, bound);
    if (mode == "fingerprint")
        return fingerprint (dir);
    return 2;
}
