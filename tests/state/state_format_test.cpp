/*
 * Checks the bytes a save produces and how they come back. A saved block is the four bytes "VC2!",
 * a little-endian 32-bit length, that many bytes of single-line XML, and one zero byte. The XML
 * root is PARAMS with only an orvanthStateVersion of "2", holding one PARAM per id with id then
 * value. The tests also show that restoring into a fresh instance and saving again gives the same
 * bytes, and that a restore changing no value still leaves every value in the next save.
 */
#include "StateBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace orvtest;

TEST (SavedStateFormat, EnvelopeBytesOfAFreshInstance)
{
    OrvanthAudioProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    const auto size = block.getSize();
    // Four magic bytes, four length bytes and the terminator take 9, so anything larger holds at
    // least one byte of text.
    ASSERT_GT (size, 9u);

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The top byte is widened before the shift by 24, so a set high bit cannot land in a signed
    // int.
    const std::uint32_t length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((std::uint32_t) bytes[7] << 24);
    // The length counts only the text: the 8 header bytes and the trailing zero are left out.
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes + 8), length);
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_EQ (text.find_first_of ("\r\n\t"), std::string::npos) << text;
    // An rfind starting at position 0 only matches a prefix, so this asserts that the text begins
    // with the declaration followed at once by the root.
    EXPECT_EQ (text.rfind (std::string (kXmlDeclaration) + "<PARAMS ", 0), 0u) << text;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    ASSERT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getAttributeName (0), "orvanthStateVersion");
    EXPECT_EQ (xml->getAttributeValue (0), "2");

    std::set<juce::String> ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        // The attributes come in a fixed order, id and then value, and there is nothing else on a
        // child.
        ASSERT_EQ (child->getNumAttributes(), 2);
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        const auto id = child->getAttributeValue (0);
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), rawValue (p, id)) << id;
        ids.insert (id);
    }
    EXPECT_EQ (xml->getNumChildElements(), 16);
    // Every stored id must be a known parameter id and every known id must appear.
    EXPECT_EQ (ids, std::set<juce::String> (std::begin (kParameterIds), std::end (kParameterIds)));
}

TEST (SavedStateFormat, RoundTripIntoAFreshInstance)
{
    OrvanthAudioProcessor source;
    setNonDefaults (source);
    const auto before = plainValues (source);
    const auto block = saveState (source);

    OrvanthAudioProcessor restored;
    // This guards the test itself: a value that already matched a fresh instance would pass the
    // restore check without proving anything.
    for (const auto& v : kNonDefaults)
        ASSERT_NE (rawValue (restored, v.id), v.value) << v.id << " must start elsewhere";

    restoreState (restored, block);
    for (const auto& v : kNonDefaults)
        EXPECT_FLOAT_EQ (rawValue (restored, v.id), v.value) << v.id;
    EXPECT_EQ (plainValues (restored), before);

    // Saving again gives the same bytes.
    const auto again = saveState (restored);
    // MemoryBlock equality compares the bytes, so the second save must match the first exactly.
    EXPECT_EQ (again, block);
}

TEST (SavedStateFormat, RestoringTheSameValuesStillSavesEveryValue)
{
    // A restore that leaves a parameter at the value it already had changes nothing
    // the tree notices; its child must still carry the value in the next save.
    OrvanthAudioProcessor fresh;
    const auto defaults = plainValues (fresh);

    // Move every parameter away and back, then save once: nothing is left marked as changed.
    OrvanthAudioProcessor p;
    setNonDefaults (p);
    restoreState (p, saveState (fresh));
    ASSERT_EQ (plainValues (p), defaults);
    // The returned block is discarded; only the act of saving matters here.
    saveState (p);

    juce::String children;
    // Each child carries the value the parameter already holds, so this restore changes no value,
    // as the next check confirms.
    for (const auto* id : {"form", "attack"})
        children << "<PARAM id=\"" << id << "\" value=\"" << rawValue (p, id) << "\"/>";
    restoreState (
        p, envelope (juce::String (kXmlDeclaration) + "<PARAMS orvanthStateVersion=\"2\">" + children + "</PARAMS>"));
    EXPECT_EQ (plainValues (p), defaults);

    const auto xml = stateXml (saveState (p));
    ASSERT_NE (xml, nullptr);
    // All 16 children are still written after a restore that named only two of them.
    EXPECT_EQ (xml->getNumChildElements(), 16);
    for (auto* child : xml->getChildIterator())
        EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");
}
