// Writes seed states for the state fuzzer into the directory given as the argument:
// the default state, every factory program, a first-version state (no version
// attribute), and states with an unknown child and with missing ids.

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Takes the state through getStateInformation, so each seed holds the bytes the processor would
// hand a host.
juce::MemoryBlock stateOf (OrvanthAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Uses copyXmlToBinary to wrap edited XML in the same binary form that getXmlFromBinary reads back
// below.
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Writes the block to "<name>.state" inside dir, replacing any file already there, and returns
// false if the write fails.
bool write (const juce::File& dir, const juce::String& name, const juce::MemoryBlock& block)
{
    return dir.getChildFile (name + ".state").replaceWithData (block.getData(), block.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvanth_state_seeds <directory>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    // A relative argument is resolved against the current working directory.
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // An existing directory counts as success, so seeds can be regenerated into the same place.
    if (!dir.createDirectory())
        return 1;

    // Each write's result is folded in with &=, so one failed write gives exit code 1 while the
    // remaining seeds are still written.
    bool ok = true;
    OrvanthAudioProcessor processor;
    ok &= write (dir, "default", stateOf (processor));

    // The loop leaves the processor on its last program, so the XML that the variants below edit
    // is that program's state.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        processor.setCurrentProgram (i);
        ok &= write (dir, "program_" + juce::String (i), stateOf (processor));
    }

    auto xml =
        juce::AudioProcessor::getXmlFromBinary (stateOf (processor).getData(), (int) stateOf (processor).getSize());
    if (xml == nullptr)
        return 1;

    // Each variant edits its own copy of the parsed XML, so removals and additions don't leak from
    // one seed into the next.
    auto firstVersion = *xml;
    firstVersion.removeAttribute ("orvanthStateVersion");
    ok &= write (dir, "first_version", blockOf (firstVersion));

    // Adds both an extra root attribute and an extra PARAM child, so one seed covers content the
    // loader has no parameter for.
    auto extras = *xml;
    extras.setAttribute ("author", "seed");
    auto* unknown = extras.createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "future");
    unknown->setAttribute ("value", "0.25");
    ok &= write (dir, "unknown_child", blockOf (extras));

    auto sparse = *xml;
    // Children are removed from the front until four are left, so the seed keeps only the last
    // four children and the ids of all earlier ones are absent.
    while (sparse.getNumChildElements() > 4)
        sparse.removeChildElement (sparse.getChildElement (0), true);
    ok &= write (dir, "missing_ids", blockOf (sparse));

    // Exit codes are 2 for bad usage, 1 for any failed step and 0 when every seed was written.
    return ok ? 0 : 1;
}
