#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "rules/monitor_geometry.h"

namespace {

ScreenRect R(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {left, top, left + width, top + height};
}

MonitorFacts M(const ScreenRect& monitor, bool primary = false, int32_t taskbar = 0) {
  MonitorFacts m;
  m.Monitor = monitor;
  m.Work = monitor;
  m.Work.Bottom -= taskbar;
  m.Primary = primary;
  return m;
}

std::string Text(const ScreenRect& r) {
  char t[96];
  std::snprintf(t, sizeof t, "(%d, %d)-(%d, %d)", r.Left, r.Top, r.Right, r.Bottom);
  return t;
}

// One monitor at 100 %: the layout every earlier release assumed.
const MonitorList Single = {M(R(0, 0, 1280, 1024), true)};
// The test machines' two heads, side by side from the primary.
const MonitorList SideBySide = {M(R(0, 0, 1280, 1024), true), M(R(1280, 0, 1024, 768))};
// Monitors left of and above the primary, at negative coordinates, which the test
// machines cannot show; both with a 40-pixel taskbar. Below the left monitor (y >= 880)
// lies an area no monitor covers.
const MonitorList Around = {M(R(0, 0, 1280, 1024), true, 40),
                            M(R(-1920, -200, 1920, 1080), false, 40), M(R(0, -768, 1024, 768))};

// A placement rule's answer for one lens on one layout.
struct PlacementCase {
  const char* Name;
  const MonitorList* Monitors;
  ScreenRect Lens;
  ScreenRect Expected;
};

template <size_t N, typename Rule>
void ExpectPlacements(const PlacementCase (&cases)[N], Rule rule) {
  for (const PlacementCase& c : cases) {
    EXPECT_EQ(Text(rule(*c.Monitors, c.Lens)), Text(c.Expected)) << c.Name;
  }
}

}  // namespace

TEST(MonitorGeometry, NearestMonitorOfAPoint) {
  struct Case {
    const char* Name;
    const MonitorList* Monitors;
    ScreenPoint Point;
    int Expected;
  };
  const Case cases[] = {
      {"inside the primary", &SideBySide, {10, 10}, 0},
      {"first column of the second", &SideBySide, {1280, 0}, 1},
      {"last column of the primary", &SideBySide, {1279, 1023}, 0},
      {"below the second, nearer the primary", &SideBySide, {1290, 1000}, 0},
      {"below the second, far right", &SideBySide, {2200, 900}, 1},
      {"far off the right", &SideBySide, {99999, 10}, 1},
      {"left monitor, negative", &Around, {-5, -100}, 1},
      {"top monitor, negative", &Around, {500, -1}, 2},
      {"primary's corner", &Around, {0, 0}, 0},
      {"below the left monitor: nearest is the primary", &Around, {-10, 1000}, 0},
      {"far below the left monitor", &Around, {-1500, 1200}, 1},
      {"far above everything", &Around, {-30000, -30000}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestMonitor(*c.Monitors, c.Point), c.Expected) << c.Name;
  }
  EXPECT_EQ(NearestMonitor(MonitorList{}, ScreenPoint{0, 0}), -1);
}

TEST(MonitorGeometry, NearestMonitorOfARectangleTakesTheLargestShare) {
  struct Case {
    const char* Name;
    const MonitorList* Monitors;
    ScreenRect Rect;
    int Expected;
  };
  const Case cases[] = {
      {"mostly on the primary", &SideBySide, R(1000, 100, 400, 300), 0},
      {"mostly on the second", &SideBySide, R(1200, 100, 400, 300), 1},
      {"touching only the second", &SideBySide, R(1280, 700, 100, 100), 1},
      {"off every monitor, nearest right", &SideBySide, R(2400, 100, 50, 50), 1},
      {"mostly on the left monitor", &Around, R(-300, 100, 400, 200), 1},
      {"mostly on the top monitor", &Around, R(100, -300, 200, 400), 2},
      {"off every monitor, below the left one", &Around, R(-1900, 1100, 100, 100), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestMonitor(*c.Monitors, c.Rect), c.Expected) << c.Name;
  }
  EXPECT_EQ(NearestMonitor(MonitorList{}, R(0, 0, 10, 10)), -1);
}

