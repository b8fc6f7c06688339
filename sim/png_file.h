#pragma once

// PNG files for chromavue-sim: any PNG in as 8-bit BGRA, 8-bit RGBA out.

#include <cstdint>
#include <string>
#include <vector>

struct BgraImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // B, G, R, A; rows of 4 * Width bytes, no padding
};

// Reads any PNG (palette, grey, with or without alpha or tRNS, 1 to 16 bits); values
// arrive unchanged apart from the scaling to 8 bits: no gamma or colour management.
bool ReadPngFile(const std::string& path, BgraImage* image, std::string* error);

// Writes the image to a temporary file beside path and renames it over path, so a
// failure leaves neither a partial file nor a changed old one.
bool WritePngFileAtomically(const std::string& path, const BgraImage& image, std::string* error);
