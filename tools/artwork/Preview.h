#pragma once

#include "Fonts.h"
#include "Layout.h"

#include <map>

namespace artwork
{
// What the finished panel shows: each knob at a frame, each chip in a state, the preset name and
// the intensity of each resonator string's glow.
struct PanelState
{
    std::map<juce::String, int> frames;   // knob id to frame
    std::map<juce::String, bool> chipsOn; // chip name to state
    juce::String programName;
    float glow[8] = {}; // per string, 0 to 2
};

// A fresh instance: default parameter values, knob frames picked as the panel picks them, and the
// glow's resting shimmer.
PanelState defaultPanelState (const Layout& layout);

// The panel at the editor's window size, drawn from the picture files in the resource directory
// the way the editor draws them: the same placement, rounding and resampling as the filmstrip
// panel, the chips and the resonator glow. The preset name uses the artwork's own face.
juce::Image renderPanel (const Layout& layout, const Fonts& fonts, const juce::File& resources, const PanelState& state,
                         int width, int height);
} // namespace artwork
