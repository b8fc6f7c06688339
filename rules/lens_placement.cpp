/*
 * Fits a stored lens rectangle to the monitors present now. The size is settled first, since both
 * the visibility test and the centring use it. The stored position is then tried against each
 * monitor in turn, and the first that shows enough of the lens keeps it in place; only when none
 * does is the lens centred on the primary monitor.
 */
#include "rules/lens_placement.h"

#include <algorithm>
#include <cstdint>

namespace {

int64_t Clamp(int64_t v, int64_t low, int64_t high) { return std::max(low, std::min(v, high)); }

// Falls back to the first monitor when none is marked primary. The list must not be empty, which
// RestoredLensRectangle checks first.
const MonitorFacts& PrimaryMonitor(const MonitorList& monitors) {
  for (const MonitorFacts& m : monitors) {
    if (m.Primary) return m;
  }
  return monitors.front();
}

// Whether a rectangle in 64-bit coordinates shows enough of itself on a monitor.
bool OnMonitor(const ScreenRect& monitor, int64_t left, int64_t top, int64_t right,
               int64_t bottom) {
  // Negative when the two do not overlap, which fails the test below just as a sliver does.
  const int64_t width =
      std::min<int64_t>(right, monitor.Right) - std::max<int64_t>(left, monitor.Left);
  const int64_t height =
      std::min<int64_t>(bottom, monitor.Bottom) - std::max<int64_t>(top, monitor.Top);
  return width >= MinVisibleLensPart && height >= MinVisibleLensPart;
}

}  // namespace

ScreenRect RestoredLensRectangle(const MonitorList& monitors, const StoredLensRectangle& stored,
                                 const ScreenRect& start) {
  if (!stored.Complete() || monitors.empty()) return start;
  const ScreenRect bounds = VirtualScreenBounds(monitors);
  // 64 bits: stored values near the 32-bit limits must not overflow on the way.
  const int64_t width = Clamp(stored.Width, MinRestoredLensSide,
                              std::max<int64_t>(MinRestoredLensSide, bounds.Width()));
  const int64_t height = Clamp(stored.Height, MinRestoredLensSide,
                               std::max<int64_t>(MinRestoredLensSide, bounds.Height()));
  const int64_t left = stored.Left;
  const int64_t top = stored.Top;
  for (const MonitorFacts& m : monitors) {
    if (OnMonitor(m.Monitor, left, top, left + width, top + height)) {
      return ScreenRect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                        static_cast<int32_t>(left + width), static_cast<int32_t>(top + height)};
    }
  }
  const ScreenRect& primary = PrimaryMonitor(monitors).Monitor;
  const int64_t w = std::min<int64_t>(width, primary.Width());
  const int64_t h = std::min<int64_t>(height, primary.Height());
  ScreenRect r;
  // On a primary monitor 1920 wide starting at 0, a lens 800 wide opens at (1920 - 800) / 2 = 560.
  r.Left = static_cast<int32_t>(primary.Left + (primary.Width() - w) / 2);
  r.Top = static_cast<int32_t>(primary.Top + (primary.Height() - h) / 2);
  r.Right = static_cast<int32_t>(r.Left + w);
  r.Bottom = static_cast<int32_t>(r.Top + h);
  return r;
}
