#pragma once

#include "rooms/AbsorptionFilterBank.h"
#include "rooms/AllpassDiffuser.h"
#include "rooms/DCBlocker.h"
#include "rooms/DelayLine.h"
#include "rooms/RoomGeometry.h"
#include "rooms/ScatteringMatrix.h"
#include "simd/Float8.h"

#include <array>
#include <cstddef>

namespace Morrowhall
{
/** One room: up to eight modulated delay lines as long as the room's paths, each with the
    absorption of its surfaces (morphing toward heavy curtain as the room gets louder) and a
    damping low-pass, mixed by a shape-dependent orthogonal matrix through a soft limiter.
    The input is diffused first; the outputs are DC-blocked and soft-clipped, the mid output
    2048 samples behind the side output.

    Call order: prepare, configureFromGeometry, setters, then process once per sample. Nothing
    here locks; the owner keeps every other call off the audio thread while process runs. */
class FeedbackDelayNetwork
{
public:
    static constexpr std::size_t kMaxLines = 8;
    static constexpr std::size_t kMidDelaySamples = 2048; // a power of two: the ring wraps by mask

    FeedbackDelayNetwork() noexcept;

    /** Sizes every buffer for the rate (1 s lines) and clears. Allocates. */
    void prepare (double newSampleRate);

    /** Becomes exactly a newly constructed network prepared at the rate, keeping the buffers:
        at the rate they were sized for, nothing is allocated. */
    void restart (double newSampleRate);

    /** Line count, line lengths, surfaces, axial frequency, absorption and scattering from a
        geometry that has been recalculated. Lines the geometry does not use keep their lengths. */
    void configureFromGeometry (const RoomGeometry& geometry) noexcept;

    /** Every setting is taken at once instead of gliding to it: the lines' lengths and the
        smoothed loop gain, brightness, diffusion, modulation depth and absorption. For a network
        that holds nothing yet, so its first sound already has the room's settings. */
    void settle() noexcept;

    /** Bounds how fast the lines glide to new lengths, in samples per sample: the pitch of what
        they hold slides by at most that share. Unlimited after prepare(). */
    void limitLineGlides (float samplesPerSample) noexcept
    {
        for (auto& line : lines)
            line.setGlideLimit (samplesPerSample);
    }

    /** Redesigns all eight absorption filters for a morph toward heavy curtain (0 to 1). */
    void updateAbsorptionFilters (float morph) noexcept;

    /** Silences lines, filters, diffuser, blockers and the mid delay; settings stay. */
    void clear() noexcept;

    /** Loop gain, clamped to [0.3, 0.99999]. */
    void setFeedback (float gain) noexcept;
    /** Input diffusion 0 to 1. */
    void setDiffusion (float amount) noexcept;
    /** Damping control 0.1 (16 kHz corner) to 2 (800 Hz corner). */
    void setBrightness (float amount) noexcept;
    /** Delay modulation 0 to 1; 1 swings each line by +-10 ms. */
    void setModulationDepth (float depth) noexcept;
    /** Base modulation rate in Hz, clamped to [0.05, 5]; lines run at 0.7 to 1.05 times it. */
    void setModulationRate (float hz) noexcept;
    /** Morph of the absorption toward heavy curtain, taken as given (0 to 1 expected). */
    void setAbsorptionMorph (float morph) noexcept { absorptionMorphTarget = morph; }

    /** One sample in; returns the mid output and leaves the side output and line outputs. */
    float process (float input) noexcept;

    /** The same sample as process, always through the plain loop over the lines in use (the
        path taken for fewer than eight). Eight-line rooms normally run in vector lanes that must
        match this exactly; tests compare the two. */
    float processLineByLine (float input) noexcept;

    /** True where eight-line rooms can run as one eight-wide vector (a processor with AVX2, a
        GCC or Clang build for x86); elsewhere they run as two four-wide halves. */
    static bool eightWideLanesAvailable() noexcept;
    /** Picks the eight-wide vector (where available, the default) or the four-wide halves for
        eight-line rooms; both round exactly as processLineByLine. Kept across restart. */
    void setEightWideLanes (bool on) noexcept { eightWide = on && eightWideLanesAvailable(); }
    bool usesEightWideLanes() const noexcept { return eightWide; }

