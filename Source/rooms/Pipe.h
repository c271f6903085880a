#pragma once

#include "rooms/DelayLine.h"

namespace Morrowhall
{
/** Acoustic tube between two rooms: the travel time of sound along it, a low-pass whose corner
    rises with the diameter, and the tube's half-wave resonance mixed into the result.

    The owning graph sets the identity and the dimensions directly, then calls
    updateFromParameters(). */
class Pipe
{
public:
    static constexpr float kSpeedOfSound = 343.0f; // m/s
    static constexpr float kMaxSeconds = 2.0f;     // ring length: pipes up to 686 m

    int id = 0;
    int fromRoom = -1;
    int toRoom = -1;
    float length = 1.0f;   // metres
    float diameter = 0.1f; // metres

    /** Sizes the delay ring, applies the dimensions and clears. Allocates. */
    void prepare (double newSampleRate);

    /** Becomes exactly a new pipe with this id prepared at the rate, keeping the delay ring's
        buffer: at the rate it was sized for, nothing is allocated. */
    void restart (int newId, double rate);

    /** Recomputes delay, low-pass and resonance from length, diameter and the sample rate.
        A new length glides unless the line had no delay yet. */
    void updateFromParameters() noexcept;

    /** Zeroes the delay line, the low-pass and the resonance states. */
    void clear() noexcept;

    float process (float input) noexcept
    {
        const float d = delayLine.process (input);
        lowpassState += lowpassCoefficient * (d - lowpassState);
        const float v = lowpassState;

        const float r = resonance.b0 * v + resonance.b1 * resonance.x1 + resonance.b2 * resonance.x2 -
                        resonance.a1 * resonance.y1 - resonance.a2 * resonance.y2;
        resonance.x2 = resonance.x1;
        resonance.x1 = v;
        resonance.y2 = resonance.y1;
        resonance.y1 = r;

        return resonanceMix * r + (1.0f - resonanceMix) * v;
    }

    double getSampleRate() const noexcept { return sampleRate; }
    const DelayLine& getDelayLine() const noexcept { return delayLine; }

private:
    /** Peaking biquad in direct form I. */
    struct Resonance
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
        double sampleRate = 44100.0;
    };

    double sampleRate = 44100.0;
    DelayLine delayLine;
    float lowpassCoefficient = 0.5f;
    float lowpassState = 0.0f;
    double lowpassSampleRate = 44100.0;
    Resonance resonance;
    float resonanceMix = 0.3f;
};
} // namespace Morrowhall
