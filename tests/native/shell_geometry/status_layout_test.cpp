#include <gtest/gtest.h>

#include "rules/status_layout.h"

namespace {

// The status window's size for its three lines as a font measured them. The widths are those
// Wine measured for the title " Simulation - Deuteranope 100% severity" and the two fixed
// lines in 16-pixel "Microsoft Sans Serif": drawn in Tahoma (a prefix with the font
// replacement) and in DejaVu Sans (a plain prefix). The frames are Wine's at 100 % and 150 %
// and a caption made taller, as larger system text can make it.
TEST(StatusLayout, TheWindowKeepsItsSizeWhileTheLinesFitAndGrowsWhereTheyDoNot) {
  struct Case {
    const char* Name;
    uint32_t Dpi;
    ScaledSize Lines[StatusLineCount];
    ScaledSize Frame;
    int32_t MaximumWidth;
    ScaledSize Expected;
  };
  const ScaledSize least96 = ScaleSize(StatusWindowSize96, 96);
  const ScaledSize least144 = ScaleSize(StatusWindowSize96, 144);
  const Case cases[] = {
      {"Tahoma", 96, {{246, 16}, {218, 16}, {370, 16}}, {6, 25}, 1280, {400, 120}},
      {"DejaVu Sans", 96, {{291, 16}, {255, 16}, {422, 16}}, {6, 25}, 1280, {451, 120}},
      {"a taller caption", 96, {{246, 16}, {218, 16}, {370, 16}}, {6, 60}, 1280, {400, 132}},
      {"both", 96, {{291, 16}, {255, 16}, {422, 16}}, {6, 60}, 1280, {451, 132}},
      {"a long title", 96, {{900, 16}, {218, 16}, {370, 16}}, {6, 25}, 1280, {926, 120}},
      {"a title wider than the monitor",
       96,
       {{1500, 16}, {218, 16}, {370, 16}},
       {6, 25},
       1280,
       {1280, 120}},
      {"no bound", 96, {{1500, 16}, {218, 16}, {370, 16}}, {6, 25}, 0, {1526, 120}},
      {"a monitor narrower than the least size",
       96,
       {{291, 16}, {255, 16}, {422, 16}},
       {6, 25},
       320,
       {400, 120}},
      {"Tahoma at 150 %", 144, {{369, 24}, {327, 24}, {555, 24}}, {9, 33}, 1920, {600, 180}},
      {"DejaVu Sans at 150 %", 144, {{437, 24}, {383, 24}, {633, 24}}, {9, 33}, 1920, {677, 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const ScaledSize least = c.Dpi == 96 ? least96 : least144;
    const ScaledSize size = StatusWindowSizeFor(least, c.Lines, c.Frame, c.Dpi, c.MaximumWidth);
    EXPECT_EQ(size.Width, c.Expected.Width);
    EXPECT_EQ(size.Height, c.Expected.Height);
    EXPECT_GE(size.Width, least.Width);
    EXPECT_GE(size.Height, least.Height);
    // Every line and its shadow inside the client area, unless the monitor bounds the width.
    const int32_t margin = ScaleLength(StatusMargin96, c.Dpi);
    for (int i = 0; i < StatusLineCount; ++i) {
      SCOPED_TRACE(i);
      const int32_t x = ScaleLength(StatusLinePlaces96[i].X, c.Dpi);
      const int32_t y = ScaleLength(StatusLinePlaces96[i].Y, c.Dpi);
      if (c.MaximumWidth == 0 || size.Width < c.MaximumWidth) {
        EXPECT_LE(x + c.Lines[i].Width + margin, size.Width - c.Frame.Width);
      }
      EXPECT_LE(y + c.Lines[i].Height + margin, size.Height - c.Frame.Height);
    }
  }
}

}  // namespace
