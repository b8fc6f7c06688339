#pragma once

// The status window of hit-transparent and full-screen mode: where its three lines go and how
// large the window must be to hold them in whatever face the system gave for its font (a
// plain Wine prefix has no "Microsoft Sans Serif" and draws a much wider one). Portable, so
// the rule is tested natively with made-up measurements.

#include <cstdint>

#include "rules/display_scale.h"

// The lens's title, then the two fixed lines: left edges and tops at 100 %, each drawn with a
// black copy one pixel right of and below it.
constexpr int32_t StatusLineCount = 3;
struct StatusLinePlace {
  int32_t X = 0, Y = 0;
};
constexpr StatusLinePlace StatusLinePlaces96[StatusLineCount] = {{14, 10}, {17, 30}, {17, 50}};
constexpr int32_t StatusFontHeight96 = 16;
// Free right of and below the lines: the shadow, a glyph's overhang past its advance (a
// pixel in DejaVu Sans) and a little room. Tahoma's widest line still fits 400 x 120.
constexpr int32_t StatusMargin96 = 6;

// The outer size for lines of the measured sizes, laid out at dpi, where frame is what the
// window's frame adds to its client area (it grows with the system's caption, which larger
// system text can make taller): at least least, larger where a line and its margin would not
// fit, but no wider than maximumWidth (the lens monitor's work area; 0 for no bound), where
// the lines are shortened instead.
ScaledSize StatusWindowSizeFor(ScaledSize least, const ScaledSize (&lines)[StatusLineCount],
                               ScaledSize frame, uint32_t dpi, int32_t maximumWidth);
