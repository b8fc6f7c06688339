/*
 * Places windows by integer arithmetic on rectangles whose right and bottom edges are exclusive. A
 * monitor is chosen as the one with the smallest 64-bit measure, and the placement functions find
 * the lens's monitor through the lens's centre. An index of -1 means an empty list and must be
 * caught before it is used. SourceInCache instead clips a lens image, in the image's own
 * coordinates, against the screen cache.
 */
#include "rules/monitor_geometry.h"

#include <algorithm>
#include <cstdint>

namespace {

// Squared distance from a point to the nearest pixel of a rectangle (0 inside it).
int64_t DistanceSquared(const ScreenRect& r, ScreenPoint p) {
  // The last pixel inside is Right - 1, so with Right = 100 a point at 100 is 1 away, not 0.
  const int64_t dx = p.X < r.Left     ? int64_t{r.Left} - p.X
                     : p.X >= r.Right ? int64_t{p.X} - (r.Right - 1)
                                      : 0;
  const int64_t dy = p.Y < r.Top       ? int64_t{r.Top} - p.Y
                     : p.Y >= r.Bottom ? int64_t{p.Y} - (r.Bottom - 1)
                                       : 0;
  return dx * dx + dy * dy;
}

// Squared distance between the nearest pixels of two rectangles.
int64_t DistanceSquared(const ScreenRect& a, const ScreenRect& b) {
  // The + 1 counts from pixel to pixel: where one rectangle ends at 100 and the other starts
  // there, the step from pixel 99 to 100 is 1. Overlapping spans give zero or less and are held at
  // 0.
  const int64_t dx =
      std::max<int64_t>({0, int64_t{b.Left} - a.Right + 1, int64_t{a.Left} - b.Right + 1});
  const int64_t dy =
      std::max<int64_t>({0, int64_t{b.Top} - a.Bottom + 1, int64_t{a.Top} - b.Bottom + 1});
  return dx * dx + dy * dy;
}

// Empty is tested first because two negative sides would multiply to a positive area.
int64_t Area(const ScreenRect& r) { return r.Empty() ? 0 : int64_t{r.Width()} * r.Height(); }

// The first monitor with the smallest measure(monitor rectangle); -1 for none.
template <typename Measure>
int Closest(const MonitorList& monitors, Measure measure) {
  int best = -1;
  int64_t bestValue = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int64_t value = measure(monitors[i].Monitor);
    // The first monitor is taken whatever its value, since positive measures would never beat the
    // initial 0. Strict less-than leaves a tie with the earlier monitor.
    if (best < 0 || value < bestValue) {
      best = static_cast<int>(i);
      bestValue = value;
    }
  }
  return best;
}

// Moves [low, low + size) inside [min, max) where it fits; a larger span keeps `min`.
int32_t Clamp(int32_t low, int32_t size, int32_t min, int32_t max) {
  return std::max(min, std::min(low, max - size));
}

}  // namespace

ScreenRect Intersection(const ScreenRect& a, const ScreenRect& b) {
  ScreenRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
  return r.Empty() ? ScreenRect{} : r;
}

