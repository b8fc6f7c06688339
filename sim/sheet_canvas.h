#pragma once

// A picture drawn in memory (the palette check's swatch sheet, the comparison sheet's label
// bands) and written through the image writer.

#include <cstdint>
#include <string>
#include <vector>

struct SheetColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
};

// A light neutral grey: it neither tints the colours beside it nor glares.
constexpr SheetColor SheetBackground = {224, 224, 224};
constexpr SheetColor SheetInk = {0, 0, 0};

struct SheetCanvas {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // B, G, R, A rows, opaque
};

void StartCanvas(SheetCanvas* canvas, int width, int height, SheetColor background);

// Fills the part of the box that lies on the canvas.
void FillBox(SheetCanvas* canvas, int x, int y, int width, int height, SheetColor color);

// Draws text with the built-in font, its top left corner at (x, y), clipped to the canvas.
void DrawText(SheetCanvas* canvas, int x, int y, const std::string& text, int scale,
              SheetColor ink);

// Writes the canvas to path in the format its extension names (PNG for "-"), replacing
// an existing file only once the new one is whole.
bool WriteCanvas(const SheetCanvas& canvas, const std::string& path, std::string* error);
