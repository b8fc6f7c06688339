#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "rules/lens_bounds.h"

namespace {

ScreenRect R(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {left, top, left + width, top + height};
}

MonitorFacts M(const ScreenRect& monitor) {
  MonitorFacts m;
  m.Monitor = monitor;
  m.Work = monitor;
  return m;
}

std::string Text(const ScreenRect& r) {
  char t[96];
  std::snprintf(t, sizeof t, "(%d, %d) %dx%d", r.Left, r.Top, r.Width(), r.Height());
  return t;
}

const MonitorList Single = {M(R(0, 0, 1280, 1024))};
// A second monitor left of the primary and lower: the virtual screen starts at negative x.
const MonitorList LeftAndLower = {M(R(0, 0, 1280, 1024)), M(R(-1920, 200, 1920, 1080))};

}  // namespace

TEST(LensBounds, TheLensStaysWithinTheVirtualScreen) {
  struct Case {
    const char* Name;
    const MonitorList* Monitors;
    ScreenRect Lens;
    ScreenRect Expected;
  };
  const Case cases[] = {
      {"inside: unchanged", &Single, R(100, 100, 500, 400), R(100, 100, 500, 400)},
      {"partly off the right edge: unchanged", &Single, R(1000, 100, 500, 400),
       R(1000, 100, 500, 400)},
      {"partly off the top-left: unchanged", &Single, R(-200, -50, 500, 400),
       R(-200, -50, 500, 400)},
      {"16000x16000 with its frame hidden: the screen's size", &Single, R(0, 0, 16000, 16000),
       R(0, 0, 1280, 1024)},
      {"too wide only: narrowed and moved in", &Single, R(300, 100, 3000, 400),
       R(0, 100, 1280, 400)},
      {"wholly off the screen: brought back to its edge", &Single, R(5000, -3000, 500, 400),
       R(780, 0, 500, 400)},
      {"two monitors: as wide as both", &LeftAndLower, R(-3000, 0, 9000, 500),
       R(-1920, 0, 3200, 500)},
      {"two monitors: taller than their union", &LeftAndLower, R(0, 0, 400, 5000),
       R(0, 0, 400, 1280)},
      {"no monitors known: unchanged", nullptr, R(0, 0, 16000, 16000), R(0, 0, 16000, 16000)},
  };
  const MonitorList none;
  for (const Case& c : cases) {
    const MonitorList& monitors = c.Monitors != nullptr ? *c.Monitors : none;
    EXPECT_EQ(Text(KeepLensInVirtualScreen(c.Lens, monitors)), Text(c.Expected)) << c.Name;
  }
}

TEST(LensBounds, ALensAtTheSmallestWindowSizeIsShrunk) {
  struct Case {
    ScreenRect Lens;
    bool Shrunk;
  };
  const Case cases[] = {
      {R(10, 10, 112, 27), true},  {R(10, 10, 100, 20), true},   {R(10, 10, 113, 27), false},
      {R(10, 10, 112, 28), false}, {R(10, 10, 500, 400), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsShrunkLens(c.Lens, 112, 27), c.Shrunk) << Text(c.Lens);
}
