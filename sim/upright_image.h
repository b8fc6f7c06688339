#pragma once

// An image whose EXIF orientation turns or mirrors it is decoded whole, in sRGB, before
// anything is written: the first upright row may be the last stored one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/color_profile.h"
#include "sim/image_io.h"

struct UprightImage {
  int Orientation = 1;
  int Width = 0;  // as stored
  int Height = 0;
  size_t PixelBytes = 4;
  std::vector<uint8_t> Pixels;

  // Row y of the upright image.
  void Row(int y, uint8_t* dst) const;
};

// Reads every row of a reader started in the layout of in (Bgra8 or Rgba16).
bool DecodeUpright(ImageReader* reader, const ImageInfo& in, const ColorConversion& toSrgb,
                   UprightImage* image, std::string* error);
