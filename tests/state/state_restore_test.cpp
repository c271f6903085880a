/*
 * Checks what a restore does with its input and what it leaves alone. Only the exact attribute
 * name orvanthStateVersion marks a current state; without it legacy turns on. Missing ids take
 * their defaults, while unknown children and root attributes are carried into the next save.
 * Malformed envelopes, XML, UTF-8 and deep nesting change nothing, and a few looser envelopes
 * still load. Non-finite stored values become defaults and render the same audio; NaN in choice
 * parameters falls back to the default choice. The current program and its counter are untouched.
 * The helpers build text states, wrap XML with copyXmlToBinary and read plain defaults.
 */
#include "StateBytes.h"
#include "processor/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvtest;

namespace
{
/** A stored state with form 0.5 and legacy off, under the given root opening tag. */
juce::String stateText (const juce::String& rootOpening, const juce::String& extraChildren = {})
{
    // The closing tag is always "</PARAMS>", so an opening tag in other letter case also tests a
    // mismatched close.
    return juce::String (kXmlDeclaration) + rootOpening + "<PARAM id=\"form\" value=\"0.5\"/>" +
           "<PARAM id=\"legacy\" value=\"0.0\"/>" + extraChildren + "</PARAMS>";
}

/** A saved state of an instance holding kNonDefaults (legacy on), as XML. */
std::unique_ptr<juce::XmlElement> nonDefaultXml()
{
    OrvanthAudioProcessor source;
    setNonDefaults (source);
    return stateXml (saveState (source));
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    // JUCE's copyXmlToBinary writes the same "VC2!" envelope the format test reads, so edited XML
    // can be restored directly.
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

float defaultOf (OrvanthAudioProcessor& p, const juce::String& id)
{
    auto* param = p.apvts.getParameter (id);
    if (param == nullptr)
    {
        // On an unknown id the failure is recorded and NaN returned, so any float comparison
        // against it fails as well instead of passing silently.
        ADD_FAILURE() << "the processor has no parameter \"" << id << "\"";
        return std::numeric_limits<float>::quiet_NaN();
    }
    // getDefaultValue is normalised to 0..1; converting it gives the plain value that rawValue
    // reports.
    return param->convertFrom0to1 (param->getDefaultValue());
}
} // namespace

TEST (SavedStateRestore, VersionAttributeDecidesLegacy)
{
    struct Case
    {
        const char* root;
        bool legacy;
    };
    // Only the exact, case-sensitive attribute name turns legacy off, whatever its value ("1",
    // empty and "junk" included); without it the stored legacy of 0 is overridden to 1. The root
    // tag matches in any letter case, since form loads for "params" and "Params" too.
    const Case cases[] = {
        {"<PARAMS>", true},
        {"<PARAMS orvanthStateVersion=\"2\">", false},
        {"<PARAMS orvanthStateVersion=\"1\">", false},
        {"<PARAMS orvanthStateVersion=\"\">", false},
        {"<PARAMS orvanthStateVersion=\"junk\">", false},
        {"<PARAMS OrvanthStateVersion=\"2\">", true},
        {"<PARAMS orvanthstateversion=\"2\">", true},
        {"<PARAMS ORVANTHSTATEVERSION=\"2\">", true},
        {"<PARAMS other=\"2\">", true},
        {"<params orvanthStateVersion=\"2\">", false},
        {"<Params>", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.root);
        OrvanthAudioProcessor p;
        restoreState (p, envelope (stateText (c.root)));
        EXPECT_FLOAT_EQ (rawValue (p, "form"), 0.5f);
        // Exact comparison, because legacy holds only 0 or 1.
        EXPECT_EQ (rawValue (p, "legacy"), c.legacy ? 1.0f : 0.0f);
    }
}

TEST (SavedStateRestore, AMissingIdTakesItsDefault)
{
    const auto full = nonDefaultXml();
    ASSERT_NE (full, nullptr);

    for (const auto* missing : kParameterIds)
    {
        SCOPED_TRACE (missing);
        juce::XmlElement xml (*full);
        for (auto* child : xml.getChildIterator())
            if (child->getStringAttribute ("id") == missing)
            {
                // The removal deletes the child, and the loop stops at once because the iterator
                // must not advance past a removed element.
                xml.removeChildElement (child, true);
                break;
            }
        // One of the 16 children is gone.
        ASSERT_EQ (xml.getNumChildElements(), 15);

        OrvanthAudioProcessor p;
        setNonDefaults (p); // the default must come from the restore, not from construction
        restoreState (p, blockOf (xml));

        for (const auto& v : kNonDefaults)
            EXPECT_FLOAT_EQ (rawValue (p, v.id), juce::String (v.id) == missing ? defaultOf (p, v.id) : v.value)
                << v.id;
    }
}

TEST (SavedStateRestore, UnknownChildrenAndRootPropertiesSurviveTheNextSave)
{
    auto xml = nonDefaultXml();
    ASSERT_NE (xml, nullptr);
    // This adds an unknown root attribute, an unknown PARAM and an unknown element, each of which
    // must come back in the next save.
    xml->setAttribute ("author", "someone");
    auto* unknown = xml->createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "future");
    unknown->setAttribute ("value", "0.25");
    xml->createNewChildElement ("EXTRA")->setAttribute ("note", "kept");

