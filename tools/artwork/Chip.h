#pragma once

#include "Canvas.h"
#include "Layout.h"
#include "Typography.h"

namespace artwork
{
struct ChipSpec
{
    const char* name; // resource names are "chip_" + name + "_off.png" / "_on.png"
    const char* pad;  // manifest pad the chip covers; nullptr for the unplaced legacy pair
    const char* label;
    int width, height; // picture size
};

extern const ChipSpec kChips[11];

struct Fonts;

// The chip picture for one state. The picture is stretched over the pad grown by the chip margin,
// so the key is drawn where the pad lands after that stretch.
Canvas renderChip (const ChipSpec& spec, const Layout& layout, const Fonts& fonts, bool on);
} // namespace artwork
