#pragma once

// Where the program's windows go on a desktop of one or more monitors. The platform code
// gathers the monitors and applies these rules; they know nothing of the platform, so
// layouts the test machines cannot show (monitors left of or above the primary, at
// negative coordinates) are tested natively.

#include <cstdint>
#include <vector>

// A rectangle in virtual-screen coordinates; right and bottom are exclusive.
struct ScreenRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const ScreenRect& o) const {
    return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
  }
};

struct ScreenPoint {
  int32_t X = 0, Y = 0;
};

// One monitor: its whole rectangle and its work area (without the taskbar).
struct MonitorFacts {
  ScreenRect Monitor;
  ScreenRect Work;
  bool Primary = false;
};

using MonitorList = std::vector<MonitorFacts>;

ScreenRect Intersection(const ScreenRect& a, const ScreenRect& b);
ScreenPoint Centre(const ScreenRect& r);

// The monitor that holds the point, else the one nearest to it; -1 for no monitors.
int NearestMonitor(const MonitorList& monitors, ScreenPoint point);
// The monitor that shares the largest area with the rectangle, else the one nearest to it.
int NearestMonitor(const MonitorList& monitors, const ScreenRect& rect);
// The monitor of a window: the one that holds (or is nearest to) its centre.
int MonitorOfWindow(const MonitorList& monitors, const ScreenRect& window);

// The rectangle full screen fills: the whole monitor of the lens (empty without monitors).
ScreenRect FullScreenRectangle(const MonitorList& monitors, const ScreenRect& lens);

// A width x height window centred on the lens; where it would reach onto another monitor
// it is moved inside the lens's monitor, so it never spans two.
ScreenRect StatusRectangle(const MonitorList& monitors, const ScreenRect& lens, int32_t width,
                           int32_t height);

// Gap between the lens and the docked colour-space window.
constexpr int32_t DockGap = 4;

// The docked colour-space window: DockGap right of the lens, top edges level; where that
// leaves the lens monitor's work area and the left side has room, DockGap left of the lens.
ScreenRect DockedRectangle(const MonitorList& monitors, const ScreenRect& lens, int32_t width,
                           int32_t height);

// The smallest rectangle holding every monitor: what the screen cache must hold.
ScreenRect VirtualScreenBounds(const MonitorList& monitors);

// Where a lens image meets the screen cache: the part of the image (image coordinates,
// inside `area`) that shows cached pixels, and the cache column and row of its top-left
// pixel. The image shows `source` from its top-left corner at scale 1, and nothing
// beyond the source's size.
struct CacheSpan {
  ScreenRect Image;  // empty when nothing of the cache shows
  int32_t CacheX = 0;
  int32_t CacheY = 0;
};
CacheSpan SourceInCache(const ScreenRect& source, const ScreenRect& area, const ScreenRect& cache);
