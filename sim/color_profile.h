#pragma once

// Input colour management (Little CMS): an image that carries an ICC profile is converted to
// sRGB before the matrix, which is defined for sRGB values. An untagged image is sRGB already.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/image_io.h"

struct ColorConversionState;

struct ColorConversion {
  ColorConversion();
  ~ColorConversion();
  ColorConversion(const ColorConversion&) = delete;
  ColorConversion& operator=(const ColorConversion&) = delete;
  std::unique_ptr<ColorConversionState> State;
};

// The largest ICC profile read, in every format: larger ones are refused, not skipped.
constexpr size_t MaxColorProfileBytes = size_t{4} << 20;

// Whether an image's profile can be used for it: within MaxColorProfileBytes, whole (the
// signature, its size, the tag table and every tag within it), of the image's own colour
// space (grey or RGB), of a class that describes an image's colours, and convertible to sRGB.
// Every reader calls it on the profile it found; false with a sentence in *error, such as
// "its ICC profile is damaged", and the file is then bad input. A size over the cap is
// refused before any byte is looked at, so a reader may ask with the size alone (profile
// null) before it reads the profile.
bool CheckColorProfile(const uint8_t* profile, size_t size, bool grey, std::string* error);

// Prepares the conversion of rows of the layout (Bgra8 or Rgba16; alpha is kept) from the
// profile to sRGB. False with a sentence in *error for a profile that cannot be used: one that
// is damaged or is not an RGB profile of a display, input or colour-space class.
bool PrepareToSrgb(const std::vector<uint8_t>& profile, StripeLayout layout,
                   ColorConversion* conversion, std::string* error);

// Whether PrepareToSrgb succeeded on it.
bool ConversionReady(const ColorConversion& conversion);

// Converts rows in place; safe on several threads at once.
void ConvertRowsToSrgb(const ColorConversion& conversion, uint8_t* pixels, int width, int rows);

// Converts the B, G, R, A entries of a palette (with a conversion of the Bgra8 layout).
void ConvertPaletteToSrgb(const ColorConversion& conversion, std::vector<uint8_t>* palette);

// An sRGB ICC profile (IEC 61966-2-1), to mark JPEG and WebP output.
const std::vector<uint8_t>& SrgbProfile();
