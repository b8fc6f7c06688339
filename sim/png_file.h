#pragma once

// A whole PNG image read at once as 8-bit BGRA, on top of the striped reader of image_io.h:
// for callers that want all pixels in one buffer (its size is bounded by the pixel limit).

#include <cstdint>
#include <string>
#include <vector>

struct BgraImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // B, G, R, A; rows of 4 * Width bytes, no padding
};

// Reads any PNG (palette, grey, with or without alpha or tRNS, 1 to 16 bits) of at most 2^28
// pixels; values arrive unchanged apart from the scaling to 8 bits.
bool ReadPngFile(const std::string& path, BgraImage* image, std::string* error);

// The same for a PNG, JPEG or WebP file.
bool ReadImageFile(const std::string& path, BgraImage* image, std::string* error);
