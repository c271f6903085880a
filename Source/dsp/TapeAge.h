#pragma once

#include <array>
#include <vector>

namespace orvanth
{
/** Legacy-mode tape: wow and flutter from a modulated delay around 5 ms, a darker tone
    from a one-pole low-pass and tanh saturation, all growing with one amount, mixed with
    the dry input by an equal-power law. Each channel has its own modulation phases: the
    right wow runs a quarter cycle, the right flutter half a cycle from the left. At
    amount 0 the output is the input, sample for sample. */
class TapeAge
{
public:
    /** Sizes the 50 ms buffers for the rate (allocates), clears them, restarts the phases
        and re-derives the amount values for the rate. */
    void prepare (double newSampleRate);

    /** 0..1; values outside are clamped. */
    void setAmount (float newAmount) noexcept;

    /** One stereo sample in place. Call prepare first. */
    void process (float& left, float& right) noexcept;

    /** Clears the buffers and the low-pass; the modulation phases run on. */
    void reset() noexcept;

    float getAmount() const noexcept { return amount; }
    int getBufferSize() const noexcept { return bufferSize; }

private:
    enum Phase
    {
        wowLeft,
        wowRight,
        flutterLeft,
        flutterRight,
        numPhases
    };

    float processSide (float input, const std::vector<float>& buffer, float wowPhase, float flutterPhase,
                       float& lowpass) const noexcept;

    double sampleRate = 44100.0;
    float amount = 0.0f;
    std::vector<float> bufferLeft, bufferRight;
    int bufferSize = 0;
    int writePos = 0;
    std::array<float, numPhases> phases{0.0f, 0.25f, 0.0f, 0.5f}; // cycles
    std::array<float, 2> lowpassState{};
    float lowpassCoeff = 0.0f;
    float wowDepthMs = 0.0f;
    float flutterDepthMs = 0.0f;
    float drive = 1.0f;
    float inverseDrive = 1.0f;
    float dryGain = 1.0f;
    float wetGain = 0.0f;

    float rate = 44100.0f;         // sampleRate in single precision
    float samplesPerMs = 44.1f;    // rate * 0.001
    float wowIncrement = 0.0f;     // cycles per sample
    float flutterIncrement = 0.0f; // cycles per sample
};
} // namespace orvanth
