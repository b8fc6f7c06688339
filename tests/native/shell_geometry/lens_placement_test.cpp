#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "rules/lens_placement.h"

namespace {

ScreenRect R(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {left, top, left + width, top + height};
}

MonitorFacts M(const ScreenRect& monitor, bool primary = false) {
  MonitorFacts m;
  m.Monitor = monitor;
  m.Work = monitor;
  m.Primary = primary;
  return m;
}

StoredLensRectangle Stored(int32_t left, int32_t top, int32_t width, int32_t height,
                           uint32_t read = 0xF) {
  StoredLensRectangle s;
  s.Left = left;
  s.Top = top;
  s.Width = width;
  s.Height = height;
  s.ValuesRead = read;
  return s;
}

std::string Text(const ScreenRect& r) {
  char t[96];
  std::snprintf(t, sizeof t, "(%d, %d)-(%d, %d)", r.Left, r.Top, r.Right, r.Bottom);
  return t;
}

const MonitorList Single = {M(R(0, 0, 1280, 1024), true)};
const MonitorList SideBySide = {M(R(0, 0, 1280, 1024), true), M(R(1280, 0, 1024, 768))};
// A monitor left of the primary, at negative coordinates; the primary is not listed first.
const MonitorList LeftOfPrimary = {M(R(-1920, -200, 1920, 1080)), M(R(0, 0, 1280, 1024), true)};
// Where LoadSettings would put a lens without stored values.
const ScreenRect Start = R(390, 312, 500, 400);

}  // namespace

TEST(LensPlacement, StoredRectangleComesBackWhereItFitsTheMonitorsPresent) {
  const struct {
    const char* Name;
    MonitorList Monitors;
    StoredLensRectangle Lens;
    ScreenRect Expected;
  } cases[] = {
      {"on the primary", Single, Stored(100, 80, 640, 300), R(100, 80, 640, 300)},
      {"on the second monitor", SideBySide, Stored(1500, 200, 300, 200), R(1500, 200, 300, 200)},
      {"across the two monitors", SideBySide, Stored(1100, 100, 400, 300), R(1100, 100, 400, 300)},
      {"left of the primary, at negative coordinates", LeftOfPrimary, Stored(-1500, -150, 500, 400),
       R(-1500, -150, 500, 400)},
      {"mostly off the screen, a corner still on it", Single, Stored(-460, -360, 500, 400),
       R(-460, -360, 500, 400)},
      // The second monitor is gone: centred on the primary, with its size.
      {"on a monitor no longer present", Single, Stored(1500, 200, 300, 200),
       R(490, 412, 300, 200)},
      {"on the left monitor, now gone", Single, Stored(-1500, -150, 500, 400),
       R(390, 312, 500, 400)},
      {"too little on the screen to take hold of", Single, Stored(-480, 100, 500, 400),
       R(390, 312, 500, 400)},
      {"in the gap below the second monitor", SideBySide, Stored(1400, 800, 300, 200),
       R(490, 412, 300, 200)},
      {"centred on the primary, not on the monitor listed first", LeftOfPrimary,
       Stored(5000, 5000, 300, 200), R(490, 412, 300, 200)},
      {"larger than the primary, off the screen: the primary's size", SideBySide,
       Stored(9000, 0, 2000, 1000), R(0, 12, 1280, 1000)},
      {"larger than the virtual screen", Single, Stored(0, 0, 5000, 5000), R(0, 0, 1280, 1024)},
      {"smaller than a lens can usefully be", Single, Stored(100, 100, 1, 0),
       R(100, 100, MinRestoredLensSide, MinRestoredLensSide)},
      {"negative size", Single, Stored(100, 100, -300, -200),
       R(100, 100, MinRestoredLensSide, MinRestoredLensSide)},
      {"largest values", Single, Stored(INT_MAX, INT_MAX, INT_MAX, INT_MAX), R(0, 0, 1280, 1024)},
      {"smallest values", Single, Stored(INT_MIN, INT_MIN, INT_MIN, INT_MIN),
       R(624, 496, MinRestoredLensSide, MinRestoredLensSide)},
      {"left near the limit, width wrapping past it", Single, Stored(INT_MAX - 10, 0, 500, 400),
       R(390, 312, 500, 400)},
      {"a value missing", Single, Stored(100, 80, 640, 300, 0x7), Start},
      {"nothing stored", Single, Stored(0, 0, 0, 0, 0), Start},
      {"no monitors reported", MonitorList{}, Stored(100, 80, 640, 300), Start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Text(RestoredLensRectangle(c.Monitors, c.Lens, Start)), Text(c.Expected));
  }
}