// Full screen fills the monitor holding the lens's centre, whatever share of the lens
// other monitors have.
TEST(MonitorGeometry, FullScreenFillsTheMonitorOfTheLensCentre) {
  const PlacementCase cases[] = {
      {"one monitor", &Single, R(390, 312, 500, 400), R(0, 0, 1280, 1024)},
      {"one monitor, lens partly off it", &Single, R(1100, 900, 500, 400), R(0, 0, 1280, 1024)},
      {"second monitor", &SideBySide, R(1500, 100, 500, 400), R(1280, 0, 1024, 768)},
      {"straddling, centre on the second", &SideBySide, R(1100, 100, 400, 300),
       R(1280, 0, 1024, 768)},
      {"straddling, centre on the primary", &SideBySide, R(1000, 100, 400, 300),
       R(0, 0, 1280, 1024)},
      {"centre below the second: nearest", &SideBySide, R(1800, 800, 200, 100),
       R(1280, 0, 1024, 768)},
      {"left monitor", &Around, R(-700, 0, 500, 400), R(-1920, -200, 1920, 1080)},
      {"top monitor", &Around, R(100, -600, 500, 400), R(0, -768, 1024, 768)},
  };
  ExpectPlacements(cases, FullScreenRectangle);
  EXPECT_TRUE(FullScreenRectangle(MonitorList{}, R(0, 0, 10, 10)).Empty());
}

TEST(MonitorGeometry, StatusWindowStaysOnTheLensMonitor) {
  const PlacementCase cases[] = {
      // Centred on the lens as always, even partly off a single monitor.
      {"one monitor", &Single, R(390, 312, 500, 400), R(440, 452, 400, 120)},
      {"one monitor, at its edge", &Single, R(1200, 950, 100, 100), R(1050, 940, 400, 120)},
      {"full screen on the second", &SideBySide, R(1280, 0, 1024, 768), R(1592, 324, 400, 120)},
      {"lens near the boundary, on the second", &SideBySide, R(1300, 100, 200, 100),
       R(1280, 90, 400, 120)},
      {"lens near the boundary, on the primary", &SideBySide, R(1100, 100, 160, 100),
       R(880, 90, 400, 120)},
      {"left monitor, at its right edge", &Around, R(-200, 300, 150, 100), R(-400, 290, 400, 120)},
      {"top monitor, at its bottom", &Around, R(100, -60, 200, 50), R(0, -120, 400, 120)},
      {"full screen on the left monitor", &Around, R(-1920, -200, 1920, 1080),
       R(-1160, 280, 400, 120)},
  };
  ExpectPlacements(cases, [](const MonitorList& monitors, const ScreenRect& lens) {
    return StatusRectangle(monitors, lens, 400, 120);
  });
}

TEST(MonitorGeometry, DockingFlipsLeftOnlyWhereTheRightLeavesTheWorkArea) {
  const PlacementCase cases[] = {
      {"room on the right", &Single, R(120, 90, 500, 400), R(624, 90, 400, 400)},
      // The start rectangle: neither side has room, so it stays on the right.
      {"start rectangle, no room either side", &Single, R(390, 312, 500, 400),
       R(894, 312, 400, 400)},
      {"right edge exactly reached", &Single, R(300, 0, 576, 400), R(880, 0, 400, 400)},
      {"one pixel over: left has room", &Single, R(500, 0, 377, 400), R(96, 0, 400, 400)},
      {"left edge exactly reached", &Single, R(404, 0, 800, 300), R(0, 0, 400, 400)},
      {"one pixel short on the left", &Single, R(403, 0, 800, 300), R(1207, 0, 400, 400)},
      {"second monitor's right edge", &SideBySide, R(1900, 100, 300, 300), R(1496, 100, 400, 400)},
      {"second monitor, room on the right", &SideBySide, R(1300, 100, 300, 300),
       R(1604, 100, 400, 400)},
      // The primary's right edge borders the second monitor: leaving the work area of the
      // lens's monitor is what counts, so it flips even though the second would show it.
      {"primary's right edge, beside the second", &SideBySide, R(800, 100, 300, 300),
       R(396, 100, 400, 400)},
      {"left monitor's right edge", &Around, R(-600, 0, 500, 300), R(-1004, 0, 400, 400)},
      {"left monitor, room on the right", &Around, R(-1800, 0, 500, 300), R(-1296, 0, 400, 400)},
      {"no monitors: as always", &Single, R(0, 0, 0, 0), R(4, 0, 400, 400)},
  };
  ExpectPlacements(cases, [](const MonitorList& monitors, const ScreenRect& lens) {
    return DockedRectangle(monitors, lens, 400, 400);
  });
  EXPECT_EQ(Text(DockedRectangle(MonitorList{}, R(1000, 0, 500, 300), 400, 400)),
            Text(R(1504, 0, 400, 400)));
}

