#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

juce::String bundlePath()
{
    // The module directory is Orvanth.vst3/Contents/<arch>.
    return juce::File (ORVANTH_VST3_MODULE_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

std::unique_ptr<juce::PluginDescription> describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath());
    if (types.isEmpty())
        return {};
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> load()
{
    auto description = describe();
    if (description == nullptr)
        return {};
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, kRate, kBlock, error);
    return instance;
}

/** The hosted instance's parameter with this name, or nullptr. */
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

void prepareStereo (juce::AudioPluginInstance& plugin)
{
    plugin.setPlayConfigDetails (0, 2, kRate, kBlock);
    plugin.prepareToPlay (kRate, kBlock);
}

/** Renders blocks with optional MIDI on the first; returns per-channel samples. */
std::vector<std::vector<float>> renderBlocks (juce::AudioPluginInstance& plugin, int blocks,
                                              const juce::MidiBuffer& firstMidi)
{
    std::vector<std::vector<float>> out (2);
    juce::AudioBuffer<float> buffer (2, kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi = firstMidi;
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + kBlock);
    }
    return out;
}

double rmsOf (const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count && i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) count);
}
/** Lets the hosted instance apply queued parameter changes and report its own. */
void settle (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    for (int b = 0; b < 2; ++b)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
}

/** What the plug-in holds for a host value: a discrete parameter's chosen step, or the
    value a continuous one shows (its own grid), read back from its text. */
float heldValue (juce::AudioProcessorParameter& p)
{
    const float v = p.getValue();
    const int steps = p.getNumSteps();
    if (p.isDiscrete() && steps > 1 && steps < 1000)
        return std::round (v * (float) (steps - 1)) / (float) (steps - 1);
    return p.getValueForText (p.getText (v, 1024));
}
} // namespace

TEST (PluginInHost, DescriptionAsHostsSeeIt)
{
    auto d = describe();
    ASSERT_NE (d, nullptr) << "no plug-in found in " << bundlePath();
    EXPECT_EQ (d->name, "Orvanth");
    EXPECT_EQ (d->manufacturerName, "Hollisbrook");
    EXPECT_EQ (d->version, "2.0.0");
    EXPECT_EQ (d->pluginFormatName, "VST3");
    EXPECT_TRUE (d->isInstrument);
    EXPECT_TRUE (d->category.contains ("Instrument"));
    EXPECT_TRUE (d->category.contains ("Synth"));
    EXPECT_EQ (d->numInputChannels, 0);
    EXPECT_EQ (d->numOutputChannels, 2);
}

TEST (PluginInHost, BusesAndMidi)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST (PluginInHost, ParametersWithNamesDefaultsAndTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    struct Row { const char* name; const char* defaultText; };
    const Row rows[] = {
        { "Attack", "0.524" }, { "Form", "0.32" }, { "Orvanth", "0.83" }, { "Effect", "0.79" },
        { "Release", "3.000" }, { "No Verb", "Off" }, { "16'", "Off" }, { "4'", "Off" },
        { "Legacy (1.0)", "Off" }, { "Space", "0.73" }, { "Room", "Abyss" }, { "Room Size", "0.50" },
        { "Room Decay", "0.60" }, { "Sympathy Mode", "Strings" }, { "Eco (low CPU)", "Off" }, { "Bend Range", "2" },
    };

    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), 16);
    for (int i = 0; i < 16; ++i)
    {
        auto* p = params[i];
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (p->getName (100), rows[i].name);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1.0e-6f);
        EXPECT_TRUE (p->getCurrentValueAsText().startsWith (rows[i].defaultText))
            << p->getCurrentValueAsText();
    }

    // The wrapper's own bypass and program parameters are there for hosts.
    EXPECT_NE (parameterNamed (*plugin, "Bypass"), nullptr);
}

TEST (PluginInHost, AutomationReachesTheProcessor)
{
    // A short note rings on in the reverb at the default "Space"; automating "Space" to 0
    // as the key goes up must silence the tail, which only the processor can do.
    const auto tailAfterRelease = [] (bool automateSpace)
    {
        auto plugin = load();
        if (plugin == nullptr)
            return -1.0;
        plugin->getParameters()[4]->setValueNotifyingHost (0.0f); // Release at its minimum
        prepareStereo (*plugin);

        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
        renderBlocks (*plugin, 24, on);

        if (automateSpace)
            plugin->getParameters()[9]->setValueNotifyingHost (0.0f);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        const auto tail = renderBlocks (*plugin, 188, off); // ~2 s
        plugin->releaseResources();
        return rmsOf (tail[0], tail[0].size() - 24000, 24000);
    };

    const double ringing = tailAfterRelease (false);
    const double automated = tailAfterRelease (true);
    ASSERT_GE (ringing, 0.0) << "no plug-in loaded";
    EXPECT_GT (ringing, 1.0e-4);
    EXPECT_LT (automated, 1.0e-6);
}

