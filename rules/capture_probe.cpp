#include "rules/capture_probe.h"

#include <cstdlib>

namespace {

constexpr int CellSize = 4;
// A 16-bit display keeps 5 or 6 bits a channel.
constexpr int ToleranceLevels = 8;

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > ToleranceLevels) return false;
  }
  return true;
}

}  // namespace

uint32_t CapturePatternColour(int x, int y) {
  static const uint32_t Colours[7] = {0xFF00FF, 0x00FF00, 0x0000FF, 0xFFFF00,
                                      0x00FFFF, 0xFF0000, 0x000000};
  const int cx = x / CellSize;
  const int cy = y / CellSize;
  // Neighbouring cells always differ, also across rows.
  return Colours[(cx * 3 + cy * 5) % 7];
}

bool CaptureShowsPattern(const std::vector<uint32_t>& capture) {
  const size_t size = static_cast<size_t>(CapturePatternSize) * CapturePatternSize;
  if (capture.size() != size) return false;
  size_t matching = 0;
  for (int y = 0; y < CapturePatternSize; ++y) {
    for (int x = 0; x < CapturePatternSize; ++x) {
      if (Near(capture[static_cast<size_t>(y) * CapturePatternSize + x],
               CapturePatternColour(x, y))) {
        ++matching;
      }
    }
  }
  // Three quarters: a cursor or a tooltip over part of it still counts as seen.
  return matching * 4 >= size * 3;
}
