#pragma once

// The pattern the lens draws to learn whether a screen capture leaves the program's windows
// out, and the test of a capture for it. Portable, so the rule is tested natively.

#include <cstdint>
#include <vector>

// The pattern's size in pixels: small enough to draw and read in well under a frame.
constexpr int CapturePatternSize = 32;

// Colour (0xRRGGBB) of the pattern at (x, y), 0 <= x, y < CapturePatternSize: 8 x 8 cells of
// saturated colours no desktop shows in that order.
uint32_t CapturePatternColour(int x, int y);

// True when a capture of the pattern's place (CapturePatternSize squared pixels, row by
// row, 0xRRGGBB) shows the pattern: most of its pixels within a few levels of it, as a
// capture at a reduced colour depth may give. An excluded window leaves whatever lies
// below, which matches the pattern in few pixels if any.
bool CaptureShowsPattern(const std::vector<uint32_t>& capture);
