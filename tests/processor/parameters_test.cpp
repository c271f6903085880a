#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
enum class Kind
{
    floating,
    boolean,
    choice
};

struct ParamRow
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, interval, skew;
    float defaultValue;
    std::vector<const char*> choices;
};

const std::vector<ParamRow> kExpected = {
    {"attack", "Attack", Kind::floating, 0.005f, 4.0f, 0.001f, 0.3f, 0.524f, {}},
    {"form", "Form", Kind::floating, 0.0f, 1.0f, 0.01f, 1.0f, 0.32f, {}},
    {"orvanth", "Orvanth", Kind::floating, 0.0f, 1.0f, 0.01f, 1.0f, 0.83f, {}},
    {"effect", "Effect", Kind::floating, 0.0f, 1.0f, 0.01f, 1.0f, 0.79f, {}},
    {"release", "Release", Kind::floating, 0.05f, 6.0f, 0.001f, 0.3f, 3.0f, {}},
    {"reverbmute", "No Verb", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, {}},
    {"stop16", "16'", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, {}},
    {"stop4", "4'", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, {}},
    {"legacy", "Legacy (1.0)", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, {}},
    {"space", "Space", Kind::floating, 0.0f, 1.0f, 0.01f, 1.0f, 0.73f, {}},
    {"room", "Room", Kind::choice, 0.0f, 3.0f, 1.0f, 1.0f, 3.0f, {"Alcove", "Cloud", "Void", "Abyss"}},
    {"roomsize", "Room Size", Kind::floating, 0.0f, 1.0f, 0.01f, 1.0f, 0.5f, {}},
    {"roomdecay", "Room Decay", Kind::floating, 0.0f, 1.0f, 0.01f, 1.0f, 0.6f, {}},
    {"synmode", "Sympathy Mode", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, {"Strings", "Halo", "Couple"}},
    {"eco", "Eco (low CPU)", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, {}},
    {"bendrange", "Bend Range", Kind::choice, 0.0f, 5.0f, 1.0f, 1.0f, 1.0f, {"1", "2", "3", "5", "7", "12"}},
};
} // namespace

TEST (Parameters, TableMatchesInHostOrder)
{
    OrvanthAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), (int) kExpected.size());

    for (size_t i = 0; i < kExpected.size(); ++i)
    {
        const auto& row = kExpected[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getVersionHint(), 0);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (row.id)->load(), row.defaultValue);

        switch (row.kind)
        {
            case Kind::floating:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                break;
            case Kind::boolean:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                break;
            case Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (choice, nullptr);
                ASSERT_EQ (choice->choices.size(), (int) row.choices.size());
                for (size_t c = 0; c < row.choices.size(); ++c)
                    EXPECT_EQ (choice->choices[(int) c], row.choices[c]);
                break;
            }
        }
    }
}
