// Under the two-monitor session: the lens, full screen, the status window, docking and the
// copy on the second monitor and across the boundary between the two.
#include <windows.h>

#include "shell/clipboard.h"
#include "shell/lens.h"
#include "shell/lens_refresh.h"
#include "shell/settings.h"
#include "tests/windows/monitors/monitor_support.h"
#include "tests/windows/shell/shell_fixture.h"
#include "transform/color_effect.h"

namespace {

// The patches straddle the boundary: three columns on each monitor.
constexpr POINT StraddlingPatches = {PrimaryMonitor.right - 3 * PatchSize, 100};

void ExpectTwoMonitorSession() {
  ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 2) << "run under tools/wine-session --monitors 2";
  ASSERT_TRUE(SameRect(MonitorAt({10, 10}), PrimaryMonitor));
  ASSERT_TRUE(SameRect(MonitorAt({1500, 10}), SecondMonitor));
}

// A lens placed on the screen and the monitor it belongs to.
struct LensOnMonitor {
  const char* Name;
  RECT Lens;
  RECT Monitor;
};

class TwoMonitorLens : public LensTest {
 protected:
  static void SetUpTestSuite() {
    PatchOrigin = StraddlingPatches;
    LensTest::SetUpTestSuite();
  }
  void SetUp() override {
    ExpectTwoMonitorSession();
    LensTest::SetUp();
  }
};

class TwoMonitorShell : public ShellOverPatches {
 protected:
  static void SetUpTestSuite() { StartPatchesAt(StraddlingPatches); }
  void SetUp() override {
    ExpectTwoMonitorSession();
    ShellOverPatches::SetUp();
  }
  // Where a person drags the lens: the frame follows, then the lens, as after a message.
  static void PlaceMain(const RECT& r) {
    MoveWindow(ShellState.MainWindow, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    UpdateLens();
    DockColorSpace();
  }
};

}  // namespace

TEST_F(TwoMonitorLens, ShowsWhatLiesBeneathOnTheSecondMonitorAndAcrossTheBoundary) {
  struct Case {
    const char* Name;
    RECT Client;
    RECT Source;
  };
  const Case cases[] = {
      {"on the second monitor", Rect(1300, 120, 180, 150), Rect(1300, 120, 180, 150)},
      {"across the boundary", Rect(1150, 180, 260, 160), Rect(1150, 180, 260, 160)},
      {"on the primary, showing the second", Rect(1060, 300, 160, 100), Rect(1330, 110, 160, 100)},
      {"on the second, showing the primary", Rect(1400, 300, 100, 100), Rect(1050, 110, 100, 100)},
      {"reaching past the second's bottom", Rect(1300, 700, 100, 60), Rect(1300, 730, 100, 60)},
  };
  for (const NamedEffect& effect :
       {NamedEffect{"invert", Invert()}, NamedEffect{"swap with offset", SwapWithOffset()}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(effect.Name) + ", " + c.Name);
      TestLens& lens = CreateLens(c.Client, effect.Effect);
      AimLens(lens, c.Client, c.Source);
      EXPECT_TRUE(LensShows(lens, ExpectedImage(c.Client, c.Source, 0, effect.Effect)));
      DestroyWindow(lens.Host);
      Lenses.clear();
      Pump(150);  // the patches repaint where the lens was
    }
  }
}

TEST_F(TwoMonitorLens, FollowsALensDraggedFromOneMonitorToTheOther) {
  const ColorEffectMatrix effect = Invert();
  TestLens& lens = CreateLens(Rect(1060, 130, 160, 120), effect);
  for (const RECT& client :
       {Rect(1110, 140, 160, 120), Rect(1170, 150, 160, 120), Rect(1230, 160, 160, 120),
        Rect(1290, 170, 160, 120), Rect(1340, 250, 160, 120), Rect(1070, 280, 160, 120)}) {
    AimLens(lens, client);
    EXPECT_TRUE(LensShows(lens, ExpectedImage(client, client, 0, effect)))
        << "lens at " << client.left << ", " << client.top;
    Pump(150);
  }
}

