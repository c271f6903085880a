#pragma once

#include "Typography.h"

namespace artwork
{
// The two faces of the artwork, read from the fonts-beteckna package.
struct Fonts
{
    Type regular, bold;

    static juce::File directory() { return juce::File ("/usr/share/fonts/truetype/beteckna"); }

    Fonts()
        : regular (directory().getChildFile ("BetecknaGS.ttf"))
        , bold (directory().getChildFile ("BetecknaGS-Bold.ttf"))
    {
    }

    bool isValid() const { return regular.isValid() && bold.isValid(); }
};
} // namespace artwork
