#include "PluginProcessor.h"
#include "Parameters.h"

OrvanthAudioProcessor::OrvanthAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "PARAMS", createParameterLayout())
{
}

OrvanthAudioProcessor::~OrvanthAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout OrvanthAudioProcessor::createParameterLayout()
{
    return {};
}

void OrvanthAudioProcessor::prepareToPlay (double, int) {}
void OrvanthAudioProcessor::releaseResources() {}

void OrvanthAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

juce::AudioProcessorEditor* OrvanthAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool OrvanthAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvanthAudioProcessor();
}
