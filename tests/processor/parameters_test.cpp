#include "PluginProcessor.h"
#include "support/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST (Parameters, NonFiniteValuesReadAsDefaultsMidNote)
{
    // Each parameter driven to NaN, +inf and -inf through the parameter itself while a
    // chord sounds: the output stays finite and every voice ends after its release.
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    constexpr double kRate = 44100.0;
    constexpr int kBlock = 512;

    OrvanthAudioProcessor reference;
    for (auto* parameter : reference.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        for (float value : values)
        {
            SCOPED_TRACE (id + " " + juce::String (value));
            OrvanthAudioProcessor processor;
            orvtest::setParameter (processor, "release", 0.3f);
            processor.setRateAndBufferSizeDetails (kRate, kBlock);
            processor.prepareToPlay (kRate, kBlock);

            juce::AudioBuffer<float> buffer (2, kBlock);
            bool finite = true;
            auto run = [&] (int blocks, juce::MidiBuffer midi)
            {
                for (int b = 0; b < blocks; ++b)
                {
                    processor.processBlock (buffer, midi);
                    midi.clear();
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < kBlock; ++i)
                            finite = finite && std::isfinite (buffer.getSample (ch, i));
                }
            };

            juce::MidiBuffer on, off;
            for (int note : {48, 55, 64})
            {
                on.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
                off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            }
            run (8, on);
            orvtest::findParameter (processor, id)->setValueNotifyingHost (value);
            run (8, on); // a second chord starts under the broken value
            run (8, off);

            // The release itself may now be its default of 3 s or, from +inf, its longest
            // of 6 s; the others keep 0.3 s.
            const double tail = id == "release" ? 11.5 : 1.0;
            run ((int) (tail * kRate) / kBlock, {});

            EXPECT_TRUE (finite);
            for (int k = 0; k < OrvanthAudioProcessor::kNumVoices; ++k)
                EXPECT_FALSE (processor.getVoice (k)->isVoiceActive()) << "voice " << k;
        }
    }
}