    float getSideOutput() const noexcept { return sideOutput; }
    const std::array<float, kMaxLines>& getLineOutputs() const noexcept { return lineOutputs; }
    std::size_t getNumLines() const noexcept { return numLines; }
    const DelayLine& getLine (std::size_t index) const noexcept { return lines[index]; }
    const ScatteringMatrix<kMaxLines>& getScattering() const noexcept { return scattering; }
    float getAxialFrequency() const noexcept { return axialFrequency; }
    const AbsorptionFilterBank& getAbsorptionFilters() const noexcept { return absorptionFilters; }
    float getAbsorptionMorphTarget() const noexcept { return absorptionMorphTarget; }

    float getFeedbackTarget() const noexcept { return feedbackTarget; }
    float getDiffusionTarget() const noexcept { return diffusionTarget; }
    float getBrightnessTarget() const noexcept { return brightnessTarget; }
    float getModulationDepthTarget() const noexcept { return modDepthTarget; }
    float getModulationRate() const noexcept { return modRate; }
    float getLineModulationRate (std::size_t index) const noexcept { return lfoRates[index]; }

private:
    /** Control-rate work, every 64 samples: damping, absorption and diffuser from the smoothed values. */
    void updateControl() noexcept;
    void updateDamping() noexcept;
    /** The phases and sines of the sample after the last one processed, from its phases and
        the rates. The vector paths compute them a sample ahead, off the loop's critical path;
        anything that moves the phases or rates otherwise marks them stale. */
    void prepareNextModulation() noexcept;
    /** Smoothing, control-rate work and the input diffuser; returns the scaled line input. */
    float diffuseInput (float input) noexcept;
    /** Lines, absorption, damping, scattering and limiter one line at a time. */
    float processLines (float diffusedInput) noexcept;
    /** The lines, absorption, damping, scattering and limiter for the usual eight lines, in
        vector lanes; rounds exactly as the loop for fewer lines. Returns the mid output. */
    float processEightLines (float diffusedInput) noexcept;
#if ORVANTH_FLOAT8_AVX
    /** processEightLines in one eight-wide vector; run only where eightWideLanesAvailable(). */
    ORVANTH_AVX2_FUNCTION float processEightLinesWide (float diffusedInput) noexcept;
#endif
    /** Side and delayed mid outputs from the line outputs of this sample. */
    float mixOutputs() noexcept;
    float softClip (float y) const noexcept;

    double sampleRate = 44100.0;
    bool eightWide = eightWideLanesAvailable();
    std::size_t numLines = kMaxLines;
    float inputGain = 0.35355339f; // 1 / sqrt (numLines)
    std::array<DelayLine, kMaxLines> lines;
    AbsorptionFilterBank absorptionFilters;
    ScatteringMatrix<kMaxLines> scattering;
    AllpassDiffuser diffuser;
    DCBlocker midBlocker, sideBlocker;
    float sideOutput = 0.0f;
    float outputCeiling = 0.95f;
    float outputDrive = 1.0526316f;
    std::array<float, kMaxLines> lineOutputs{};
    std::array<float, kMaxLines> feedbackSignals{};
    std::array<float, kMaxLines> dampingStates{};
    float dampingCoefficient = 1.0f;
    std::array<float, kMaxLines> lfoPhases{}; // the phases of the last sample processed
    std::array<float, kMaxLines> nextLfoPhases{}, nextLfoValues{};
    bool nextModulationReady = false;
    std::array<float, kMaxLines> lfoRates{};
    std::array<float, kMaxLines> longestPositions{}; // per line: ring size - 2, the furthest cubic read
    float modDepth = 0.1f, modDepthTarget = 0.1f;
    float modRate = 0.3f;
    float feedback = 0.95f, feedbackTarget = 0.95f;
    float brightness = 1.0f, brightnessTarget = 1.0f;
    float diffusion = 0.5f, diffusionTarget = 0.5f;
    std::array<float, kMidDelaySamples> midDelay{};
    int midDelayIndex = 0;
    std::array<int, RoomGeometry::kNumSurfaces> materials{0, 13, 2, 2, 2, 2};
    float axialFrequency = 100.0f;
    float absorptionMorph = 0.0f, absorptionMorphTarget = 0.0f;
    int controlCounter = 0;
    float smoothingCoefficient = 0.001f;
    float lfoPhaseScale = 1.0f / 44100.0f; // 1 / rate
    float modSwingSamples = 441.0f;        // delay swing at depth 1
};
} // namespace Morrowhall