    OrvanthAudioProcessor p;
    restoreState (p, blockOf (*xml));
    for (const auto& v : kNonDefaults)
        EXPECT_FLOAT_EQ (rawValue (p, v.id), v.value) << v.id;

    const auto saved = stateXml (saveState (p));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("author"), "someone");
    EXPECT_EQ (saved->getStringAttribute ("orvanthStateVersion"), "2");
    // The 16 known children plus the "future" PARAM and the EXTRA element give 18.
    EXPECT_EQ (saved->getNumChildElements(), 18);

    auto* future = saved->getChildByAttribute ("id", "future");
    ASSERT_NE (future, nullptr);
    EXPECT_EQ (future->getStringAttribute ("value"), "0.25");
    auto* extra = saved->getChildByName ("EXTRA");
    ASSERT_NE (extra, nullptr);
    EXPECT_EQ (extra->getStringAttribute ("note"), "kept");
}

TEST (SavedStateRestore, MalformedInputChangesNothing)
{
    const auto good = stateText ("<PARAMS orvanthStateVersion=\"2\">");
    const auto goodBlock = envelope (good);

    // A copy of the good block with its first four bytes replaced.
    auto withMagic = [&] (const char* magic)
    {
        auto block = goodBlock;
        std::memcpy (block.getData(), magic, 4);
        return block;
    };
    // A copy of only the first size bytes of the good block.
    auto truncated = [&] (size_t size)
    {
        juce::MemoryBlock block (goodBlock.getData(), size);
        return block;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    // The two large lengths are the 32-bit patterns of -1 and of the most negative int, as the
    // case names say; "length cutting the text" drops the last 10 characters, which removes the
    // root's closing tag.
    const Case cases[] = {
        {"empty", {}},
        {"header only", truncated (8)},
        {"header and half the text", truncated (8 + (size_t) good.length() / 2)},
        {"wrong magic", withMagic ("VC1!")},
        {"magic in the wrong byte order", withMagic ("!2CV")},
        {"length zero", envelope (good, 0)},
        {"length negative", envelope (good, 0xffffffffll)},
        {"length most negative", envelope (good, 0x80000000ll)},
        {"length cutting the text", envelope (good, good.length() - 10)},
        {"not XML", envelope ("this is not xml at all")},
        {"only a declaration", envelope (kXmlDeclaration)},
        {"unclosed root", envelope (juce::String (kXmlDeclaration) + "<PARAMS><PARAM id=\"form\" value=\"0.5\"/>")},
        {"wrong root", envelope (juce::String (kXmlDeclaration) + "<STATE><PARAM id=\"form\" value=\"0.5\"/></STATE>")},
        {"root with a prefix",
         envelope (juce::String (kXmlDeclaration) + "<PARAMSX><PARAM id=\"form\" value=\"0.5\"/></PARAMSX>")},
        {"processing instruction before text inside the root",
         envelope (juce::String (kXmlDeclaration) + "<PARAMS><PARAM id=\"form\" value=\"0.5\"/><?pi?>x</PARAMS>")},
        {"processing instruction inside a child",
         envelope (juce::String (kXmlDeclaration) +
                   "<PARAMS><PARAM id=\"form\" value=\"0.5\"><?pi?> </PARAM></PARAMS>")},
        {"zero byte before the root",
         [&]
         {
             auto block = goodBlock;
             static_cast<char*> (block.getData())[8 + 40] = 0;
             return block;
         }()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OrvanthAudioProcessor p;
        // The processor starts away from the defaults, at program 3 with a counter of 1, so a
        // partial restore would show. Form 0.66 also differs from the 0.5 that the good text
        // carries.
        setNonDefaults (p);
        p.setCurrentProgram (3);
        setParameter (p, "form", 0.66f);
        const auto valuesBefore = plainValues (p);
        const auto stateBefore = saveState (p);

        p.setStateInformation (c.block.getData(), (int) c.block.getSize());

        EXPECT_EQ (plainValues (p), valuesBefore);
        // Identical saved bytes show that the kept XML, not just the parameter values, is
        // untouched.
        EXPECT_EQ (saveState (p), stateBefore);
        EXPECT_EQ (p.getCurrentProgram(), 3);
        EXPECT_EQ (p.getProgramChangeCounter(), 1);
    }

    // A null pointer with a size is as malformed as an empty block.
    OrvanthAudioProcessor p;
    const auto before = plainValues (p);
    // A null pointer with a nonzero size must leave the values unchanged.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (plainValues (p), before);
}

TEST (SavedStateRestore, InvalidUtf8ChangesNothing)
{
    // Sequences cut short by the terminator, a stray continuation byte, a five-byte form.
    // JUCE's XML reader steps over a sequence by its lead byte and would read past the text.
    for (const char* bad : {"\xe2\x82", "\x80", "\xf8\x88\x80\x80\x80", "<P\xfc"})
    {
        juce::MemoryBlock block;
        const auto head = juce::String (kXmlDeclaration) + "<PARAMS><PARAM id=\"form\" value=\"0.5\"/></PARAMS>";
        // The four length bytes are zero placeholders, filled in once the full size is known.
        block.append ("VC2!\0\0\0\0", 8);
        block.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
        // The bad sequence comes after the closing root tag, right before the terminator.
        block.append (bad, std::strlen (bad));
        // Appends the single zero terminator byte.
        block.append ("", 1);
        const auto length = (std::uint32_t) (block.getSize() - 9);
        std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4); // little-endian host

        OrvanthAudioProcessor p;
        const auto before = plainValues (p);
        restoreState (p, block);
        EXPECT_EQ (plainValues (p), before);
    }
}

TEST (SavedStateRestore, DeepNestingIsRefusedInsteadOfOverflowingTheStack)
{
    // Deep enough to overflow an 8 MB stack in the XML reader (it fails near 28000).
    const auto nested = juce::String::repeatedString ("<a>", 60000);

    OrvanthAudioProcessor p;
    const auto before = plainValues (p);
    restoreState (p, envelope (juce::String (kXmlDeclaration) + "<PARAMS><PARAM id=\"form\" value=\"0.5\"/>" + nested +
                               "</PARAMS>"));
    EXPECT_EQ (plainValues (p), before);
}

TEST (SavedStateRestore, ManyUnknownChildrenStillLoad)
{
    auto xml = nonDefaultXml();
    ASSERT_NE (xml, nullptr);
    // 500 EXTRA children added to the 16 PARAMs give the 516 checked below.
    for (int i = 0; i < 500; ++i)
        xml->createNewChildElement ("EXTRA")->setAttribute ("index", i);

    OrvanthAudioProcessor p;
    restoreState (p, blockOf (*xml));
    for (const auto& v : kNonDefaults)
        EXPECT_FLOAT_EQ (rawValue (p, v.id), v.value) << v.id;
    EXPECT_EQ (stateXml (saveState (p))->getNumChildElements(), 516);
}

TEST (SavedStateRestore, AcceptedVariantsOfTheEnvelope)
{
    const auto good = stateText ("<PARAMS orvanthStateVersion=\"2\">");
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    // These cases are accepted: a length far past the block, a block missing its final zero, text
    // with no declaration, a lower-case root, and indented text. In the indented case no legacy
    // child is present, so legacy takes its default of 0.
    const Case cases[] = {
        {"exact length", envelope (good)},
        {"length beyond the block", envelope (good, 1u << 30)},
        {"length without the terminator",
         [&]
         {
             auto block = envelope (good);
             // Drops the trailing zero byte while the length still counts the full text.
             block.setSize (block.getSize() - 1);
             return block;
         }()},
        {"no declaration", envelope ("<PARAMS orvanthStateVersion=\"2\"><PARAM id=\"form\" value=\"0.5\"/>"
                                     "<PARAM id=\"legacy\" value=\"0\"/></PARAMS>")},
        {"lower-case root", envelope (good.replace ("PARAMS", "params"))},
        {"line breaks and indentation", envelope ("<?xml version=\"1.0\"?>\n<PARAMS orvanthStateVersion=\"2\">\n"
                                                  "  <PARAM id=\"form\" value=\"0.5\"/>\n</PARAMS>\n")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OrvanthAudioProcessor p;
        restoreState (p, c.block);
        EXPECT_FLOAT_EQ (rawValue (p, "form"), 0.5f);
        EXPECT_EQ (rawValue (p, "legacy"), 0.0f);
    }
}

TEST (SavedStateRestore, NonFiniteValuesTakeTheirDefaultsAndTheOutputStaysFinite)
{
    auto xml = nonDefaultXml();
    ASSERT_NE (xml, nullptr);

    // Spellings JUCE's number reader turns into NaN or infinity, and a finite double
    // that overflows a float.
    const std::pair<const char*, const char*> poisoned[] = {
        {"attack", "nan"},  {"release", "inf"}, {"form", "-inf"},        {"orvanth", "NaN"},
        {"effect", "1e39"}, {"synmode", "nan"}, {"bendrange", "-nan"},   {"room", "Infinity"},
        {"legacy", "nan"},  {"eco", "inf"},     {"roomdecay", "-1e300"},
    };
    for (const auto& [id, text] : poisoned)
        setStateValue (*xml, id, text);

    auto restoreInto = [&] (OrvanthAudioProcessor& p) { restoreState (p, blockOf (*xml)); };

    OrvanthAudioProcessor p;
    restoreInto (p);
    for (const auto& v : kNonDefaults)
    {
        bool isPoisoned = false;
        // A linear scan for whether this id was poisoned.
        for (const auto& entry : poisoned)
            isPoisoned |= juce::String (entry.first) == v.id;

        const float value = rawValue (p, v.id);
        EXPECT_TRUE (std::isfinite (value)) << v.id;
        EXPECT_FLOAT_EQ (value, isPoisoned ? defaultOf (p, v.id) : v.value) << v.id;
    }

    // The next save carries the defaults, not the poison.
    const auto saved = stateXml (saveState (p));
    ASSERT_NE (saved, nullptr);
    for (auto* child : saved->getChildIterator())
        EXPECT_TRUE (std::isfinite ((float) child->getDoubleAttribute ("value"))) << child->getStringAttribute ("id");

    // It sounds exactly as the same state with the defaults written in. The stops start
    // at random phases of their own, so both renders leave them off.
    juce::XmlElement poisonedQuiet (*xml);
    for (const auto* stop : {"stop16", "stop4"})
        setStateValue (poisonedQuiet, stop, "0");
    juce::XmlElement repaired (poisonedQuiet);
    for (const auto& [id, text] : poisoned)
        setStateValue (repaired, id, juce::String::formatted ("%.9g", defaultOf (p, id)));

    Script script;
    // Three notes, the mod wheel fully up and the pitch wheel fully up, all released halfway
    // through the 48000-sample render.
    script.noteOn (0, 48).noteOn (0, 60).noteOn (100, 67).controller (50, 1, 127).pitchWheel (200, 16383);
    script.noteOff (24000, 48).noteOff (24000, 60).noteOff (24000, 67);
    const auto renderState = [&] (const juce::XmlElement& state)
    { return renderFresh (script, 48000, {}, [&] (OrvanthAudioProcessor& q) { restoreState (q, blockOf (state)); }); };
    const auto result = renderState (poisonedQuiet);
    const auto expected = renderState (repaired);
    // The render must be audible; otherwise matching silence would prove nothing.
    ASSERT_GT (peak (expected.left()), 1e-3);
    // Signal equality compares every sample exactly, so the match must be bit for bit.
    EXPECT_TRUE (expected.left() == result.left() && expected.right() == result.right());
}

TEST (NonFiniteParameters, ChoiceIndicesFallBackInsteadOfReadingOutOfBounds)
{
    // A host can still send NaN through automation; every reader that indexes a table
    // with a choice must fall back instead of reading out of bounds, and all of them to
    // the same choice: the render must match one made at that choice bit for bit.
    // NaN reads as each parameter's default: "Abyss" for the room.
    const std::pair<const char*, float> fallbacks[] = {
        {"synmode", 0.0f}, {"bendrange", 1.0f}, {"room", 3.0f}}; // each default
    for (const auto& [id, fallback] : fallbacks)
    {
        SCOPED_TRACE (id);
        Script script;
        // The pitch wheel goes fully down, so the bend range is actually read.
        script.noteOn (0, 57).pitchWheel (1000, 0).noteOff (12000, 57);
        // A structured binding cannot be captured by name before C++20, so id is copied into an
        // init-capture.
        const auto renderWith = [&script, id = id] (float raw)
        {
            return renderFresh (script, 24000, {},
                                [id, raw] (OrvanthAudioProcessor& p)
                                {
                                    // Writing to the raw atomic puts NaN straight into what the
                                    // DSP reads, without passing through a normalised parameter
                                    // value.
                                    if (auto* value = p.apvts.getRawParameterValue (id))
                                        value->store (raw);
                                    else
                                        ADD_FAILURE() << "the processor has no parameter \"" << id << "\"";
                                });
        };
        const auto result = renderWith (std::numeric_limits<float>::quiet_NaN());
        const auto expected = renderWith (fallback);
        ASSERT_GT (peak (expected.left()), 1e-3);
        EXPECT_TRUE (expected.left() == result.left() && expected.right() == result.right());
    }

    Script script;
    script.noteOn (0, 57).noteOff (12000, 57);
    const auto result =
        renderFresh (script, 24000, {},
                     [] (OrvanthAudioProcessor& p)
                     { p.apvts.getRawParameterValue ("room")->store (std::numeric_limits<float>::quiet_NaN()); });
    // With room alone set to NaN on a plain note, the output must stay finite and audible.
    EXPECT_TRUE (allFinite (result.left()) && allFinite (result.right()));
    EXPECT_GT (peak (result.left()), 1e-3);
}

TEST (SavedStateRestore, LeavesTheCurrentProgramAndCounterAlone)
{
    OrvanthAudioProcessor source;
    // The source's values come from program 8; the restore must carry those values but not the
    // program itself.
    source.setCurrentProgram (8);
    const auto block = saveState (source);

    OrvanthAudioProcessor fresh;
    restoreState (fresh, block);
    // The program and counter stay at the fresh instance's 0 and 0.
    EXPECT_EQ (fresh.getCurrentProgram(), 0);
    EXPECT_EQ (fresh.getProgramChangeCounter(), 0);
    // 0.43 is the form value program 8 gave the source.
    EXPECT_FLOAT_EQ (rawValue (fresh, "form"), 0.43f); // the values did come across

    OrvanthAudioProcessor loaded;
    loaded.setCurrentProgram (5);
    // Two program changes bring the counter to 2; the restore must keep program 2 and that count.
    loaded.setCurrentProgram (2);
    restoreState (loaded, block);
    EXPECT_EQ (loaded.getCurrentProgram(), 2);
    EXPECT_EQ (loaded.getProgramChangeCounter(), 2);
    EXPECT_FLOAT_EQ (rawValue (loaded, "form"), 0.43f);
}
