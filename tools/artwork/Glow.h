#pragma once

#include "Canvas.h"
#include "Layout.h"

namespace artwork
{
// The light of one resonator string: an RGB picture over the manifest's glow layer rectangle,
// exact black wherever the string does not reach.
Canvas renderGlowLayer (const Layout& layout, int string, int width, int height);
} // namespace artwork
