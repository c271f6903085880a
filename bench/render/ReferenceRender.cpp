// orvanth_render: seventeen reproducible four-second renders of the whole processor, written before a
// speed change and compared after it.
//
//   orvanth_render write DIR     writes one raw little-endian float32 file per render (left, then right)
//   orvanth_render compare DIR   renders again and prints each render's largest difference as a share
//                                of the reference's peak; exits 1 when any share exceeds --bound (1e-5)
//   --set id=value               sets a parameter in every case (to isolate a stage's share)
//
// A change upstream of the finishing stage that is not bit-exact shows up at about 1e-4 of the peak
// (2e-4 at 96 kHz) whatever its own size: a 1e-7 relative nudge of the signal entering that stage
// does as much, since it re-draws the rounding of the stage's low-frequency equaliser sections.
//
// Variation is seeded, the octave stops stay off (their start phases come from a per-voice generator
// seeded from the clock) and a requested room is built on this thread between blocks, so two runs of
// one build give the same samples.
#include "PluginProcessor.h"
#include "dsp/ThreadRandom.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double kSeconds = 4.0;
constexpr int kBlock = 512;
constexpr int kChord[] = {48, 52, 55, 59, 62, 64, 67, 71};
constexpr double kReleaseAt = 2.5; // seconds: the second half covers the tails
constexpr double kDefaultBound = 1.0e-5;

struct Case
{
    const char* name;
    double sampleRate;
    std::vector<std::pair<const char*, float>> settings;
    bool lateEntry = false; // one note after a second of silence, then the chord
    bool busy = false;      // a run of overlapping notes, more than the voices, in blocks of kBusyBlock
};

constexpr int kBusyBlock = 100;
constexpr int kBusyNotes = 30;
constexpr double kBusyStep = 0.1;    // seconds between note-ons
constexpr double kBusyLength = 1.2; // seconds each note is held: twelve at once, so voices are taken over

std::vector<Case> cases()
{
    return {
        {"defaults-44k", 44100.0, {}},
        {"defaults-48k", 48000.0, {}},
        {"defaults-96k", 96000.0, {}},
        {"eco-44k", 44100.0, {{"eco", 1.0f}}},
        {"eco-48k", 48000.0, {{"eco", 1.0f}}},
        {"eco-96k", 96000.0, {{"eco", 1.0f}}},
        {"alcove-48k", 48000.0, {{"room", 0.0f}}},
        {"cloud-48k", 48000.0, {{"room", 1.0f}}},
        {"void-48k", 48000.0, {{"room", 2.0f}}},
        {"void-96k", 96000.0, {{"room", 2.0f}}},
        {"legacy-48k", 48000.0, {{"legacy", 1.0f}}},
        {"legacy-96k", 96000.0, {{"legacy", 1.0f}}},
        {"halo-48k", 48000.0, {{"synmode", 1.0f}}},
        {"couple-48k", 48000.0, {{"synmode", 2.0f}}},
        {"halo-eco-96k", 96000.0, {{"synmode", 1.0f}, {"eco", 1.0f}}},
        {"late-entry-44k", 44100.0, {{"effect", 0.35f}, {"room", 1.0f}}, true},
        {"busy-48k", 48000.0, {}, false, true},
    };
}

/** Settings from the command line (--set id=value), applied after each case's own. */
std::vector<std::pair<std::string, float>> extraSettings;

std::vector<float> renderCase (const Case& c)
{
    auto processor = std::make_unique<OrvanthAudioProcessor>();
    auto apply = [&processor] (const char* id, float plain)
    {
        if (auto* p = processor->apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    for (const auto& [id, plain] : c.settings)
        apply (id, plain);
    for (const auto& [id, plain] : extraSettings)
        apply (id.c_str(), plain);

    orvanth::seedThreadRandom (2024);
    processor->setRateAndBufferSizeDetails (c.sampleRate, kBlock);
    processor->prepareToPlay (c.sampleRate, kBlock);

    const int total = (int) std::lround (kSeconds * c.sampleRate);
    const int releaseAt = (int) std::lround (kReleaseAt * c.sampleRate);
    const int lateAt = (int) std::lround (1.0 * c.sampleRate);
    std::vector<float> out ((size_t) total * 2);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    const int block = c.busy ? kBusyBlock : kBlock;

    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        midi.clear();
        auto at = [&] (int sample, const juce::MidiMessage& m)
        {
            if (sample >= start && sample < start + n)
                midi.addEvent (m, sample - start);
        };
        if (c.busy)
        {
            for (int j = 0; j < kBusyNotes; ++j)
            {
                const int note = 40 + (j * 7) % 36;
                const double on = kBusyStep * j;
                at ((int) std::lround (on * c.sampleRate), juce::MidiMessage::noteOn (1, note, 0.5f + 0.015f * (float) j));
                at ((int) std::lround ((on + kBusyLength) * c.sampleRate), juce::MidiMessage::noteOff (1, note));
            }
        }
        else if (c.lateEntry)
        {
            at (lateAt + 37, juce::MidiMessage::noteOn (1, 60, 0.7f));
            at (releaseAt - 9000, juce::MidiMessage::noteOff (1, 60));
            for (int note : kChord)
                at (releaseAt - 4000, juce::MidiMessage::noteOn (1, note, 0.6f));
        }
        else
        {
            for (int note : kChord)
                at (0, juce::MidiMessage::noteOn (1, note, 0.8f));
        }
        if (!c.busy)
            for (int note : kChord)
                at (releaseAt, juce::MidiMessage::noteOff (1, note));

        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        processor->processBlock (buffer, midi);
        processor->getReverbEngine().handleUpdateNowIfNeeded();

        for (int i = 0; i < n; ++i)
        {
            out[(size_t) (start + i)] = buffer.getSample (0, i);
            out[(size_t) (total + start + i)] = buffer.getSample (1, i);
        }
    }
    return out;
}

std::string pathOf (const std::string& dir, const Case& c) { return dir + "/" + c.name + ".f32"; }

int write (const std::string& dir)
{
    std::error_code error;
    std::filesystem::create_directories (dir, error);
    for (const auto& c : cases())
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
        std::printf ("%-16s %zu samples written\n", c.name, samples.size());
    }
    return 0;
}

int compare (const std::string& dir, double bound)
{
    bool within = true;
    for (const auto& c : cases())
    {
        const auto samples = renderCase (c);
        std::vector<float> reference (samples.size());
        std::ifstream file (pathOf (dir, c), std::ios::binary);
        file.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)));
        if (!file)
        {
            std::printf ("%-16s no reference\n", c.name);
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
        std::printf ("%-16s peak %.4f  largest difference %.3e of peak at %.3f s  %zu samples differ%s\n", c.name, peak,
                     share, (double) largestAt / c.sampleRate, differing, ok ? "" : "  OUT OF BOUND");
    }
    return within ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: orvanth_render write|compare DIR [--bound X]\n");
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
    return 2;
}