TEST_F(TwoMonitorShell, FullScreenFillsTheLensMonitorAndLeavesAsItWas) {
  const LensOnMonitor cases[] = {
      {"on the second monitor", Rect(1500, 100, 500, 400), SecondMonitor},
      {"centre on the second", Rect(1100, 100, 400, 300), SecondMonitor},
      {"centre on the primary", Rect(1000, 100, 400, 300), PrimaryMonitor},
  };
  for (const LensOnMonitor& c : cases) {
    SCOPED_TRACE(c.Name);
    PlaceMain(c.Lens);
    const RECT before = Outer(ShellState.MainWindow);
    Key('F');
    ASSERT_TRUE(ShellState.FullScreen);
    EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), c.Monitor));
    EXPECT_TRUE(SameRect(MainClientOnScreen(), c.Monitor));
    RECT magnifier;
    GetClientRect(ShellState.MagnifierControl, &magnifier);
    EXPECT_EQ(magnifier.right, c.Monitor.right - c.Monitor.left);
    EXPECT_EQ(magnifier.bottom, c.Monitor.bottom - c.Monitor.top);
    EXPECT_TRUE(SameRect(LensSourceRectangle(), c.Monitor));
    // The status window is centred on the monitor it serves.
    const RECT status = Outer(ShellState.StatusWindow);
    EXPECT_TRUE(Visible(ShellState.StatusWindow));
    EXPECT_EQ((status.left + status.right) / 2, (c.Monitor.left + c.Monitor.right) / 2);
    EXPECT_TRUE(Inside(status, c.Monitor));
    // A resize message while full screen keeps the magnifier on the whole monitor.
    Send(ShellState.MainWindow, WM_SIZE, SIZE_MAXIMIZED, 0);
    GetClientRect(ShellState.MagnifierControl, &magnifier);
    EXPECT_EQ(magnifier.right, c.Monitor.right - c.Monitor.left);
    Key('F');
    EXPECT_FALSE(ShellState.FullScreen);
    EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), before));
    EXPECT_FALSE(Visible(ShellState.StatusWindow));
  }
}

// Maximised by its caption button on the second monitor, the magnifier covers a whole
// monitor's size from the client origin there, and the lens shows exactly that area.
TEST_F(TwoMonitorShell, CaptionMaximiseOnTheSecondMonitorAimsTheLensThere) {
  PlaceMain(Rect(1500, 100, 500, 400));
  ShowWindow(ShellState.MainWindow, SW_MAXIMIZE);
  ASSERT_TRUE(MainIsMaximised());
  const RECT source = LensSourceRectangle();
  POINT origin = {0, 0};
  ClientToScreen(ShellState.MainWindow, &origin);
  EXPECT_EQ(source.left, origin.x);
  EXPECT_EQ(source.top, origin.y);
  EXPECT_GE(source.left, SecondMonitor.left);
  EXPECT_EQ(source.right - source.left, SecondMonitor.right - SecondMonitor.left);
  EXPECT_EQ(source.bottom - source.top, SecondMonitor.bottom - SecondMonitor.top);
  RECT magnifier;
  GetClientRect(ShellState.MagnifierControl, &magnifier);
  EXPECT_EQ(magnifier.right, SecondMonitor.right - SecondMonitor.left);
  EXPECT_EQ(magnifier.bottom, SecondMonitor.bottom - SecondMonitor.top);
}

// The start rectangle is centred on the primary monitor, not on the virtual screen.
TEST_F(TwoMonitorShell, StartsCentredOnThePrimaryMonitor) {
  LoadSettings();
  EXPECT_TRUE(SameRect(ShellState.WindowRect, {390, 312, 890, 712}));
}

TEST_F(TwoMonitorShell, HitTransparentStatusWindowStaysOnTheLensMonitor) {
  const LensOnMonitor cases[] = {
      {"second monitor, by the boundary", Rect(1290, 200, 200, 150), SecondMonitor},
      {"second monitor, by the boundary, low", Rect(1300, 600, 150, 150), SecondMonitor},
      {"primary, by the boundary", Rect(1080, 200, 180, 150), PrimaryMonitor},
      {"second monitor, well inside", Rect(1600, 300, 400, 300), SecondMonitor},
  };
  for (const LensOnMonitor& c : cases) {
    SCOPED_TRACE(c.Name);
    PlaceMain(c.Lens);
    Key('H');
    ASSERT_TRUE(ShellState.HitTransparent);
    const RECT status = Outer(ShellState.StatusWindow);
    EXPECT_TRUE(Visible(ShellState.StatusWindow));
    EXPECT_EQ(status.right - status.left, 400);
    EXPECT_EQ(status.bottom - status.top, 120);
    EXPECT_TRUE(Inside(status, c.Monitor))
        << status.left << ", " << status.top << " - " << status.right << ", " << status.bottom;
    Key('H');
    EXPECT_FALSE(ShellState.HitTransparent);
  }
}

