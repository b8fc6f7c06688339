#include "transform/color_highlight.h"

#include <cstring>

#include "vision_model/color_difference.h"

namespace {

LabColor LabOf(uint32_t rgb) {
  // The decode curve's pow is the expensive part of a new colour.
  static const std::vector<double> decoded = [] {
    std::vector<double> t(256);
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = SrgbDecode(i / 255.0);
    return t;
  }();
  const double linear[3] = {decoded[(rgb >> 16) & 0xFF], decoded[(rgb >> 8) & 0xFF],
                            decoded[rgb & 0xFF]};
  return LinearSrgbToLab(linear);
}

constexpr size_t ColorCount = size_t{1} << 24;

void ForgetVerdictsIfStale(ColorHighlightRecord& r) {
  if (r.Verdicts.size() == ColorCount / 4 && r.VerdictsPicked == r.Picked &&
      r.VerdictsThreshold == r.Threshold) {
    return;
  }
  r.Verdicts.assign(ColorCount / 4, 0);
  r.VerdictsPicked = r.Picked;
  r.VerdictsThreshold = r.Threshold;
}

uint32_t PixelRgb(const uint8_t* p) {
  return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

}  // namespace

double SrgbColorDifference(uint32_t first, uint32_t second) {
  return Ciede2000(LabOf(first), LabOf(second));
}

HighlightClass ClassifyColor(ColorHighlightRecord& r, uint32_t rgb) {
  ForgetVerdictsIfStale(r);
  rgb &= 0xFFFFFF;
  uint8_t& cell = r.Verdicts[rgb >> 2];
  const int shift = static_cast<int>(rgb & 3) * 2;
  const int known = (cell >> shift) & 3;
  if (known != 0) return static_cast<HighlightClass>(known);
  const double d = SrgbColorDifference(r.Picked, rgb);
  const HighlightClass c = d <= r.Threshold                         ? HighlightClass::Near
                           : d <= r.Threshold * HighlightEdgeFactor ? HighlightClass::Edge
                                                                    : HighlightClass::Far;
  cell = static_cast<uint8_t>(cell | (static_cast<int>(c) << shift));
  return c;
}

uint8_t DimmedGrey(uint32_t rgb) {
  const int luma =
      (2126 * static_cast<int>((rgb >> 16) & 0xFF) + 7152 * static_cast<int>((rgb >> 8) & 0xFF) +
       722 * static_cast<int>(rgb & 0xFF) + 5000) /
      10000;
  return static_cast<uint8_t>(40 + (luma * 2 + 2) / 5);
}

void HighlightSimilarColors(ColorHighlightRecord& r, const uint8_t* source, size_t sourceStride,
                            uint8_t* shown, size_t shownStride, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  r.Classes.resize(w * h);
  // Runs of one colour are the rule on screens: judge a colour once per run.
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* row = source + y * sourceStride;
    uint32_t last = 0xFFFFFFFFu;
    HighlightClass lastClass = HighlightClass::Far;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t rgb = PixelRgb(row + x * 4);
      if (rgb != last) {
        lastClass = ClassifyColor(r, rgb);
        last = rgb;
      }
      r.Classes[y * w + x] = static_cast<uint8_t>(lastClass);
    }
  }
  const uint8_t near = static_cast<uint8_t>(HighlightClass::Near);
  const uint8_t edge = static_cast<uint8_t>(HighlightClass::Edge);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      const uint8_t c = r.Classes[y * w + x];
      if (c == near) continue;
      bool keep = false;
      if (c == edge) {
        for (size_t ny = y == 0 ? 0 : y - 1; ny <= y + 1 && ny < h && !keep; ++ny) {
          for (size_t nx = x == 0 ? 0 : x - 1; nx <= x + 1 && nx < w; ++nx) {
            if (r.Classes[ny * w + nx] == near) {
              keep = true;
              break;
            }
          }
        }
      }
      if (keep) continue;
      const uint8_t grey = DimmedGrey(PixelRgb(source + y * sourceStride + x * 4));
      uint8_t* p = shown + y * shownStride + x * 4;
      p[0] = p[1] = p[2] = grey;
    }
  }
}
