#pragma once

// The lens matrix applied to stripes of rows: 8-bit rows through the program's pixel kernel
// (exactly what the lens shows), 16-bit rows through a double-precision path, and either in
// linear light when asked.

#include <cstdint>

#include "sim/image_io.h"

struct Recoloring {
  float M[5][5] = {};
  // Decode sRGB to linear light, apply M there, clip, encode back (IEC 61966-2-1 curves).
  bool Linear = false;
};

// Recolours rows of the layout in place (Bgra8 or Rgba16; Indexed rows are left alone: their
// palette is recoloured instead).
void RecolorRows(const Recoloring& r, StripeLayout layout, uint8_t* pixels, int width, int rows);

// Recolours the B, G, R, A entries of a palette.
void RecolorPalette(const Recoloring& r, std::vector<uint8_t>* palette);

// Grey in gives grey out: every grey level maps to equal red, green and blue.
bool EffectKeepsGrey(const float m[5][5]);

// Every colour goes to a colour of its own, exactly: each channel is one input channel, as it
// is or inverted (v to 1 - v), and alpha is kept.
bool EffectMapsColorsOneToOne(const float m[5][5]);

// Opaque in gives opaque out.
bool EffectKeepsOpaque(const float m[5][5]);

// SrgbToLinear and LinearToSrgb come with the kernel (transform/pixel_kernel.h).
