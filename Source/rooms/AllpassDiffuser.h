#pragma once

#include "rooms/AllpassFilter.h"

#include <array>

namespace Morrowhall
{
/** Up to eight all-passes in series that smear a room's input into a dense onset. */
class AllpassDiffuser
{
public:
    static constexpr std::size_t kMaxStages = 8;

    /** Sizes every stage's ring for delays up to maxSeconds. Allocates. Call setDiffusion after. */
    void prepare (double sampleRate, float maxSeconds);

    /** Zeroes every stage's ring. */
    void clear() noexcept;

    /** amount 0 to 1: 8 * amount stages run (at least one when amount > 0, none at 0); every
        stage gets gain 0.3 + 0.4 * amount and its fixed delay at the stage's sample rate. */
    void setDiffusion (float amount) noexcept;

    float process (float input) noexcept
    {
        for (std::size_t s = 0; s < numStages; ++s)
            input = stages[s].process (input);
        return input;
    }

    std::size_t getNumStages() const noexcept { return numStages; }
    float getDiffusion() const noexcept { return diffusion; }
    const AllpassFilter& getStage (std::size_t index) const noexcept { return stages[index]; }

private:
    std::array<AllpassFilter, kMaxStages> stages;
    std::size_t numStages = 4;
    float diffusion = 0.5f;
};
} // namespace Morrowhall
