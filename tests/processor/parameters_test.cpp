#include "PluginProcessor.h"
#include "dsp/ThreadRandom.h"
#include "support/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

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

/** One parameter at a time (each its own run, as the renders are long). */
class NonFiniteParameter : public ::testing::TestWithParam<const char*>
{
};

TEST_P (NonFiniteParameter, ReadsAsItsDefaultMidNote)
{
    // Each parameter driven to NaN, +inf and -inf through the parameter itself while a chord
    // sounds. The framework stores NaN in a float or flag's raw value (the processor must read it
    // as the default) and clamps the infinities, and NaN for a choice, to a plain value in range:
    // the output must be the very output of the same render with that value set instead, and
    // every voice ends after its release.
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    constexpr double kRate = 44100.0;
    constexpr int kBlock = 512;
    constexpr double kSameSound = 1.0e-3; // of the peak: -60 dB

    struct Outcome
    {
        std::vector<float> samples;
        bool voicesEnded = true;
    };
    auto renderSetting = [&] (const juce::String& id, const std::function<void (juce::RangedAudioParameter&)>& set)
    {
        OrvanthAudioProcessor processor;
        for (int k = 0; k < OrvanthAudioProcessor::kNumVoices; ++k)
            const_cast<orvanth::OrvanthVoice*> (processor.getVoice (k))->seedStopPhases (5 + k);
        orvanth::seedThreadRandom (5);
        orvtest::setParameter (processor, "release", 0.3f);
        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);

        Outcome outcome;
        juce::AudioBuffer<float> buffer (2, kBlock);
        auto run = [&] (int blocks, juce::MidiBuffer midi)
        {
            for (int b = 0; b < blocks; ++b)
            {
                processor.processBlock (buffer, midi);
                midi.clear();
                for (int ch = 0; ch < 2; ++ch)
                    outcome.samples.insert (outcome.samples.end(), buffer.getReadPointer (ch),
                                            buffer.getReadPointer (ch) + kBlock);
            }
        };

        juce::MidiBuffer on, off;
        for (int note : {48, 55, 64})
        {
            on.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        }
        run (8, on);
        set (*orvtest::findParameter (processor, id));
        run (8, on); // a second chord starts under the changed value
        run (8, off);

        // The release itself may now be its default of 3 s or, from +inf, its longest of 6 s;
        // the others keep 0.3 s.
        const double tail = id == "release" ? 11.5 : 1.0;
        run ((int) (tail * kRate) / kBlock, {});
        for (int k = 0; k < OrvanthAudioProcessor::kNumVoices; ++k)
            outcome.voicesEnded = outcome.voicesEnded && !processor.getVoice (k)->isVoiceActive();
        return outcome;
    };

    OrvanthAudioProcessor reference;
    {
        auto* ranged = orvtest::findParameter (reference, GetParam());
        ASSERT_NE (ranged, nullptr) << GetParam();
        const auto id = ranged->getParameterID();
        for (float value : values)
        {
            SCOPED_TRACE (id + " " + juce::String (value));
            // What the value should read as: the default where the framework keeps it non-finite.
            ranged->setValueNotifyingHost (value);
            const float stored = reference.apvts.getRawParameterValue (id)->load();
            const float plain = std::isfinite (stored) ? stored : ranged->convertFrom0to1 (ranged->getDefaultValue());

            const auto broken =
                renderSetting (id, [value] (juce::RangedAudioParameter& p) { p.setValueNotifyingHost (value); });
            const auto expected = renderSetting (id, [plain] (juce::RangedAudioParameter& p)
                                                 { p.setValueNotifyingHost (p.convertTo0to1 (plain)); });

            ASSERT_EQ (broken.samples.size(), expected.samples.size());
            double peak = 0.0, largest = 0.0;
            for (std::size_t i = 0; i < broken.samples.size(); ++i)
            {
                peak = std::max (peak, (double) std::abs (expected.samples[i]));
                largest = std::max (largest, (double) std::abs (broken.samples[i] - expected.samples[i]));
            }
            // The same sound: the default reached through the normalised range may differ from
            // the one the voices keep in its last bit (the attack's 0.524 s), which moves the
            // output by 1e-5 of its peak (1e-4 through a limiter driven hard); a wrong value
            // moves it by a tenth and more.
            EXPECT_LE (largest, kSameSound * peak) << "differs from the render with " << plain;
            EXPECT_TRUE (broken.voicesEnded);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Parameters, NonFiniteParameter,
                          ::testing::Values ("attack", "form", "orvanth", "effect", "release", "reverbmute", "stop16",
                                             "stop4", "legacy", "space", "room", "roomsize", "roomdecay", "synmode",
                                             "eco", "bendrange"),
                          [] (const ::testing::TestParamInfo<const char*>& id) { return std::string (id.param); });