TEST_F(TwoMonitorShell, DockingFlipsLeftAtTheRightEdgeOfTheLensMonitor) {
  const RECT own = Outer(ShellState.ColorSpaceWindow);
  const LONG width = own.right - own.left;
  struct Case {
    const char* Name;
    RECT Lens;
    bool Left;
  };
  const Case cases[] = {
      {"second monitor, room on the right", Rect(1300, 100, 400, 300), false},
      {"second monitor's right edge", Rect(1800, 100, 400, 300), true},
      // The left side has room only within the lens's own monitor.
      {"second monitor's right edge just reached", Rect(1700, 50, 200, 300), false},
      {"one pixel over, room on the left", Rect(1700, 50, 201, 300), true},
      {"one pixel over, no room on the left", Rect(1400, 50, 501, 300), false},
      {"primary's right edge, beside the second", Rect(800, 100, 300, 300), true},
      {"primary, room on the right", Rect(200, 100, 300, 300), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PlaceMain(c.Lens);
    const RECT main = Outer(ShellState.MainWindow);
    const RECT docked = Outer(ShellState.ColorSpaceWindow);
    EXPECT_EQ(docked.top, main.top);
    EXPECT_EQ(docked.right - docked.left, width);
    if (c.Left) {
      EXPECT_EQ(docked.right, main.left - 4);
    } else {
      EXPECT_EQ(docked.left, main.right + 4);
    }
  }
  // Undocked, the window stays where it is whatever the lens does.
  Key('K');
  const RECT undocked = Outer(ShellState.ColorSpaceWindow);
  PlaceMain(Rect(1300, 100, 400, 300));
  EXPECT_TRUE(SameRect(Outer(ShellState.ColorSpaceWindow), undocked));
}

TEST_F(TwoMonitorShell, CopyOnTheSecondMonitorEqualsTheLens) {
  struct Case {
    const char* Name;
    RECT Lens;
    bool FullScreen;
  };
  const Case cases[] = {
      {"on the second monitor", Rect(1320, 110, 260, 240), false},
      {"across the boundary", Rect(1150, 120, 300, 240), false},
      {"full screen on the second", Rect(1500, 100, 500, 400), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PlaceMain(c.Lens);
    if (c.FullScreen) Key('F');
    ExpectCopyOfTheLens();
    if (c.FullScreen) Key('F');
    Pump(150);
  }
}

namespace {

// Monitors of two rates: 60 Hz on the primary, 144 Hz on the second.
DWORD RateByMonitor(HMONITOR monitor) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(monitor, &info)) return 0;
  return info.rcMonitor.left >= SecondMonitor.left ? 144 : 60;
}

}  // namespace

// The refresh follows the monitor the lens is on: a lens dragged to the 144 Hz monitor
// refreshes at its rate, and at 60 Hz again once back.
TEST_F(TwoMonitorShell, RefreshFollowsTheMonitorTheLensIsOn) {
  const LensRefreshCalls system = LensRefreshSystem;
  LensRefreshSystem.RefreshHz = RateByMonitor;
  ASSERT_TRUE(StartLensRefresh());
  struct Step {
    const char* Name;
    RECT Lens;
    double PeriodMs;
  };
  const Step steps[] = {
      {"at start", {100, 100, 600, 500}, 1000.0 / 60},
      {"on the second monitor", {1400, 100, 1900, 500}, 1000.0 / 144},
      {"mostly on the second", {1100, 100, 1600, 500}, 1000.0 / 144},
      {"back on the primary", {200, 200, 700, 600}, 1000.0 / 60},
  };
  for (const Step& step : steps) {
    PlaceMain(step.Lens);
    Sleep(300);  // the look at the monitor comes at most every quarter second
    FollowLensMonitor();
    EXPECT_NEAR(LensRefreshPeriodMs(), step.PeriodMs, 0.01) << step.Name;
  }
  StopLensRefresh();
  LensRefreshSystem = system;
}
