#pragma once

#include "dsp/TunedComb.h"
#include "support/Analysis.h"

#include <cmath>

namespace orvtest
{
/** A prepared string tuned to f with its delay already in place (no glide). */
inline orvanth::TunedComb makeString (double sampleRate, float frequency, bool held = true, float stretch = 1.0f)
{
    orvanth::TunedComb comb;
    comb.prepare (sampleRate);
    comb.setStretch (stretch);
    comb.setHeld (held);
    comb.applyFrequency (frequency);
    comb.clear();
    return comb;
}

/** The string's output (fade applied) for an input signal. */
inline Signal runString (orvanth::TunedComb& comb, const Signal& input)
{
    Signal out (input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        const auto s = comb.processSample (input[i]);
        out[i] = s.fade * s.value;
    }
    return out;
}

inline Signal silence (double seconds, double sampleRate)
{
    return Signal ((std::size_t) std::lround (seconds * sampleRate), 0.0f);
}

inline Signal impulse (double seconds, double sampleRate)
{
    auto x = silence (seconds, sampleRate);
    x[0] = 1.0f;
    return x;
}

/** The shared sine, sized in seconds as the string tests think of their excitations. */
inline Signal sine (double frequency, double amplitude, double seconds, double sampleRate)
{
    return sine (frequency, sampleRate, (std::size_t) std::lround (seconds * sampleRate), amplitude);
}
} // namespace orvtest
