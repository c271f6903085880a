/*
 * Copies one entry of the factory program table into the parameter tree and gives program names by
 * index. Each plain value goes through its parameter's own conversion to the 0..1 range and
 * notifies the host. Both entry points check the index the same way, so an out-of-range index
 * changes nothing and names nothing.
 */
#include "FactoryProgramLoader.h"
#include "Parameters.h"
#include "dsp/FactoryPrograms.h"

namespace orvanth
{
namespace
{
// The unsigned cast turns a negative index into a huge value, so one comparison rejects both ends;
// with 32-bit int, -1 becomes 4294967295.
bool isProgramIndex (int index) noexcept { return (unsigned int) index < (unsigned int) kNumPresets; }

// An id that names no parameter in the tree is skipped without error.
void setPlain (juce::AudioProcessorValueTreeState& parameters, const char* id, float plainValue)
{
    if (auto* p = parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

float flag (bool on) noexcept { return on ? 1.0f : 0.0f; }
} // namespace

bool loadFactoryProgram (juce::AudioProcessorValueTreeState& parameters, int index)
{
    if (!isProgramIndex (index))
        return false;

    const auto& program = kPresets[(size_t) index];

    // Legacy goes off first so that no block in between plays the new values with the old sound.
    setPlain (parameters, ids::legacy, 0.0f);
    setPlain (parameters, ids::form, program.form);
    setPlain (parameters, ids::orvanth, program.orvanth);
    setPlain (parameters, ids::effect, program.effect);
    setPlain (parameters, ids::attack, program.attack);
    setPlain (parameters, ids::release, program.release);
    setPlain (parameters, ids::stop16, flag (program.stop16));
    setPlain (parameters, ids::stop4, flag (program.stop4));
    setPlain (parameters, ids::synmode, (float) program.synmode);
    setPlain (parameters, ids::space, program.space);
    setPlain (parameters, ids::room, (float) program.room);
    setPlain (parameters, ids::roomsize, program.roomsize);
    setPlain (parameters, ids::roomdecay, program.roomdecay);
    return true;
}

juce::String factoryProgramName (int index)
{
    return isProgramIndex (index) ? juce::String (kPresets[(size_t) index].name) : juce::String();
}
} // namespace orvanth
