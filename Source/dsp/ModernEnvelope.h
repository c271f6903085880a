#pragma once

#include <algorithm>
#include <cmath>

namespace orvanth
{
/** The envelope of modern notes: an exponential attack aimed past the top so it
    reaches 1 at the attack time, a short decay to the sustain level and an
    exponential release that ends at a fixed floor. */
struct ModernEnvelope
{
    enum Stage
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustain = 3,
        release = 4
    };

    static constexpr float kAttackTarget = 1.3f;
    static constexpr float kSustainLevel = 0.85f;
    static constexpr float kSustainSnap = 0.0001f;
    static constexpr float kReleaseFloor = 0.0001f;
    /** ln (1.3 / 0.3) from single-precision 1.3 and 0.3: the attack reaches 1 at the attack time. */
    static constexpr double kAttackLog = 1.466337191059377;
    static constexpr double kDecayRate = 15.0;      // 1/s
    static constexpr double kMinAttack = 0.001;     // s
    static constexpr double kReleaseDivisor = 5.0;  // time constant = release / 5
    static constexpr double kMinReleaseTau = 0.004; // s

    int stage = idle;
    float value = 0.0f;
    float attackCoef = 0.0f;
    float decayCoef = 0.0f;
    float releaseMul = 0.0f;

    /** Starts the attack from zero with the given (already varied) attack and release times. */
    void start (double attackSeconds, double releaseSeconds, double sampleRate) noexcept
    {
        const double s = std::max (sampleRate, 1.0);
        attackCoef = (float) (1.0 - std::exp (-kAttackLog / (std::max (attackSeconds, kMinAttack) * s)));
        decayCoef = (float) (1.0 - std::exp (-kDecayRate / s));
        releaseMul = (float) std::exp (-1.0 / (std::max (releaseSeconds / kReleaseDivisor, kMinReleaseTau) * s));
        stage = attack;
        value = 0.0f;
    }

    void noteOff() noexcept
    {
        if (stage != idle)
            stage = release;
    }

    void stop() noexcept
    {
        stage = idle;
        value = 0.0f;
    }

    bool isIdle() const noexcept { return stage == idle; }

    float next() noexcept
    {
        switch (stage)
        {
            case attack:
                value += (kAttackTarget - value) * attackCoef;
                if (value >= 1.0f)
                {
                    value = 1.0f;
                    stage = decay;
                }
                break;

            case decay:
                value += (kSustainLevel - value) * decayCoef;
                if (std::abs (value - kSustainLevel) < kSustainSnap)
                {
                    value = kSustainLevel;
                    stage = sustain;
                }
                break;

            case sustain:
                break;

            case release:
                value *= releaseMul;
                if (value < kReleaseFloor)
                {
                    value = 0.0f;
                    stage = idle;
                }
                break;

            default:
                return 0.0f;
        }

        return value;
    }
};
} // namespace orvanth
