#include "rules/capture_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint32_t> Pattern() {
  std::vector<uint32_t> p;
  for (int y = 0; y < CapturePatternSize; ++y) {
    for (int x = 0; x < CapturePatternSize; ++x) p.push_back(CapturePatternColour(x, y));
  }
  return p;
}

std::vector<uint32_t> Filled(uint32_t rgb) {
  return std::vector<uint32_t>(static_cast<size_t>(CapturePatternSize) * CapturePatternSize, rgb);
}

}  // namespace

// What a capture of the probe's place may hold, and whether the probe takes it for the
// pattern (the program's windows were in the capture) or for what lies beneath them.
TEST(CaptureProbe, TellsThePatternFromWhatLiesBeneath) {
  std::vector<uint32_t> quantised = Pattern();
  for (uint32_t& p : quantised) p &= 0xF8FCF8;  // a 16-bit display
  std::vector<uint32_t> covered = Pattern();
  for (int y = 0; y < CapturePatternSize / 2; ++y) {
    for (int x = 0; x < CapturePatternSize / 2; ++x) covered[y * CapturePatternSize + x] = 0xFFFFFF;
  }
  std::vector<uint32_t> halfCovered = Pattern();
  for (size_t i = 0; i < halfCovered.size() / 2; ++i) halfCovered[i] = 0x202020;
  std::vector<uint32_t> shifted;  // the pattern one cell off: not where it was drawn
  for (int y = 0; y < CapturePatternSize; ++y) {
    for (int x = 0; x < CapturePatternSize; ++x) shifted.push_back(CapturePatternColour(x + 4, y));
  }
  const struct {
    const char* Name;
    std::vector<uint32_t> Capture;
    bool Shows;
  } cases[] = {
      {"the pattern", Pattern(), true},
      {"the pattern at 16 bits", quantised, true},
      {"a quarter covered by a tooltip", covered, true},
      {"half covered", halfCovered, false},
      {"white desktop", Filled(0xFFFFFF), false},
      {"black desktop", Filled(0x000000), false},
      {"magenta desktop", Filled(0xFF00FF), false},
      {"the pattern shifted by a cell", shifted, false},
      {"a capture of another size", std::vector<uint32_t>(10, 0), false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CaptureShowsPattern(c.Capture), c.Shows) << c.Name;
}

TEST(CaptureProbe, NeighbouringCellsDiffer) {
  for (int y = 0; y < CapturePatternSize; y += 4) {
    for (int x = 0; x < CapturePatternSize; x += 4) {
      if (x + 4 < CapturePatternSize) {
        EXPECT_NE(CapturePatternColour(x, y), CapturePatternColour(x + 4, y)) << x << "," << y;
      }
      if (y + 4 < CapturePatternSize) {
        EXPECT_NE(CapturePatternColour(x, y), CapturePatternColour(x, y + 4)) << x << "," << y;
      }
    }
  }
}
