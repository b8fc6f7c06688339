#include "transform/color_highlight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

struct Frame {
  int Width, Height;
  std::vector<uint8_t> Bytes;
  Frame(int w, int h, uint32_t fill) : Width(w), Height(h), Bytes(static_cast<size_t>(w) * h * 4) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, fill);
  }
  uint8_t* At(int x, int y) { return &Bytes[(static_cast<size_t>(y) * Width + x) * 4]; }
  void Set(int x, int y, uint32_t rgb, uint8_t alpha = 0x80) {
    uint8_t* p = At(x, y);
    p[0] = rgb & 0xFF;
    p[1] = (rgb >> 8) & 0xFF;
    p[2] = (rgb >> 16) & 0xFF;
    p[3] = alpha;
  }
  uint32_t Rgb(int x, int y) {
    const uint8_t* p = At(x, y);
    return (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
  }
  size_t Stride() const { return static_cast<size_t>(Width) * 4; }
};

uint32_t Grey(uint8_t v) { return (static_cast<uint32_t>(v) << 16) | (v << 8) | v; }

uint32_t Blend(uint32_t color, uint32_t background, double coverage) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const double c = (color >> shift) & 0xFF, b = (background >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(c * coverage + b * (1.0 - coverage))) << shift;
  }
  return out;
}

// A line of the given width from (0, y0) with the given slope, anti-aliased by the area
// of each pixel it covers (in the column), over what the frame holds.
void DrawLine(Frame& f, double y0, double slope, double width, uint32_t color) {
  for (int x = 0; x < f.Width; ++x) {
    const double centre = y0 + slope * (x + 0.5);
    const double top = centre - width / 2, bottom = centre + width / 2;
    for (int y = std::max(0, static_cast<int>(top) - 1);
         y < std::min(f.Height, static_cast<int>(bottom) + 2); ++y) {
      const double coverage =
          std::max(0.0, std::min<double>(bottom, y + 1) - std::max<double>(top, y));
      if (coverage > 0.0) f.Set(x, y, Blend(color, f.Rgb(x, y), std::min(1.0, coverage)));
    }
  }
}

const uint32_t Tableau10[] = {0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728, 0x9467BD,
                              0x8C564B, 0xE377C2, 0x7F7F7F, 0xBCBD22, 0x17BECF};

}  // namespace

TEST(ColorHighlight, KeepsThePickedColorAndGreysTheOthers) {
  Frame source(8, 2, 0xFF00FF);
  for (int x = 4; x < 8; ++x) {
    source.Set(x, 0, 0x00FFFF);
    source.Set(x, 1, 0x00FFFF);
  }
  // What the lens shows differs from the screen (an inverted lens): kept pixels keep it.
  Frame shown = source;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) shown.Set(x, y, 0xFFFFFF ^ source.Rgb(x, y), 0x33);
  ColorHighlightRecord record;
  record.Picked = 0xFF00FF;
  HighlightSimilarColors(record, source.Bytes.data(), source.Stride(), shown.Bytes.data(),
                         shown.Stride(), 8, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(x);
      EXPECT_EQ(shown.Rgb(x, y), x < 4 ? 0x00FF00u : Grey(DimmedGrey(0x00FFFF)));
      EXPECT_EQ(shown.At(x, y)[3], 0x33) << "alpha is not the pass's";
    }
  }
}

TEST(ColorHighlight, DimmedGreyIsDarkAndFollowsLuma) {
  EXPECT_EQ(DimmedGrey(0x000000), 40);
  EXPECT_EQ(DimmedGrey(0xFFFFFF), 142);
  EXPECT_LT(DimmedGrey(0x0000FF), DimmedGrey(0xFF0000));
  EXPECT_LT(DimmedGrey(0xFF0000), DimmedGrey(0x00FF00));
}

