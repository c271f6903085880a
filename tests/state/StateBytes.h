#pragma once

#include "PluginProcessor.h"
#include "support/Render.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace orvtest
{
/** A state envelope built byte by byte: "VC2!", a little-endian length, the text and
    a zero byte. `lengthField` overrides the stored length (the true length otherwise). */
inline juce::MemoryBlock envelope (const juce::String& text, std::int64_t lengthField = -1)
{
    const auto utf8 = text.toStdString();
    const auto length = lengthField >= 0 ? (std::uint32_t) lengthField : (std::uint32_t) utf8.size();

    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const std::uint8_t lengthBytes[] = {(std::uint8_t) (length & 0xff), (std::uint8_t) ((length >> 8) & 0xff),
                                        (std::uint8_t) ((length >> 16) & 0xff), (std::uint8_t) (length >> 24)};
    block.append (lengthBytes, 4);
    block.append (utf8.data(), utf8.size());
    block.append ("", 1);
    return block;
}

inline const char* const kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** The XML of a state block, or null when the envelope does not hold one. */
inline std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restoreState (juce::AudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A parameter's raw value; a missing id fails the test and reads as NaN (which equals nothing). */
inline float rawValue (OrvanthAudioProcessor& p, const juce::String& id)
{
    const auto* value = p.apvts.getRawParameterValue (id);
    if (value == nullptr)
    {
        ADD_FAILURE() << "the processor has no parameter \"" << id << "\"";
        return std::numeric_limits<float>::quiet_NaN();
    }
    return value->load();
}

/** Sets one parameter's value in a state's XML; a state without that id fails the test. */
inline void setStateValue (juce::XmlElement& state, const juce::String& id, const juce::String& text)
{
    if (auto* child = state.getChildByAttribute ("id", id))
        child->setAttribute ("value", text);
    else
        ADD_FAILURE() << "the state has no parameter \"" << id << "\"";
}

/** Every parameter's plain value, in host order. */
inline std::vector<float> plainValues (OrvanthAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    return values;
}

inline const char* const kParameterIds[] = {"attack",    "form",    "orvanth", "effect",   "release", "reverbmute",
                                            "stop16",    "stop4",   "legacy",  "space",    "room",    "roomsize",
                                            "roomdecay", "synmode", "eco",     "bendrange"};

/** A plain value for every parameter, none of them its default. */
struct PlainValue
{
    const char* id;
    float value;
};
inline const PlainValue kNonDefaults[] = {
    {"attack", 1.234f},   {"form", 0.91f},      {"orvanth", 0.12f}, {"effect", 0.33f},
    {"release", 0.777f},  {"reverbmute", 1.0f}, {"stop16", 1.0f},   {"stop4", 1.0f},
    {"legacy", 1.0f},     {"space", 0.05f},     {"room", 1.0f},     {"roomsize", 0.87f},
    {"roomdecay", 0.21f}, {"synmode", 2.0f},    {"eco", 1.0f},      {"bendrange", 5.0f},
};

/** Sets every parameter to its value in kNonDefaults. */
inline void setNonDefaults (juce::AudioProcessor& p)
{
    for (const auto& v : kNonDefaults)
        setParameter (p, v.id, v.value);
}
} // namespace orvtest
