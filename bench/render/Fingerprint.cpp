/*
 * Reduces a stereo render to octave-band levels per 100 ms window, reads and writes them as text,
 * and compares two of them. fingerprintOf zero-pads each Hann-windowed window to a power-of-two
 * FFT and adds both channels' bin power into the bands. toText and fromText give the file format,
 * and compare measures entries against the reference's floor.
 */
#include "Fingerprint.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace orvrender
{
namespace
{
// The level for zero power. It equals the Fingerprint's starting peak, so an all-silent render
// keeps a peak of -300.
constexpr double kSilentDb = -300.0;

// Zero or negative mean square maps to the silent level instead of taking log10 of zero.
double toDb (double meanSquare) { return meanSquare > 0.0 ? 10.0 * std::log10 (meanSquare) : kSilentDb; }
} // namespace

Fingerprint fingerprintOf (const Stereo& render)
{
    const double sr = render.sampleRate;
    // At 48 kHz the window is 4800 samples. The loop finds order 13, giving 8192 FFT points; at 96
    // kHz, 9600 samples gives order 14.
    const int window = (int) std::lround (kWindowSeconds * sr);
    int order = 0;
    while ((1 << order) < window)
        ++order;
    const int size = 1 << order;
    // JUCE's frequency-only transform needs a buffer of twice the FFT size, which is why work
    // below holds size * 2 floats.
    juce::dsp::FFT fft (order);

    std::vector<float> hann ((size_t) window);
    double windowPower = 0.0;
    for (int i = 0; i < window; ++i)
    {
        // The half-sample offset makes the Hann window symmetric about the window's centre with no
        // zero end points.
        hann[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (i + 0.5) / window));
        windowPower += (double) hann[(size_t) i] * hann[(size_t) i];
    }
    // Parseval: a window's mean square is the sum of |X_k|^2 over both half spectra / (size * sum w^2).
    const double scale = 1.0 / ((double) size * windowPower);

    Fingerprint f;
    std::vector<float> work ((size_t) size * 2);
    // Only whole windows of the shorter channel are measured, and a trailing partial window is
    // dropped. Four seconds at 48 kHz gives 192000 / 4800 = 40 windows.
    const std::size_t length = std::min (render.left.size(), render.right.size());
    for (std::size_t start = 0; start + (std::size_t) window <= length; start += (std::size_t) window)
    {
        std::array<double, kNumBands> power{};
        for (const auto* channel : {&render.left, &render.right})
        {
            // Clearing the whole buffer zero-pads the samples past the window. It also removes the
            // magnitudes left by the previous transform.
            std::fill (work.begin(), work.end(), 0.0f);
            for (int i = 0; i < window; ++i)
                work[(size_t) i] = (*channel)[start + (size_t) i] * hann[(size_t) i];
            // With negative frequencies ignored, work[k] holds the magnitude of bin k for the
            // non-negative half.
            fft.performFrequencyOnlyForwardTransform (work.data(), true);
            // Starting at 1 skips the DC bin, and the Nyquist bin is not counted. The factor of 2
            // below adds the mirrored negative-frequency half.
            for (int k = 1; k < size / 2; ++k)
            {
                // For example, bin 100 at 48 kHz with 8192 points is 585.9 Hz. That falls in the
                // 500 Hz band, which runs from 353.6 to 707.1 Hz.
                const double hz = k * sr / size;
                for (int b = 0; b < kNumBands; ++b)
                {
                    // The bands touch end to end. Because each is half-open, a bin exactly on an
                    // edge counts only in the upper band.
                    if (hz >= kBandCentres[(size_t) b] / std::sqrt (2.0) &&
                        hz < kBandCentres[(size_t) b] * std::sqrt (2.0))
                        power[(size_t) b] += 2.0 * (double) work[(size_t) k] * work[(size_t) k] * scale;
                }
            }
        }
        std::array<double, kNumBands> row{};
        for (int b = 0; b < kNumBands; ++b)
        {
            // The power is already summed over both channels before it is turned into dB.
            row[(size_t) b] = toDb (power[(size_t) b]);
            // The peak is the loudest band of any window, and it sets the floor used by toText and
            // compare.
            f.peakDb = std::max (f.peakDb, row[(size_t) b]);
        }
        f.levels.push_back (row);
    }
    return f;
}

