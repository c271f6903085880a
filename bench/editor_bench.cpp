#include "Bench.h"
#include "HeldChord.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cstdio>
#include <memory>

namespace orvbench
{
namespace
{
constexpr double kTickSeconds = OrvanthAudioProcessorEditor::kTimerMs * 0.001;
constexpr int kTicks = 300; // ten seconds of the window
constexpr double kSampleRate = 48000.0;

// Stands in for the window's peer: collects the areas the editor asks to have repainted.
struct RepaintRecorder : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        dirty.add (whole);
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area.getIntersection (whole));
        return false;
    }
    void releaseResources() override {}

    juce::Rectangle<int> whole;
    juce::RectangleList<int> dirty;
};

struct Figures
{
    double cpuMsPerSecond = 0.0;  // editor CPU (ticks and paints) per second of the window
    double tickMsPerSecond = 0.0; // of which the timer ticks
    double paintedPixels = 0.0;   // repainted area per tick, in pixels
};

/** The editor's timer ticks and the paints of the areas they dirty, as a window at scale 1 would
    run them, with the processor idle or holding the chord between ticks. Audio time is not counted. */
Figures runWindow (bool playing)
{
    OrvanthAudioProcessor processor;
    const auto blockSize = kHeldChordBlock;
    processor.prepareToPlay (kSampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    if (playing)
        for (const auto note : kHeldChord)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    std::unique_ptr<juce::AudioProcessorEditor> editorOwner (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<OrvanthAudioProcessorEditor*> (editorOwner.get());

    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.setVisible (true);
    auto* recorder = new RepaintRecorder();
    recorder->whole = window.getLocalBounds();
    window.setCachedComponentImage (recorder);

    juce::Image screen (juce::Image::RGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
    const auto paintDirty = [&]
    {
        if (recorder->dirty.isEmpty())
            return 0.0;
        recorder->dirty.consolidate();
        double area = 0.0;
        for (const auto& r : recorder->dirty)
            area += (double) r.getWidth() * r.getHeight();
        juce::LowLevelGraphicsSoftwareRenderer context (screen, {}, recorder->dirty);
        juce::Graphics g (context);
        editor->paintEntireComponent (g, true);
        recorder->dirty.clear();
        return area;
    };

    // The window's first full paint builds every cache; it is not counted.
    auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    recorder->dirty.add (recorder->whole);
    paintDirty();

    const auto samplesPerTick = (int) (kSampleRate * kTickSeconds);
    double cpu = 0.0, tickCpu = 0.0, pixels = 0.0;
    int rendered = 0;

    for (int t = 0; t < kTicks; ++t)
    {
        for (; playing && rendered < (t + 1) * samplesPerTick; rendered += blockSize)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }

        const auto start = threadCpuSeconds();
        editor->tick (now += kTickSeconds);
        const auto ticked = threadCpuSeconds();
        pixels += paintDirty();
        tickCpu += ticked - start;
        cpu += threadCpuSeconds() - start;
    }

    window.removeChildComponent (editor);
    editorOwner.reset();
    processor.releaseResources();
    const auto perSecond = 1000.0 / (kTicks * kTickSeconds);
    return {cpu * perSecond, tickCpu * perSecond, pixels / kTicks};
}
} // namespace

void runEditorBenchmarks()
{
    for (const auto playing : {false, true})
    {
        const auto f = runWindow (playing);
        std::printf (
            "%-44s %6.1f ms CPU per second (%4.1f %% of a core; ticks %5.1f ms)  %6.0f px repainted per tick\n",
            playing ? "Editor window, chord held" : "Editor window, idle", f.cpuMsPerSecond, f.cpuMsPerSecond / 10.0,
            f.tickMsPerSecond, f.paintedPixels);
        std::fflush (stdout);
    }
}
} // namespace orvbench