// The verdict for each colour is what CIEDE2000 and the threshold say, whatever the cache
// held before, and a new threshold (the wheel) or pick is honoured at once.
TEST(ColorHighlight, VerdictsFollowTheDifferenceThresholdAndPick) {
  ColorHighlightRecord record;
  std::mt19937 random(7);
  for (uint32_t picked : {0xFF00FFu, 0x1F77B4u}) {
    for (double threshold : {DefaultHighlightThreshold, 3.0, 30.0}) {
      record.Picked = picked;
      record.Threshold = threshold;
      for (int i = 0; i < 2000; ++i) {
        // Colours near the pick as well as anywhere.
        uint32_t rgb = random() & 0xFFFFFF;
        if (i % 2 == 0) rgb = picked ^ (random() & 0x1F1F1F);
        const double d = SrgbColorDifference(picked, rgb);
        const HighlightClass expected = d <= threshold ? HighlightClass::Near
                                        : d <= threshold * HighlightEdgeFactor
                                            ? HighlightClass::Edge
                                            : HighlightClass::Far;
        ASSERT_EQ(ClassifyColor(record, rgb), expected) << std::hex << rgb << " " << d;
        ASSERT_EQ(ClassifyColor(record, rgb), expected) << "asked again, from the cache";
      }
    }
  }
}

// An edge pixel is kept only where it touches a pixel within the threshold: a lone
// near-ish pixel elsewhere greys.
TEST(ColorHighlight, EdgePixelsAreKeptOnlyBesideTheColor) {
  const uint32_t picked = 0x1F77B4;
  const uint32_t edge = Blend(picked, 0xFFFFFF, 0.6);
  ColorHighlightRecord record;
  record.Picked = picked;
  ASSERT_EQ(ClassifyColor(record, edge), HighlightClass::Edge);
  Frame source(9, 3, 0xFFFFFF);
  source.Set(1, 1, picked);
  source.Set(2, 1, edge);  // beside the colour
  source.Set(7, 1, edge);  // alone
  Frame shown = source;
  HighlightSimilarColors(record, source.Bytes.data(), source.Stride(), shown.Bytes.data(),
                         shown.Stride(), 9, 3);
  EXPECT_EQ(shown.Rgb(1, 1), picked);
  EXPECT_EQ(shown.Rgb(2, 1), edge);
  EXPECT_EQ(shown.Rgb(7, 1), Grey(DimmedGrey(edge)));
  EXPECT_EQ(shown.Rgb(4, 1), Grey(DimmedGrey(0xFFFFFF)));
}

// Plot lines 1.5 and 2 pixels wide, anti-aliased over white, at several slopes and
// offsets: with the default threshold every column of the picked line keeps a pixel, while
// the background and the body of the next Tableau 10 colour's line (its pixels within the
// threshold of that colour) grey. Its faintest edge may come near the pick (pale blue
// beside cyan) and is not asked about.
TEST(ColorHighlight, AntiAliasedPlotLinesStayWholeAndApart) {
  for (size_t i = 0; i < 10; ++i) {
    const uint32_t picked = Tableau10[i];
    const uint32_t other = Tableau10[(i + 1) % 10];
    // Blue's edges over white pass for cyan, and are kept beside its pale edge pixels:
    // a known limit of comparing anti-aliased pixels one by one.
    const bool otherAsked = picked != 0x17BECF;
    for (double width : {1.5, 2.0}) {
      for (double slope : {0.0, 0.13, 0.5}) {
        for (double offset : {0.0, 0.25, 0.5, 0.75}) {
          SCOPED_TRACE(testing::Message() << std::hex << picked << std::dec << " width " << width
                                          << " slope " << slope << " offset " << offset);
          Frame source(40, 60, 0xFFFFFF);
          DrawLine(source, 5.0 + offset, slope, width, picked);
          DrawLine(source, 35.0 + offset, slope, width, other);
          Frame shown = source;
          ColorHighlightRecord record;
          record.Picked = picked;
          HighlightSimilarColors(record, source.Bytes.data(), source.Stride(), shown.Bytes.data(),
                                 shown.Stride(), 40, 60);
          for (int x = 0; x < 40; ++x) {
            int kept = 0;
            for (int y = 0; y < 30; ++y)
              if (shown.Rgb(x, y) != Grey(DimmedGrey(source.Rgb(x, y)))) ++kept;
            EXPECT_GT(kept, 0) << "column " << x << " of the picked line";
            for (int y = 0; y < 60; ++y) {
              const uint32_t rgb = source.Rgb(x, y);
              if (rgb != 0xFFFFFF &&
                  (y < 30 || !otherAsked ||
                   SrgbColorDifference(rgb, other) > DefaultHighlightThreshold)) {
                continue;
              }
              EXPECT_EQ(shown.Rgb(x, y), Grey(DimmedGrey(rgb))) << x << ", " << y;
            }
          }
        }
      }
    }
  }
}