TEST(MonitorGeometry, VirtualScreenHoldsEveryMonitor) {
  EXPECT_EQ(Text(VirtualScreenBounds(Single)), Text(R(0, 0, 1280, 1024)));
  EXPECT_EQ(Text(VirtualScreenBounds(SideBySide)), Text(R(0, 0, 2304, 1024)));
  EXPECT_EQ(Text(VirtualScreenBounds(Around)), Text(ScreenRect{-1920, -768, 1280, 1024}));
  EXPECT_TRUE(VirtualScreenBounds(MonitorList{}).Empty());
}

TEST(MonitorGeometry, SourceInCacheMapsImagePixelsToCachePixels) {
  const ScreenRect cacheAt0 = R(0, 0, 2304, 1024);
  const ScreenRect cacheNegative = {-1920, -768, 1280, 1024};
  struct Case {
    const char* Name;
    ScreenRect Source;
    ScreenRect Area;
    ScreenRect Cache;
    ScreenRect Image;
    int32_t CacheX, CacheY;
  };
  const Case cases[] = {
      {"inside", R(100, 100, 300, 200), R(0, 0, 300, 200), cacheAt0, R(0, 0, 300, 200), 100, 100},
      {"across the boundary", R(1180, 50, 200, 100), R(0, 0, 200, 100), cacheAt0, R(0, 0, 200, 100),
       1180, 50},
      {"off the left edge", R(-50, 10, 100, 100), R(0, 0, 100, 100), cacheAt0, R(50, 0, 50, 100), 0,
       10},
      {"off the right and bottom", R(2250, 1000, 100, 100), R(0, 0, 100, 100), cacheAt0,
       R(0, 0, 54, 24), 2250, 1000},
      {"only a dirty part", R(100, 100, 300, 200), R(10, 20, 5, 6), cacheAt0, R(10, 20, 5, 6), 110,
       120},
      {"image wider than the source", R(100, 100, 50, 40), R(0, 0, 80, 60), cacheAt0,
       R(0, 0, 50, 40), 100, 100},
      {"negative source in a negative cache", R(-100, -50, 200, 100), R(0, 0, 200, 100),
       cacheNegative, R(0, 0, 200, 100), 1820, 718},
      {"off the negative cache's corner", R(-2000, -800, 100, 100), R(0, 0, 100, 100),
       cacheNegative, R(80, 32, 20, 68), 0, 0},
  };
  for (const Case& c : cases) {
    const CacheSpan span = SourceInCache(c.Source, c.Area, c.Cache);
    EXPECT_EQ(Text(span.Image), Text(c.Image)) << c.Name;
    EXPECT_EQ(span.CacheX, c.CacheX) << c.Name;
    EXPECT_EQ(span.CacheY, c.CacheY) << c.Name;
  }
  EXPECT_TRUE(SourceInCache(R(3000, 0, 100, 100), R(0, 0, 100, 100), cacheAt0).Image.Empty());
  EXPECT_TRUE(SourceInCache(R(0, 0, 0, 0), R(0, 0, 100, 100), cacheAt0).Image.Empty());
}
