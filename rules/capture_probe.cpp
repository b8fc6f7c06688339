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

uint32_t CapturePatternColor(int x, int y) {
  static const uint32_t Colors[7] = {0xFF00FF, 0x00FF00, 0x0000FF, 0xFFFF00,
                                     0x00FFFF, 0xFF0000, 0x000000};
  const int cx = x / CellSize;
  const int cy = y / CellSize;
  // Neighbouring cells always differ, also across rows.
  return Colors[(cx * 3 + cy * 5) % 7];
}

bool CaptureShowsPattern(const std::vector<uint32_t>& capture) {
  const size_t size = static_cast<size_t>(CapturePatternSize) * CapturePatternSize;
  if (capture.size() != size) return false;
  size_t matching = 0;
  for (int y = 0; y < CapturePatternSize; ++y) {
    for (int x = 0; x < CapturePatternSize; ++x) {
      if (Near(capture[static_cast<size_t>(y) * CapturePatternSize + x],
               CapturePatternColor(x, y))) {
        ++matching;
      }
    }
  }
  // Three quarters: a cursor or a tooltip over part of it still counts as seen.
  return matching * 4 >= size * 3;
}

bool ChooseProbeSpot(const ScreenRect& lens, const std::vector<ScreenRect>& ours,
                     const ScreenRect& virtualScreen, ScreenPoint* topLeft) {
  const int32_t w = lens.Width(), h = lens.Height();
  if (w < CapturePatternSize || h < CapturePatternSize) return false;
  const int32_t half = CapturePatternSize / 2;
  const int32_t xs[] = {w / 2, w / 4, w * 3 / 4, w / 4, w * 3 / 4};
  const int32_t ys[] = {h / 2, h / 4, h / 4, h * 3 / 4, h * 3 / 4};
  for (int i = 0; i < 5; ++i) {
    int32_t x = lens.Left + xs[i] - half, y = lens.Top + ys[i] - half;
    if (x < lens.Left) x = lens.Left;
    if (y < lens.Top) y = lens.Top;
    if (x + CapturePatternSize > lens.Right) x = lens.Right - CapturePatternSize;
    if (y + CapturePatternSize > lens.Bottom) y = lens.Bottom - CapturePatternSize;
    const ScreenRect spot = {x, y, x + CapturePatternSize, y + CapturePatternSize};
    if (spot.Left < virtualScreen.Left || spot.Top < virtualScreen.Top ||
        spot.Right > virtualScreen.Right || spot.Bottom > virtualScreen.Bottom) {
      continue;
    }
    bool covered = false;
    for (const ScreenRect& r : ours) {
      if (r.Left < spot.Right && spot.Left < r.Right && r.Top < spot.Bottom &&
          spot.Top < r.Bottom) {
        covered = true;
      }
    }
    if (covered) continue;
    *topLeft = {x, y};
    return true;
  }
  return false;
}

ProbeCourse NextProbeStep(ProbeCourse course, bool captured, bool patternSeen) {
  if (course.Stage == ProbeStage::Works || course.Stage == ProbeStage::Fails) return course;
  if (!captured) {
    course.Stage = ProbeStage::Fails;
    return course;
  }
  ++course.Tries;
  if (course.Stage == ProbeStage::Control) {
    if (patternSeen) {
      course = {ProbeStage::Excluded, 0, 0};
    } else if (course.Tries >= ProbeTriesPerStage) {
      course.Stage = ProbeStage::Fails;
    }
    return course;
  }
  course.Absent = patternSeen ? 0 : course.Absent + 1;
  if (course.Absent >= ProbeAbsentNeeded) {
    course.Stage = ProbeStage::Works;
  } else if (course.Tries >= ProbeTriesPerStage) {
    course.Stage = ProbeStage::Fails;
  }
  return course;
}

uint32_t ScreenReadRop(bool compositionOn) {
  return compositionOn ? ScreenReadSrcCopy : ScreenReadSrcCopy | ScreenReadCaptureBlt;
}

bool DirectReadDue(int64_t now, int64_t lastRead, bool changeReported, int64_t frame,
                   int64_t maxAge) {
  const int64_t age = now - lastRead;
  if (age < frame) return false;
  return changeReported || age >= maxAge;
}
