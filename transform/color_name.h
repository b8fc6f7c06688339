#pragma once

// A plain name for an sRGB colour, for telling a person which colour they picked: a hue
// ("red", "orange", ...), "dark" or "light" where the colour is, and the greys. Buckets of
// hue, value and saturation in HSV, coarse on purpose: a name a viewer can check against
// a legend, not a colour's exact description.

#include <cstdint>
#include <string>

// For 0xRRGGBB: "black", "dark grey", "grey", "light grey", "white", or a hue with "dark "
// or "light " before it where it applies ("dark orange", "light blue", "magenta").
std::string ColorName(uint32_t rgb);

// "#RRGGBB" in upper case.
std::string ColorHex(uint32_t rgb);
