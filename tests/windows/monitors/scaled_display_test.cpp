// Under a session at 150 % display scaling (LogPixels 144): the lens still shows exactly
// the pixels beneath it, and the copy has the client area's physical size.
#include <windows.h>

#include "shell/clipboard.h"
#include "shell/lens.h"
#include "tests/windows/monitors/monitor_support.h"
#include "tests/windows/shell/shell_fixture.h"
#include "transform/color_effect.h"

namespace {

void ExpectScaledSession() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, 144) << "run under tools/wine-session --dpi 144";
}

class ScaledDisplayLens : public LensTest {
 protected:
  static void SetUpTestSuite() {
    PatchOrigin = {PatchLeft, PatchTop};
    LensTest::SetUpTestSuite();
  }
  void SetUp() override {
    ExpectScaledSession();
    LensTest::SetUp();
  }
};

class ScaledDisplayShell : public ShellOverPatches {
 protected:
  static void SetUpTestSuite() { StartPatchesAt({PatchLeft, PatchTop}); }
  void SetUp() override {
    ExpectScaledSession();
    ShellOverPatches::SetUp();
  }
};

}  // namespace

TEST_F(ScaledDisplayLens, ShowsThePixelsBeneathAtScaleOne) {
  for (const RECT& client : {Rect(130, 110, 200, 150), Rect(300, 250, 240, 180)}) {
    TestLens& lens = CreateLens(client, SwapWithOffset());
    EXPECT_TRUE(LensShows(lens, ExpectedImage(client, client, 0, SwapWithOffset())))
        << "lens at " << client.left << ", " << client.top;
    DestroyWindow(lens.Host);
    Lenses.clear();
    Pump(150);
  }
}

TEST_F(ScaledDisplayShell, CopyHasTheClientAreasPhysicalSizeAndEqualsTheLens) {
  MoveWindow(ShellState.MainWindow, 120, 90, 450, 330, TRUE);
  UpdateLens();
  RECT client;
  GetClientRect(ShellState.MainWindow, &client);
  // The frame is drawn at the larger scale, the client area keeps its pixels.
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_LAYERED | WS_EX_TOPMOST);
  EXPECT_EQ(client.right, 450 - (frame.right - frame.left));
  EXPECT_EQ(client.bottom, 330 - (frame.bottom - frame.top));
  ExpectCopyOfTheLens();
}

// A move to a monitor of another scale: the colour-space and status windows take the
// suggested rectangle and rebuild what follows their size; the lens keeps its pixels.
TEST_F(ScaledDisplayShell, DpiChangeResizesTheSecondaryWindowsAndNotTheLens) {
  Key('K');  // undocked, so the suggested place is kept too
  Key('H');
  ASSERT_TRUE(ShellState.HitTransparent);
  struct Case {
    const char* Name;
    HWND Window;
    RECT Suggested;
    bool Taken;
  };
  const Case cases[] = {
      {"colour-space window", ShellState.ColorSpaceWindow, Rect(50, 60, 600, 600), true},
      {"status window", ShellState.StatusWindow, Rect(300, 500, 600, 180), true},
      {"main window", ShellState.MainWindow, Rect(10, 10, 750, 600), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RECT before = Outer(c.Window);
    RECT suggested = c.Suggested;
    Send(c.Window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_TRUE(SameRect(Outer(c.Window), c.Taken ? c.Suggested : before));
  }
  RECT client;
  GetClientRect(ShellState.ColorSpaceWindow, &client);
  EXPECT_EQ(ShellState.ColorSpaceClientWidth, client.right);
  EXPECT_EQ(ShellState.ColorSpaceClientHeight, client.bottom);
  EXPECT_GT(client.right, 400);
}
