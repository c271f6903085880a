#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace juce
{
// The framework's own message-loop step (juce_events); with modal loops off it is the only way
// to run queued messages, such as a finished menu's callback, from a test.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace juce
{
// Readable rectangles in test failures.
inline void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace orvtest
{
// Runs the messages already queued, and those they queue, up to a limit.
inline void pumpMessages (int maxMessages = 500)
{
    for (int i = 0; i < maxMessages && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// A bare X server (xvfb) has no window manager atoms, and the framework then sends requests that
// X rejects; Xlib's default handler would end the process. A standalone JUCE program installs an
// ignoring handler of its own; a test process has to do the same, through the library JUCE loads.
inline bool ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    static const bool installed = []
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        auto set = x11 != nullptr ? reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")) : nullptr;
        if (set != nullptr)
            set ([] (void*, void*) { return 0; });
        return set != nullptr;
    }();
    return installed;
}

// Real windows and menus need an X display; ctest provides one through xvfb-run.
#define ORVTEST_REQUIRE_DISPLAY()                                                                                      \
    if (std::getenv ("DISPLAY") == nullptr || !orvtest::ignoreXErrors())                                               \
    GTEST_SKIP() << "needs an X display (run under xvfb-run)"

// A processor with the instrument's parameter tree and a small table of programs, standing in
// for the real one wherever ten programs are needed. Records every program it is asked to load.
class FakeProcessor : public juce::AudioProcessor
{
public:
    explicit FakeProcessor (
        juce::StringArray programNames = defaultNames(),
        juce::AudioProcessorValueTreeState::ParameterLayout layout = OrvanthAudioProcessor::createParameterLayout())
        : names (std::move (programNames))
        , apvts (*this, nullptr, "PARAMS", std::move (layout))
    {
    }

    static juce::StringArray defaultNames()
    {
        return {"Monolith",   "Glass Choir", "Low Bloom",  "Tidewater",    "Ember Keys",
                "North Room", "Drift",       "Halo Bells", "Quiet Engine", "Last Light"};
    }

    const juce::String getName() const override { return "Fake"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return names.size(); }
    int getCurrentProgram() override { return current; }
    void setCurrentProgram (int index) override
    {
        current = index;
        loads.push_back (index);
    }
    const juce::String getProgramName (int index) override { return names[index]; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::StringArray names;
    int current = 0;
    std::vector<int> loads;
    juce::AudioProcessorValueTreeState apvts;
};

// What the host hears from a processor: gestures, value changes and display updates, in order.
struct HostLog : public juce::AudioProcessorListener
{
    enum Kind
    {
        begin,
        changed,
        end,
        display
    };

    struct Event
    {
        Kind kind;
        int index = -1;
        float value = 0.0f;
        juce::AudioProcessorListener::ChangeDetails details{};
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({changed, index, value});
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        events.push_back ({display, -1, 0.0f, details});
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({begin, index});
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({end, index});
    }

    std::vector<Event> events;
};

// Installed as a component's cached image, it sees every repaint request of that component
// (in its own coordinates) without any window. The component must be visible.
struct RepaintLog : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back (whole);
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}

    juce::Rectangle<int> whole{-1, -1, 0, 0}; // stands for "the whole component"
    std::vector<juce::Rectangle<int>> areas;
};

inline RepaintLog& recordRepaints (juce::Component& component)
{
    auto* log = new RepaintLog();
    component.setCachedComponentImage (log); // the component owns it
    log->areas.clear();                      // installing it repaints everything once
    return *log;
}

inline juce::MouseEvent mouseAt (juce::Component& component, int x, int y, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position ((float) x, (float) y);
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            mods,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            position,
            now,
            1,
            false};
}

// The component and its children painted into a transparent ARGB picture of its size.
inline juce::Image render (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

// A picture of one opaque colour.
inline juce::Image solidImage (int width, int height, juce::Colour colour,
                               juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, width, height, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace orvtest