std::string toText (const Fingerprint& f, const std::string& renderName)
{
    std::ostringstream out;
    out << "# " << renderName << ": octave-band levels, dB (mean square, both channels added), "
        << "per " << (int) std::lround (kWindowSeconds * 1000.0) << " ms window\n";
    // The floor is relative to this render's own peak, not an absolute level.
    out << "# entries below the peak's -" << (int) kFloorBelowPeakDb << " dB read \"floor\"\n";
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "peak %.2f\n", f.peakDb);
    out << buffer << "time";
    for (double centre : kBandCentres)
    {
        std::snprintf (buffer, sizeof (buffer), " %g", centre);
        out << buffer;
    }
    out << "\n";
    for (std::size_t w = 0; w < f.levels.size(); ++w)
    {
        std::snprintf (buffer, sizeof (buffer), "%.1f", (double) w * kWindowSeconds);
        out << buffer;
        for (double level : f.levels[w])
        {
            // Entries below the floor are written as the word rather than a number, so noise-level
            // detail never reaches the file.
            if (level < f.floorDb())
                out << " floor";
            else
            {
                std::snprintf (buffer, sizeof (buffer), " %.2f", level);
                out << buffer;
            }
        }
        out << "\n";
    }
    return out.str();
}

bool fromText (const std::string& text, Fingerprint& f)
{
    // f starts empty. On a false return it may still hold the rows read so far.
    f = {};
    std::istringstream in (text);
    std::string line;
    bool havePeak = false, haveBands = false;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words (line);
        std::string first;
        words >> first;
        if (first == "peak")
        {
            // A peak line whose number fails to parse leaves havePeak false, which makes any later
            // data row fail.
            havePeak = static_cast<bool> (words >> f.peakDb);
            continue;
        }
        if (first == "time")
        {
            haveBands = true;
            continue;
        }
        // A data row is rejected unless both the peak line and the band header were seen before
        // it.
        if (!havePeak || !haveBands)
            return false;
        // The leading time word has already been consumed into first. Exactly kNumBands words
        // follow; a short row fails, and any extra words are ignored.
        std::array<double, kNumBands> row{};
        for (auto& level : row)
        {
            std::string word;
            if (!(words >> word))
                return false;
            // floor reads back as the silent level; compare raises it to the reference's floor
            // anyway.
            if (word == "floor")
                level = kSilentDb;
            else
            {
                char* end = nullptr;
                level = std::strtod (word.c_str(), &end);
                // strtod consumed nothing, so the word is not a number.
                if (end == word.c_str())
                    return false;
            }
        }
        f.levels.push_back (row);
    }
    return havePeak && haveBands;
}

std::vector<Difference> compare (const Fingerprint& reference, const Fingerprint& measured, double toleranceDb)
{
    std::vector<Difference> differences;
    // Only the reference's floor is used, so an entry below it compares equal to any other entry
    // below it.
    const double floor = reference.floorDb();
    const std::size_t windows = std::max (reference.levels.size(), measured.levels.size());
    for (std::size_t w = 0; w < windows; ++w)
    {
        for (int b = 0; b < kNumBands; ++b)
        {
            const bool inReference = w < reference.levels.size(), inMeasured = w < measured.levels.size();
            const double r = inReference ? std::max (reference.levels[w][(size_t) b], floor) : kSilentDb;
            const double m = inMeasured ? std::max (measured.levels[w][(size_t) b], floor) : kSilentDb;
            // A window present in only one of the two fingerprints is reported at all ten bands,
            // with -300 on the missing side.
            if (!inReference || !inMeasured || std::abs (r - m) > toleranceDb)
                differences.push_back ({(int) w, b, r, m});
        }
    }
    return differences;
}
} // namespace orvrender
