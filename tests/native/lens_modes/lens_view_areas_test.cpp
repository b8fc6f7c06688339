#include "rules/lens_view_areas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

ScreenRect R(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {left, top, left + width, top + height};
}

std::string Text(const ScreenRect& r) {
  char t[96];
  std::snprintf(t, sizeof t, "(%d, %d) %dx%d", r.Left, r.Top, r.Width(), r.Height());
  return t;
}

const ScreenRect OneMonitor = R(0, 0, 1280, 1024);
// A second monitor left of the primary: the virtual screen starts at negative x.
const ScreenRect LeftOfPrimary = R(-1920, 0, 3200, 1080);

}  // namespace

TEST(FollowMouseArea, CentresOnThePointerWithinTheVirtualScreen) {
  const ScreenRect lens = R(100, 100, 400, 300);
  const ScreenRect last = R(700, 500, 400, 300);
  struct Case {
    const char* Name;
    ScreenPoint Pointer;
    ScreenRect Screen;
    const ScreenRect* Last;
    ScreenRect Expected;
  };
  const Case cases[] = {
      {"centred on the pointer", {800, 600}, OneMonitor, nullptr, R(600, 450, 400, 300)},
      {"odd sizes: the pointer's pixel is the centre one",
       {801, 601},
       OneMonitor,
       nullptr,
       R(601, 451, 400, 300)},
      {"near the right and bottom edges: moved in, same size",
       {1270, 1020},
       OneMonitor,
       nullptr,
       R(880, 724, 400, 300)},
      {"near the top-left corner: moved in", {5, 3}, OneMonitor, nullptr, R(0, 0, 400, 300)},
      {"on a monitor left of the primary",
       {-1900, 540},
       LeftOfPrimary,
       nullptr,
       R(-1920, 390, 400, 300)},
      {"across the boundary of two monitors: left as it is",
       {0, 540},
       LeftOfPrimary,
       nullptr,
       R(-200, 390, 400, 300)},
      {"over the lens: stays where it was", {300, 250}, OneMonitor, &last, last},
      {"over the lens with no area yet: the lens's own place",
       {300, 250},
       OneMonitor,
       nullptr,
       lens},
      {"on the lens's right edge (exclusive): not over it",
       {500, 250},
       OneMonitor,
       &last,
       R(300, 100, 400, 300)},
      {"no screen known: not moved", {5, 3}, ScreenRect{}, nullptr, R(-195, -147, 400, 300)},
  };
  for (const Case& c : cases) {
    const ScreenRect got = FollowMouseArea(lens, c.Pointer, c.Screen, c.Last);
    EXPECT_EQ(Text(got), Text(c.Expected)) << c.Name;
  }
}

TEST(FollowMouseArea, ALensLargerThanTheScreenStartsAtItsCorner) {
  const ScreenRect lens = R(-10, -10, 2000, 1500);
  EXPECT_EQ(Text(FollowMouseArea(lens, {3000, 3000}, OneMonitor, nullptr)),
            Text(R(0, 0, 2000, 1500)));
}

TEST(SplitBeforeAfter, HalvesWithAOnePixelDivider) {
  struct Case {
    ScreenRect Area;
    ScreenRect Before, Divider, After;
  };
  const Case cases[] = {
      {R(0, 0, 400, 300), R(0, 0, 200, 300), R(200, 0, 1, 300), R(201, 0, 199, 300)},
      {R(-50, 10, 101, 20), R(-50, 10, 50, 20), R(0, 10, 1, 20), R(1, 10, 50, 20)},
      {R(5, 5, 3, 1), R(5, 5, 1, 1), R(6, 5, 1, 1), R(7, 5, 1, 1)},
      // Too narrow to split: all of it transformed.
      {R(5, 5, 2, 4), R(5, 5, 0, 4), R(5, 5, 0, 4), R(5, 5, 2, 4)},
  };
  for (const Case& c : cases) {
    const LensSplit s = SplitBeforeAfter(c.Area);
    SCOPED_TRACE(Text(c.Area));
    EXPECT_EQ(Text(s.Before), Text(c.Before));
    EXPECT_EQ(Text(s.Divider), Text(c.Divider));
    EXPECT_EQ(Text(s.After), Text(c.After));
    if (c.Area.Width() >= 3) {
      EXPECT_EQ(s.Before.Width() + s.Divider.Width() + s.After.Width(), c.Area.Width());
    }
  }
}