TEST (PluginInHost, StateSavedByOneInstanceRestoresInAnother)
{
    auto a = load();
    auto b = load();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    const float values[] = { 0.25f, 0.9f, 0.1f, 0.33f };
    const int indices[] = { 0, 1, 3, 12 };
    for (int i = 0; i < 4; ++i)
        a->getParameters()[indices[i]]->setValueNotifyingHost (values[i]);
    a->getParameters()[13]->setValueNotifyingHost (1.0f); // Couple

    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    b->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (b->getParameters()[i]->getValue(), a->getParameters()[i]->getValue(), 1.0e-3f)
            << a->getParameters()[i]->getName (100);
}

TEST (PluginInHost, StateRestoredOnTheSameInstanceBringsBackEveryValueExactly)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepareStereo (*plugin);
    settle (*plugin);

    // The plug-in's sixteen come first; the wrapper's program, bypass and MIDI controller
    // parameters follow.
    ASSERT_GE (plugin->getParameters().size(), 16);
    std::vector<juce::AudioProcessorParameter*> params (plugin->getParameters().begin(),
                                                        plugin->getParameters().begin() + 16);
    EXPECT_EQ (params.front()->getName (100), "Attack");
    EXPECT_EQ (params.back()->getName (100), "Bend Range");

    for (unsigned seed : {1u, 2u, 3u, 4u})
    {
        SCOPED_TRACE (seed);
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> uniform (0.0f, 1.0f);

        // In-between values, as automation lanes send them, toggles and choices included.
        for (auto* p : params)
            p->setValue (uniform (rng));
        settle (*plugin);

        std::vector<float> atSave;
        for (auto* p : params)
            atSave.push_back (heldValue (*p));

        juce::MemoryBlock state;
        plugin->getStateInformation (state);

        for (auto* p : params)
            p->setValue (uniform (rng));
        settle (*plugin);

        plugin->setStateInformation (state.getData(), (int) state.getSize());
        settle (*plugin);

        for (size_t i = 0; i < params.size(); ++i)
            EXPECT_NEAR (params[i]->getValue(), atSave[i], 1.0e-4f) << params[i]->getName (100);
    }
    plugin->releaseResources();
}

TEST (PluginInHost, TenFactoryPrograms)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const char* names[] = { "Monolith",      "Velvet Section", "Cathedral Choir", "Tape Memory", "Brass Monument",
                            "Orbit",         "Phase Ritual",   "Event Horizon",   "Glass Harp",  "Night Drive" };
    ASSERT_EQ (plugin->getNumPrograms(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (plugin->getProgramName (i), names[i]) << i;

    plugin->setCurrentProgram (3);
    EXPECT_EQ (plugin->getCurrentProgram(), 3);
}

TEST (PluginInHost, NotePlaysFiniteStereoAndStopsAfterRelease)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Short release and no reverb, so the tail ends within the render.
    plugin->getParameters()[4]->setValueNotifyingHost (0.0f); // Release at its minimum
    plugin->getParameters()[9]->setValueNotifyingHost (0.0f); // Space 0
    prepareStereo (*plugin);

    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    const auto held = renderBlocks (*plugin, 94, on); // ~1 s

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    const auto tail = renderBlocks (*plugin, 563, off); // ~6 s
    plugin->releaseResources();

    for (const auto& ch : held)
        for (float v : ch)
            ASSERT_TRUE (std::isfinite (v));
    for (const auto& ch : tail)
        for (float v : ch)
            ASSERT_TRUE (std::isfinite (v));

    EXPECT_GT (rmsOf (held[0], 24000, 24000), 1.0e-3);
    EXPECT_GT (rmsOf (held[1], 24000, 24000), 1.0e-3);
    const size_t end = tail[0].size();
    EXPECT_LT (rmsOf (tail[0], end - 48000, 48000), 1.0e-6);
    EXPECT_LT (rmsOf (tail[1], end - 48000, 48000), 1.0e-6);
}

TEST (PluginInHost, ReportsLatencyAfterPreparation)
{
    // The finishing stage's oversampler: six samples at every rate and block size. The
    // plug-in knows it only once activated and announces it as a restart request, which
    // the host handles on its message thread.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int block : {64, kBlock})
        {
            plugin->setPlayConfigDetails (0, 2, rate, block);
            plugin->prepareToPlay (rate, block);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            EXPECT_EQ (plugin->getLatencySamples(), 6) << rate << " Hz, block " << block;
            plugin->releaseResources();
        }
}

TEST (PluginInHost, TailLengthReachesTheHostAndHoldsAtTheTopOfTheDecay)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepareStereo (*plugin);
    renderBlocks (*plugin, 2, {});

    // The defaults ("Abyss", decay 0.6, release 3 s): the voices' release into a ringing room,
    // heard for about 7 s after the last note.
    const double atDefaults = plugin->getTailLengthSeconds();
    EXPECT_TRUE (std::isfinite (atDefaults));
    EXPECT_GT (atDefaults, 7.0);
    EXPECT_LT (atDefaults, 16.0);

    // The top of the decay, once a block has applied the value: the rooms hold their sound, and
    // the host learns that the tail has no end.
    auto* decay = parameterNamed (*plugin, "Room Decay");
    ASSERT_NE (decay, nullptr);
    decay->setValue (1.0f);
    renderBlocks (*plugin, 2, {});
    EXPECT_EQ (plugin->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
}
