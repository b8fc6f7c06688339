#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "rules/display_scale.h"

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

std::string Text(const ScreenRect& r) {
  char t[96];
  std::snprintf(t, sizeof t, "(%d, %d)-(%d, %d)", r.Left, r.Top, r.Right, r.Bottom);
  return t;
}

// A 100 % monitor and a 200 % one to its right.
const MonitorList Mixed = {M(R(0, 0, 1280, 1024), true), M(R(1280, 0, 1024, 768))};
constexpr uint32_t MixedDpi[2] = {96, 192};

TEST(DisplayScale, LengthsScaleRoundedAndDpiIsHeldToItsRange) {
  struct Case {
    int32_t Length;
    uint32_t Dpi;
    int32_t Scaled;
  };
  const Case cases[] = {
      {400, 96, 400},
      {400, 144, 600},
      {120, 144, 180},
      {16, 144, 24},
      {14, 144, 21},
      {13, 144, 20},
      {13, 120, 16},
      {-13, 144, -20},
      {-5, 144, -8},
      {400, 192, 800},
      {400, 0, 400},
      {400, 1, 200},
      {400, 100000, 4000},
      {INT32_MAX, 960, INT32_MAX},
      {INT32_MIN, 960, INT32_MIN},
      {0, 144, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Length << " at " << c.Dpi);
    EXPECT_EQ(ScaleLength(c.Length, c.Dpi), c.Scaled);
  }
  EXPECT_EQ(UsableDpi(0), 96u);
  EXPECT_EQ(UsableDpi(144), 144u);
  EXPECT_EQ(UsableDpi(7), MinimumDpi);
  EXPECT_EQ(UsableDpi(0xFFFF), MaximumDpi);
  EXPECT_EQ(RescaleLength(600, 144, 96), 400);
  EXPECT_EQ(RescaleLength(600, 144, 192), 800);
  EXPECT_EQ(RescaleLength(600, 0, 144), 900);  // unknown counts as 96
  EXPECT_TRUE((ScaleSize(StatusWindowSize96, 144) == ScaledSize{600, 180}));
  EXPECT_TRUE((ScaleSize(ColorSpaceWindowSize96, 144) == ScaledSize{600, 600}));
}

