/*
 * Compares eight voices rendered directly with the whole processor holding the same chord, at
 * three rates with eco off and on. The voice runs use Form 0.32 and Form 6/7. runVoices builds
 * voices outside the processor, reading live values from a processor's parameter tree.
 * runProcessor goes through runHeldChord. Each voice result is reported, and a line compares the
 * whole processor with the Form 0.32 voice run.
 */
#include "Bench.h"
#include "HeldChord.h"

#include "PluginProcessor.h"
#include "Parameters.h"
#include "dsp/OrvanthSound.h"
#include "dsp/OrvanthVoice.h"
#include "dsp/ThreadRandom.h"

#include <array>
#include <memory>

namespace orvbench
{
namespace
{
constexpr double kSeconds = 10.0;
constexpr int kBlock = 512;

/** Eight voices driven directly, with the processor's own parameter values, holding a chord. */
double runVoices (double sampleRate, bool eco, float form)
{
    OrvanthAudioProcessor owner; // only for its parameter tree and defaults
    auto& apvts = owner.apvts;
    // setValueNotifyingHost takes normalised values, so form here is a 0..1 position on the
    // parameter's range, not a plain value.
    apvts.getParameter (orvanth::ids::eco)->setValueNotifyingHost (eco ? 1.0f : 0.0f);
    apvts.getParameter (orvanth::ids::form)->setValueNotifyingHost (form);

    orvanth::VoiceParams params;
    // The voices hold pointers to the tree's live values rather than copies, so the settings above
    // are what they read while rendering.
    params.attack = apvts.getRawParameterValue (orvanth::ids::attack);
    params.release = apvts.getRawParameterValue (orvanth::ids::release);
    params.form = apvts.getRawParameterValue (orvanth::ids::form);
    params.stop16 = apvts.getRawParameterValue (orvanth::ids::stop16);
    params.stop4 = apvts.getRawParameterValue (orvanth::ids::stop4);
    params.legacy = apvts.getRawParameterValue (orvanth::ids::legacy);
    params.eco = apvts.getRawParameterValue (orvanth::ids::eco);
    params.bendrange = apvts.getRawParameterValue (orvanth::ids::bendrange);

    // Seeded before the voices are created and started, so their draws repeat from run to run.
    orvanth::seedThreadRandom (1);
    orvanth::SympathyBus bus;
    juce::ReferenceCountedObjectPtr<orvanth::OrvanthSound> sound (new orvanth::OrvanthSound());
    std::vector<std::unique_ptr<orvanth::OrvanthVoice>> voices;
    for (int k = 0; k < 8; ++k)
    {
        voices.push_back (std::make_unique<orvanth::OrvanthVoice> (k, bus, params));
        voices.back()->prepare (sampleRate, kBlock);
        // Voice k plays kHeldChord[k] at velocity 0.8, and 8192 is the centre pitch-wheel
        // position.
        voices.back()->startNote (kHeldChord[k], 0.8f, sound.get(), 8192);
    }

    // Passed to renderNextBlock as its output target; its contents are never read afterwards.
    juce::AudioBuffer<float> unused (1, kBlock);
    const int blocks = (int) (kSeconds * sampleRate / kBlock);
    return realTimeFactor ((double) blocks * kBlock / sampleRate,
                           [&]
                           {
                               juce::ScopedNoDenormals noDenormals;
                               for (int b = 0; b < blocks; ++b)
                                   for (auto& voice : voices)
                                   {
                                       // Each voice's own buffer is cleared before every block it
                                       // renders.
                                       voice->voiceBuffer.clear();
                                       voice->renderNextBlock (unused, 0, kBlock);
                                   }
                           });
}

/** The whole processor holding the same chord at its default settings. */
double runProcessor (double sampleRate, bool eco)
{
    // Default settings except eco, with the same chord as the voice runs.
    return runHeldChord (sampleRate, { { "eco", eco ? 1.0f : 0.0f } });
}
} // namespace

void runVoiceBenchmarks()
{
    for (double sr : {44100.0, 48000.0, 96000.0})
        for (bool eco : {false, true})
        {
            const double voices = runVoices (sr, eco, 0.32f);
            report (eco ? "8 voices at 2x, Form 0.32" : "8 voices at 4x, Form 0.32", sr, eco, voices);
            report (eco ? "8 voices at 2x, Form 6/7 (formants)" : "8 voices at 4x, Form 6/7 (formants)", sr, eco,
                    runVoices (sr, eco, 6.0f / 7.0f));
            const double whole = runProcessor (sr, eco);
            std::printf ("%-44s %6.1f kHz  eco %-3s  %8.0f %% of the whole processor (%.1fx real time)\n",
                         "8 voices' share", sr / 1000.0, eco ? "on" : "off", 100.0 * whole / voices, whole);
            // Flushed so each line appears as soon as its rate and eco setting are measured.
            std::fflush (stdout);
        }
}
} // namespace orvbench
