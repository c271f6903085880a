#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace orvtest
{
/** One scripted event: a MIDI message or a parameter change at an absolute sample time. */
struct ScriptEvent
{
    int sample = 0;
    juce::MidiMessage midi;
    juce::String paramId; // empty for MIDI events
    float plainValue = 0.0f;
};

/** A time-ordered list of MIDI messages and parameter changes. */
class Script
{
public:
    Script& noteOn (int sample, int note, float velocity = 0.8f, int channel = 1);
    Script& noteOff (int sample, int note, int channel = 1);
    Script& controller (int sample, int number, int value, int channel = 1);
    Script& pitchWheel (int sample, int value, int channel = 1);
    Script& midi (int sample, const juce::MidiMessage& message);
    /** Sets a parameter by id to a plain value (through the host-notifying setter). */
    Script& param (int sample, const juce::String& id, float plainValue);

    std::vector<ScriptEvent> sorted() const;

private:
    std::vector<ScriptEvent> events;
};

struct RenderOptions
{
    double sampleRate = 48000.0;
    int preparedBlockSize = 512;
    /** Size of the blocks actually handed to processBlock (may exceed the prepared size). */
    int blockSize = 512;
    int hostChannels = 2;
    /** Blocks rendered before allocation counting starts. */
    int warmUpBlocks = 4;
    /** Count malloc as well as operator new (JUCE's containers and filters use malloc). */
    bool countMalloc = true;
    bool prepare = true;
    /** Called after each processBlock with the block's first sample index. */
    std::function<void (int)> afterBlock;
};

struct RenderResult
{
    std::vector<std::vector<float>> channels; // one vector per host channel
    std::size_t allocationsAfterWarmUp = 0;
    bool denormalModeRestored = true;
    /** Largest magnitude entering the finishing stage (Orvanth processors only): the
        stage's clip holds the output near full scale, so a runaway shows only here. */
    float finishingInputPeak = 0.0f;

    const std::vector<float>& left() const { return channels.at (0); }
    const std::vector<float>& right() const { return channels.at (channels.size() > 1 ? 1 : 0); }
};

/** Renders numSamples of the processor's output offline, applying the script's
    events at their sample positions (MIDI sliced into the blocks, parameters set
    before the block that contains them). */
RenderResult render (juce::AudioProcessor& processor, const Script& script, int numSamples,
                     const RenderOptions& options = {});

/** Sets a parameter (found by id) to a plain value as a host would. */
void setParameter (juce::AudioProcessor& processor, const juce::String& id, float plainValue);

/** The parameter with this id, or nullptr. */
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);

/** Seconds to samples at a rate, rounded. */
inline int samplesOf (double seconds, double sampleRate) { return (int) std::lround (seconds * sampleRate); }
} // namespace orvtest
