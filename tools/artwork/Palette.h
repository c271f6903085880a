#pragma once

#include "Canvas.h"

// The UI palette the widgets draw with, and the materials of the panel around it.
namespace artwork::palette
{
inline const Colour cream = Colour::fromArgb (0xffe9dcc4);
inline const Colour gold = Colour::fromArgb (0xffc9a46a);
inline const Colour mute = Colour::fromArgb (0xff8a8580);
inline const Colour ink = Colour::fromArgb (0xff141210);

// Panel: warm near-black, lit a little from above.
inline const Colour panelTop = Colour::fromArgb (0xff24201c);
inline const Colour panelBottom = Colour::fromArgb (0xff171512);
inline const Colour panelPool = Colour::fromArgb (0xff2e2822);
inline const Colour recess = Colour::fromArgb (0xff0e0c0b);

// Knobs: smoked bronze caps on black skirts, gold value arcs.
inline const Colour skirt = Colour::fromArgb (0xff1b1815);
inline const Colour capDark = Colour::fromArgb (0xff2a251f);
inline const Colour capLight = Colour::fromArgb (0xff8c7d68);
inline const Colour goldDeep = Colour::fromArgb (0xff8f6c3c);
inline const Colour goldBright = Colour::fromArgb (0xfff1d59e);
inline const Colour specular = Colour::fromArgb (0xfffff1da);

// Light of the resonator strings.
inline const Colour ember = Colour::fromArgb (0xffff9a45);
inline const Colour filament = Colour::fromArgb (0xffffd49a);
} // namespace artwork::palette