// Division rounds toward zero, so edges -5 and 0 give -2, not -3.
ScreenPoint Centre(const ScreenRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

int NearestMonitor(const MonitorList& monitors, ScreenPoint point) {
  return Closest(monitors, [&](const ScreenRect& m) { return DistanceSquared(m, point); });
}

int NearestMonitor(const MonitorList& monitors, const ScreenRect& rect) {
  // The largest share first: the monitor closest by "minus the shared area".
  const int sharing =
      Closest(monitors, [&](const ScreenRect& m) { return -Area(Intersection(m, rect)); });
  // When nothing overlaps, every measure is 0 and Closest still names the first monitor, so the
  // overlap must be tested again before accepting it.
  if (sharing >= 0 && !Intersection(monitors[static_cast<size_t>(sharing)].Monitor, rect).Empty()) {
    return sharing;
  }
  return Closest(monitors, [&](const ScreenRect& m) { return DistanceSquared(m, rect); });
}

int MonitorOfWindow(const MonitorList& monitors, const ScreenRect& window) {
  return NearestMonitor(monitors, Centre(window));
}

ScreenRect FullScreenRectangle(const MonitorList& monitors, const ScreenRect& lens) {
  const int m = MonitorOfWindow(monitors, lens);
  return m < 0 ? ScreenRect{} : monitors[static_cast<size_t>(m)].Monitor;
}

ScreenRect StatusRectangle(const MonitorList& monitors, const ScreenRect& lens, int32_t width,
                           int32_t height) {
  const ScreenPoint c = Centre(lens);
  ScreenRect r{c.X - width / 2, c.Y - height / 2, 0, 0};
  r.Right = r.Left + width;
  r.Bottom = r.Top + height;
  const int own = MonitorOfWindow(monitors, lens);
  bool spills = false;
  for (size_t i = 0; i < monitors.size(); ++i) {
    // Only reaching onto another monitor counts. Near the desktop's outer edge the window may stay
    // partly off the screen.
    if (static_cast<int>(i) != own && !Intersection(monitors[i].Monitor, r).Empty()) spills = true;
  }
  // With no monitors the loop never sets spills, so own is a valid index past this return.
  if (!spills) return r;
  const ScreenRect& m = monitors[static_cast<size_t>(own)].Monitor;
  r.Left = Clamp(r.Left, width, m.Left, m.Right);
  r.Top = Clamp(r.Top, height, m.Top, m.Bottom);
  r.Right = r.Left + width;
  r.Bottom = r.Top + height;
  return r;
}

ScreenRect DockedRectangle(const MonitorList& monitors, const ScreenRect& lens, int32_t width,
                           int32_t height) {
  ScreenRect r{lens.Right + DockGap, lens.Top, lens.Right + DockGap + width, lens.Top + height};
  const int m = MonitorOfWindow(monitors, lens);
  if (m < 0) return r;
  const ScreenRect& work = monitors[static_cast<size_t>(m)].Work;
  const int32_t leftEdge = lens.Left - DockGap - width;
  // With a work area from 0 to 1920, a lens from 1200 to 1700 and width 400, the right edge would
  // be 2104, so the window moves to 1200 - 4 - 400 = 796. Without room there either, it stays on
  // the right.
  if (r.Right > work.Right && leftEdge >= work.Left) {
    r.Left = leftEdge;
    r.Right = leftEdge + width;
  }
  return r;
}

ScreenRect VirtualScreenBounds(const MonitorList& monitors) {
  ScreenRect r;
  bool first = true;
  for (const MonitorFacts& m : monitors) {
    if (m.Monitor.Empty()) continue;
    // The first monitor that is not empty seeds the bounds. Starting from the zero rectangle would
    // pull in the origin even where no monitor covers it.
    if (first) {
      r = m.Monitor;
      first = false;
      continue;
    }
    r.Left = std::min(r.Left, m.Monitor.Left);
    r.Top = std::min(r.Top, m.Monitor.Top);
    r.Right = std::max(r.Right, m.Monitor.Right);
    r.Bottom = std::max(r.Bottom, m.Monitor.Bottom);
  }
  return r;
}

CacheSpan SourceInCache(const ScreenRect& source, const ScreenRect& area, const ScreenRect& cache) {
  // The image pixel (x, y) shows screen pixel (source.Left + x, source.Top + y).
  const int64_t left = std::max<int64_t>({area.Left, int64_t{cache.Left} - source.Left});
  const int64_t top = std::max<int64_t>({area.Top, int64_t{cache.Top} - source.Top});
  const int64_t right = std::min<int64_t>(
      {area.Right, int64_t{source.Right} - source.Left, int64_t{cache.Right} - source.Left});
  const int64_t bottom = std::min<int64_t>(
      {area.Bottom, int64_t{source.Bottom} - source.Top, int64_t{cache.Bottom} - source.Top});
  CacheSpan span;
  if (right <= left || bottom <= top) return span;
  span.Image = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                static_cast<int32_t>(bottom)};
  // With the source at -100, the cache at 0 and the area from 0, left is 100 and CacheX is -100 +
  // 100 - 0 = 0: the first 100 image columns have no cached pixels.
  span.CacheX = static_cast<int32_t>(source.Left + left - cache.Left);
  span.CacheY = static_cast<int32_t>(source.Top + top - cache.Top);
  return span;
}
