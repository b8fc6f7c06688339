// highlight_bench KIND FRAMES [WIDTH HEIGHT]: runs the highlight pass FRAMES times over one
// frame (default 1920x1080) and prints a checksum, so that a whole-process timer can set it against
// the same program copying the frame instead (KIND copy).
//   chart  a white chart with ten anti-aliased Tableau 10 lines (few distinct colours)
//   photo  a smooth field of many colours (about 2^18 distinct), the cache's worst case
//   copy   the frame copied FRAMES times, nothing else: the yardstick
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "transform/color_highlight.h"

namespace {

void Set(std::vector<uint8_t>& f, int w, int x, int y, uint32_t rgb) {
  uint8_t* p = &f[(static_cast<size_t>(y) * w + x) * 4];
  p[0] = rgb & 0xFF;
  p[1] = (rgb >> 8) & 0xFF;
  p[2] = (rgb >> 16) & 0xFF;
  p[3] = 0;
}

std::vector<uint8_t> Chart(int w, int h) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4, 0xFF);
  const uint32_t colors[10] = {0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728, 0x9467BD,
                               0x8C564B, 0xE377C2, 0x7F7F7F, 0xBCBD22, 0x17BECF};
  for (int line = 0; line < 10; ++line) {
    for (int x = 0; x < w; ++x) {
      const double centre = h * (line + 1) / 11.0 + 40.0 * std::sin(x / 90.0 + line);
      for (int y = static_cast<int>(centre) - 1; y <= static_cast<int>(centre) + 2; ++y) {
        if (y < 0 || y >= h) continue;
        const double cover =
            std::max(0.0, std::min(centre + 1.0, y + 1.0) - std::max(centre - 1.0, 1.0 * y));
        const uint32_t c = colors[line];
        uint32_t rgb = 0;
        for (int s : {16, 8, 0}) {
          const double v = ((c >> s) & 0xFF) * cover + 255.0 * (1.0 - cover);
          rgb |= static_cast<uint32_t>(std::lround(v)) << s;
        }
        Set(f, w, x, y, rgb);
      }
    }
  }
  return f;
}

std::vector<uint8_t> Photo(int w, int h) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t r = (x * 255 / w) & 0xFF, g = (y * 255 / h) & 0xFF, b = ((x ^ y) * 7) & 0xFF;
      Set(f, w, x, y, (r << 16) | (g << 8) | b);
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: highlight_bench chart|photo|copy FRAMES [WIDTH HEIGHT]\n");
    return 2;
  }
  const std::string kind = argv[1];
  const int frames = std::atoi(argv[2]);
  const int w = argc > 4 ? std::atoi(argv[3]) : 1920, h = argc > 4 ? std::atoi(argv[4]) : 1080;
  const std::vector<uint8_t> source = kind == "photo" ? Photo(w, h) : Chart(w, h);
  std::vector<uint8_t> shown(source.size());
  ColorHighlightRecord record;
  record.Picked = 0xFF7F0E;
  const size_t stride = static_cast<size_t>(w) * 4;
  uint64_t sum = 0;
  for (int i = 0; i < frames; ++i) {
    std::memcpy(shown.data(), source.data(), source.size());
    if (kind != "copy") {
      HighlightSimilarColors(record, source.data(), stride, shown.data(), stride, w, h);
    }
    sum += shown[static_cast<size_t>(i) * 4099 % shown.size()];
  }
  std::printf("%s %d frames %dx%d checksum %llu\n", kind.c_str(), frames, w, h,
              static_cast<unsigned long long>(sum));
  return 0;
}
