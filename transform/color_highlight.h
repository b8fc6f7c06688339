#pragma once

// Highlighting one colour in a frame: every pixel of a colour close to the picked one
// keeps what the lens shows, every other pixel shows as a dimmed grey. "Close" is a
// CIEDE2000 difference within the threshold. The anti-aliased edge of a plot line (its
// colour blended with the background) is further from the pure colour than another legend
// entry may be, so an edge pixel within EdgeFactor times the threshold is kept too when
// it touches a pixel within the threshold: the line stays whole without taking in other
// colours.
//
// The pass works on 32-bit BGRA rows (the lens's frames), so every renderer that has the
// pixels calls the same function.

#include <cstddef>
#include <cstdint>
#include <vector>

// A line 1.5 pixels wide or wider keeps in every column a pixel at least three quarters
// its colour, which for Tableau 10 over white lies within 15.6 of it; Tableau 10's two
// closest colours (red and brown) lie 16.2 apart. A hairline midway between two rows is
// only half its colour and may break up: the wheel raises the threshold.
constexpr double DefaultHighlightThreshold = 16.0;
constexpr double MinHighlightThreshold = 1.0;
constexpr double MaxHighlightThreshold = 60.0;
constexpr double HighlightThresholdStep = 1.0;
constexpr double HighlightEdgeFactor = 1.5;

// What the pass needs and keeps between frames: the picked colour, the threshold and a
// verdict per distinct colour (2 bits for each of the 2^24), so that CIEDE2000 runs once
// per colour until the pick or the threshold changes.
struct ColorHighlightRecord {
  uint32_t Picked = 0;  // 0xRRGGBB
  double Threshold = DefaultHighlightThreshold;
  // Internal: the verdicts and for whom they were made.
  std::vector<uint8_t> Verdicts;
  uint32_t VerdictsPicked = 0;
  double VerdictsThreshold = -1.0;
  std::vector<uint8_t> Classes;  // per pixel of the frame in hand
};

// How close a colour is to the picked one.
enum class HighlightClass : uint8_t { Far = 1, Edge = 2, Near = 3 };

HighlightClass ClassifyColor(ColorHighlightRecord& record, uint32_t rgb);

// The dimmed grey an unpicked pixel shows: its luma, compressed into a dark band.
uint8_t DimmedGrey(uint32_t rgb);

// For each pixel: `source` holds the screen as it is (what is compared with the pick),
// `shown` what the lens shows for it (left as it is for a kept pixel, set to the dimmed
// grey of the source otherwise; alpha untouched). Both are width x height BGRA.
void HighlightSimilarColors(ColorHighlightRecord& record, const uint8_t* source,
                            size_t sourceStride, uint8_t* shown, size_t shownStride, int width,
                            int height);

// CIEDE2000 between two sRGB colours (0xRRGGBB).
double SrgbColorDifference(uint32_t first, uint32_t second);
