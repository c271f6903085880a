#pragma once

#include "Canvas.h"
#include "Fonts.h"
#include "Layout.h"

namespace artwork
{
// The panel behind the knobs and chips: the faceplate, the printing and the recesses.
Canvas renderBackground (const Layout& layout, const Fonts& fonts);
} // namespace artwork