TEST(DisplayScale, OnlyARectangleThatCouldBeAWindowHereIsUsable) {
  struct Case {
    const char* Name;
    ScreenRect Rect;
    bool Usable;
  };
  const Case cases[] = {
      {"inside one monitor", R(50, 60, 600, 600), true},
      {"across both", R(1000, 100, 800, 600), true},
      {"partly off the desktop", R(-300, -200, 600, 600), true},
      {"as large as four times the desktop", R(0, 0, 4 * 2304, 100), true},
      {"empty", R(50, 60, 0, 600), false},
      {"inverted", {600, 600, 50, 60}, false},
      {"larger than four times the desktop", R(0, 0, 4 * 2304 + 1, 100), false},
      {"off the desktop", R(5000, 5000, 600, 600), false},
      {"extreme corners", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false},
      {"extreme and inverted", {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(SuggestedRectangleIsUsable(c.Rect, Mixed), c.Usable);
  }
  EXPECT_FALSE(SuggestedRectangleIsUsable(R(0, 0, 100, 100), {}));  // no monitors
}

TEST(DisplayScale, AFreeWindowTakesTheSuggestionADockedOneFollowsTheLens) {
  DpiChange free;
  free.Current = R(100, 100, 400, 400);
  free.CurrentDpi = 96;
  free.Suggested = R(1300, 100, 800, 800);
  free.NewDpi = 192;
  free.Lens = R(100, 100, 500, 400);
  free.LensDpi = 96;
  DpiPlacement p = PlaceAfterDpiChange(Mixed, free);
  EXPECT_TRUE(p.Apply);
  EXPECT_EQ(Text(p.Rect), Text(free.Suggested));
  EXPECT_EQ(p.Dpi, 192u);

  // Docked beside a lens on the 200 % monitor, laid out at 100 %: it takes the lens's scaling
  // and its place beside the lens, whatever the suggestion.
  DpiChange docked = free;
  docked.Docked = true;
  docked.Lens = R(1300, 50, 300, 300);
  docked.LensDpi = 192;
  p = PlaceAfterDpiChange(Mixed, docked);
  EXPECT_TRUE(p.Apply);
  EXPECT_EQ(p.Dpi, 192u);
  EXPECT_EQ(Text(p.Rect), Text(DockedRectangle(Mixed, docked.Lens, 800, 800)));

  // A suggestion that is no window ignores the message, docked or not.
  for (bool isDocked : {false, true}) {
    DpiChange bad = isDocked ? docked : free;
    bad.Suggested = {INT32_MAX, 0, INT32_MIN, 10};
    EXPECT_FALSE(PlaceAfterDpiChange(Mixed, bad).Apply);
  }
  // A garbled DPI is held to the range.
  free.NewDpi = 0xFFFFFFFF;
  EXPECT_EQ(PlaceAfterDpiChange(Mixed, free).Dpi, MaximumDpi);
}

// The system's side, as PerMonitorV2 works: a window's scaling is that of the monitor
// holding most of it, and when that changes it is told, with a rectangle of the new size
// at the same top-left corner.
uint32_t SystemDpiOf(const ScreenRect& window) { return MixedDpi[NearestMonitor(Mixed, window)]; }

TEST(DisplayScale, ADockedWindowAcrossTwoScalingsSettlesAtOnce) {
  struct Case {
    const char* Name;
    ScreenRect Lens;
  };
  // Each lens puts the docked window across the boundary at x = 1280.
  const Case cases[] = {
      {"lens on the 100 % monitor, window on its right", R(700, 100, 500, 400)},
      {"lens on the 200 % monitor, window on its left", R(1500, 100, 780, 400)},
      {"lens across the boundary", R(900, 100, 700, 400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const uint32_t lensDpi = SystemDpiOf(c.Lens);
    const ScaledSize size = ScaleSize(ColorSpaceWindowSize96, lensDpi);
    ScreenRect window = DockedRectangle(Mixed, c.Lens, size.Width, size.Height);
    uint32_t laidOut = lensDpi;
    uint32_t told = 0;
    ScreenRect settled = window;
    for (int round = 0; round < 6; ++round) {
      const uint32_t system = SystemDpiOf(window);
      if (system == told) break;  // the system tells a window of a change once
      told = system;
      DpiChange change;
      change.Current = window;
      change.CurrentDpi = laidOut;
      change.Suggested = R(window.Left, window.Top, RescaleLength(window.Width(), laidOut, system),
                           RescaleLength(window.Height(), laidOut, system));
      change.NewDpi = system;
      change.Docked = true;
      change.Lens = c.Lens;
      change.LensDpi = lensDpi;
      const DpiPlacement p = PlaceAfterDpiChange(Mixed, change);
      ASSERT_TRUE(p.Apply);
      window = p.Rect;
      laidOut = p.Dpi;
      // Every answer is the same place and size: nothing to flip between.
      EXPECT_EQ(Text(window), Text(settled)) << "round " << round;
      EXPECT_EQ(laidOut, lensDpi);
    }
  }
}

TEST(DisplayScale, TheDockedSizeCarriesOverToTheLensScaling) {
  EXPECT_TRUE((DockedSizeAtLensDpi({600, 600}, 144, 96) == ScaledSize{400, 400}));
  EXPECT_TRUE((DockedSizeAtLensDpi({600, 600}, 144, 144) == ScaledSize{600, 600}));
  EXPECT_TRUE((DockedSizeAtLensDpi({401, 333}, 96, 192) == ScaledSize{802, 666}));
}

}  // namespace
