/*
 * Builds scripted lists of MIDI and parameter events and plays them through an AudioProcessor
 * offline, block by block, collecting each host channel's output. Script's builders each append
 * one ScriptEvent and return the script for chaining. render stably sorts the events and applies
 * those due in a block before processing it. Around each processBlock call it counts allocations
 * (after the warm-up blocks), checks that the floating-point control register is unchanged, and
 * for Orvanth processors tracks the finishing stage's input peak.
 */
#include "support/Render.h"
#include "support/AllocationCounter.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <xmmintrin.h>

namespace orvtest
{
Script& Script::noteOn (int sample, int note, float velocity, int channel)
{
    return midi (sample, juce::MidiMessage::noteOn (channel, note, velocity));
}

Script& Script::noteOff (int sample, int note, int channel)
{
    return midi (sample, juce::MidiMessage::noteOff (channel, note));
}

Script& Script::controller (int sample, int number, int value, int channel)
{
    return midi (sample, juce::MidiMessage::controllerEvent (channel, number, value));
}

Script& Script::pitchWheel (int sample, int value, int channel)
{
    return midi (sample, juce::MidiMessage::pitchWheel (channel, value));
}

Script& Script::midi (int sample, const juce::MidiMessage& message)
{
    ScriptEvent e;
    e.sample = sample;
    e.midi = message;
    events.push_back (e);
    return *this;
}

Script& Script::param (int sample, const juce::String& id, float plainValue)
{
    ScriptEvent e;
    e.sample = sample;
    e.paramId = id;
    e.plainValue = plainValue;
    events.push_back (e);
    return *this;
}

std::vector<ScriptEvent> Script::sorted() const
{
    auto copy = events;
    // A stable sort keeps events at the same sample in the order they were added, for example a
    // parameter set before a note-on at sample 0.
    std::stable_sort (copy.begin(), copy.end(),
                      [] (const ScriptEvent& a, const ScriptEvent& b) { return a.sample < b.sample; });
    return copy;
}

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    // Only RangedAudioParameter entries are searched, and the first one with a matching id wins.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->getParameterID() == id)
                return ranged;

    return nullptr;
}

void setParameter (juce::AudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* p = findParameter (processor, id);
    jassert (p != nullptr);
    // In builds without assertions an unknown id is skipped silently.
    if (p != nullptr)
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

RenderResult render (juce::AudioProcessor& processor, const Script& script, int numSamples,
                     const RenderOptions& options)
{
    RenderResult result;
    // A negative channel count becomes 0; channels start as silence.
    result.channels.assign ((size_t) std::max (options.hostChannels, 0),
                            std::vector<float> ((size_t) numSamples, 0.0f));

    if (options.prepare)
    {
        // The rate and block size are stored before prepareToPlay, so the processor sees them
        // while preparing.
        processor.setRateAndBufferSizeDetails (options.sampleRate, options.preparedBlockSize);
        processor.prepareToPlay (options.sampleRate, options.preparedBlockSize);
    }

    const auto events = script.sorted();
    std::size_t next = 0;

    juce::AudioBuffer<float> buffer (std::max (options.hostChannels, 0), options.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    int blockIndex = 0;
    for (int start = 0; start < numSamples; start += options.blockSize, ++blockIndex)
    {
        // The last block may be short. For example, 1000 samples at a block size of 512 run as 512
        // then 488.
        const int n = std::min (options.blockSize, numSamples - start);
        // Resizing without reallocation keeps the buffer's storage across the final short block.
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        midi.clear();

        // Every event before this block's end is applied, including any set before its start,
        // whose MIDI offset is clamped to 0. A parameter change inside a block therefore takes
        // effect from the block's start.
        while (next < events.size() && events[next].sample < start + n)
        {
            const auto& e = events[next++];
            if (e.paramId.isNotEmpty())
                setParameter (processor, e.paramId, e.plainValue);
            else
                midi.addEvent (e.midi, std::max (0, e.sample - start));
        }

        // MXCSR holds the flush-to-zero and denormals-are-zero modes; the block must leave it as
        // it found it.
        const auto csrBefore = _mm_getcsr();
        {
            // The scope spans only processBlock; counts from blocks before warmUpBlocks are
            // discarded.
            AllocationScope scope (options.countMalloc ? AllocationScope::Allocators::newAndMalloc
                                                       : AllocationScope::Allocators::newOnly);
            processor.processBlock (buffer, midi);
            if (blockIndex >= options.warmUpBlocks)
                result.allocationsAfterWarmUp += scope.count();
        }
        if (_mm_getcsr() != csrBefore)
            result.denormalModeRestored = false;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n,
                       result.channels[(size_t) ch].begin() + start);

        if (auto* orvanth = dynamic_cast<OrvanthAudioProcessor*> (&processor))
            result.finishingInputPeak = std::max (result.finishingInputPeak, orvanth->getFinishingInputPeak());

        if (options.afterBlock)
            options.afterBlock (start);
    }

    return result;
}
} // namespace orvtest
