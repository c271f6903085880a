#include "SavedState.h"
#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvanth::state
{
namespace
{
constexpr std::uint32_t kEnvelopeMagic = 0x21324356; // "VC2!" little-endian
constexpr int kEnvelopeHeaderBytes = 8;

/** Upper bound on element starts in a state we agree to parse; a saved state has 17. */
constexpr int kMaxElementStarts = 1024;

const juce::Identifier kIdProperty ("id");
const juce::Identifier kValueProperty ("value");

float defaultPlainValue (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getDefaultValue()); }

/** Values the tree will hand to a parameter that are NaN or infinite ("nan", "inf",
    "1e99" all parse) become the parameter's default: the parameter ranges let NaN
    through, and one NaN would silence the output for good. The check uses the
    tree's own text-to-float conversion, so it sees exactly what the parameter would. */
void replaceNonFiniteValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        if (!child.hasProperty (kValueProperty))
            continue;

        auto* p = parameters.getParameter (child.getProperty (kIdProperty).toString());
        if (p == nullptr)
            continue;

        const auto value = (float) child.getProperty (kValueProperty);
        if (!std::isfinite (value))
            child.setProperty (kValueProperty, defaultPlainValue (*p), nullptr);
    }
}

/** JUCE's XML reader never returns from a processing instruction ("<?...?>") that is
    followed by text inside an element. No writer of this state puts one anywhere but in
    the leading declaration, so a text with one elsewhere is refused as malformed. */
bool hasProcessingInstructionAfterDeclaration (const juce::String& text)
{
    auto rest = text.trimStart();
    if (rest.startsWith ("<?"))
    {
        const int end = rest.indexOf (2, "?>");
        if (end < 0)
            return true;
        rest = rest.substring (end + 2);
    }
    return rest.contains ("<?");
}

/** JUCE's XML reader recurses once per nesting level, and a crafted text some ten
    thousand levels deep overflows the stack. Every level begins with a '<' not followed
    by '/', so capping how many of those the text holds bounds the depth, however the
    text is built. UTF-8 continuation bytes are never ASCII, so a byte scan is exact. */
bool hasTooManyElementStarts (const juce::String& text)
{
    int starts = 0;
    for (const char* c = text.toRawUTF8(); *c != 0; ++c)
        if (*c == '<' && c[1] != '/' && ++starts > kMaxElementStarts)
            return true;
    return false;
}

/** A toggle keeps whatever in-between value a host sent it (0.28 reads as off), and the
    tree leaves a parameter alone when the restored plain value equals the one it holds.
    So a host that moved a toggle between 0 and 0.5 after saving would still read its own
    later value after the restore. Every parameter is put on the step of the value it now
    holds, which is the value that was saved. */
void putParametersOnTheirSteps (juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto* plain = parameters.getRawParameterValue (ranged->paramID);
        if (plain == nullptr)
            continue;

        const float normalised = ranged->convertTo0to1 (plain->load());
        if (ranged->getValue() != normalised)
            ranged->setValueNotifyingHost (normalised);
    }
}

bool xmlHasChildWithId (const juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->hasAttribute ("id") && child->getStringAttribute ("id") == id)
            return true;
    return false;
}
} // namespace

void write (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
{
    auto copy = parameters.copyState();

    // copyState only flushes values that changed since the last flush: a restore that
    // left a parameter at the value it already had would leave its child without one.
    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const float plain = parameters.getRawParameterValue (ranged->paramID)->load();
        for (auto child : copy)
            if (child.getProperty (kIdProperty).toString() == ranged->paramID)
                child.setProperty (kValueProperty, plain, nullptr);
    }

    auto xml = copy.createXml();
    if (xml == nullptr)
        return;

    xml->setAttribute (kVersionAttribute, kVersion);
    juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

juce::String readEnvelope (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kEnvelopeHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kEnvelopeMagic)
        return {};

    const auto length = (std::int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // A length beyond the block reads what is there; the text ends early at a zero byte.
    const char* text = bytes + kEnvelopeHeaderBytes;
    const int available = std::min ((int) length, sizeInBytes - kEnvelopeHeaderBytes);
    const int textBytes = (int) (std::find (text, text + available, '\0') - text);

    // JUCE's XML reader steps over a multi-byte sequence by its lead byte alone, so a
    // truncated sequence before the terminator would walk it past the end of the text.
    if (!juce::CharPointer_UTF8::isValidString (text, textBytes))
        return {};

    return juce::String::fromUTF8 (text, textBytes);
}

bool restore (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
{
    const auto text = readEnvelope (data, sizeInBytes);
    if (text.isEmpty() || hasProcessingInstructionAfterDeclaration (text) || hasTooManyElementStarts (text))
        return false;

    const auto xml = juce::parseXML (text);
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType().toString()))
        return false;

    const bool fromFirstVersion = !xml->hasAttribute (kVersionAttribute);

    auto tree = juce::ValueTree::fromXml (*xml);
    replaceNonFiniteValues (tree, parameters);
    parameters.replaceState (tree);

    // The tree only touches parameters it has a child for; the rest return to default.
    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged != nullptr && !xmlHasChildWithId (*xml, ranged->paramID))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
    }

    if (fromFirstVersion)
        if (auto* legacy = parameters.getParameter (ids::legacy))
            legacy->setValueNotifyingHost (1.0f);

    putParametersOnTheirSteps (parameters);
    return true;
}
} // namespace orvanth::state
