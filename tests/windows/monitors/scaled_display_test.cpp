// Under a session at 150 % display scaling (LogPixels 144): the lens still shows exactly
// the pixels beneath it, and the copy has the client area's physical size.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "color_space/color_space_view.h"
#include "shell/clipboard.h"
#include "shell/dpi.h"
#include "shell/lens.h"
#include "tests/windows/lens/per_monitor_aware.h"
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
    BecomePerMonitorAware();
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
  static void SetUpTestSuite() {
    BecomePerMonitorAware();
    StartPatchesAt({PatchLeft, PatchTop});
  }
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

namespace {

constexpr uint32_t SlateBackground = 0x506478;  // the views' clear colour, RGB(80, 100, 120)

// The help view drawn once and read back.
std::vector<uint32_t> HelpFrame(int32_t* width, int32_t* height) {
  ShellState.ViewId = ViewHelp;
  ColorSpaceView.ViewId = ViewHelp;
  SetFrameCapture(ColorSpaceView.Device, true);
  RenderFrame();
  std::vector<uint32_t> pixels;
  ReadCapturedFrame(ColorSpaceView.Device, &pixels, width, height);
  SetFrameCapture(ColorSpaceView.Device, false);
  return pixels;
}

}  // namespace

// At 150 % the windows the program draws itself are half as large again as at 100 %, and
// so is their text; the help text still fits the colour-space window.
TEST_F(ScaledDisplayShell, TheProgramsOwnWindowsAndTheirTextAreScaled) {
  EXPECT_EQ(WindowDpi(ShellState.ColorSpaceWindow), 144u);
  Key('H');
  ASSERT_TRUE(ShellState.HitTransparent);
  struct Case {
    const char* Name;
    HWND Window;
    int Width96, Height96;
  };
  const Case cases[] = {
      {"colour-space window", ShellState.ColorSpaceWindow, 400, 400},
      {"status window", ShellState.StatusWindow, 400, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RECT r = Outer(c.Window);
    EXPECT_GE(r.right - r.left, 1.4 * c.Width96);
    EXPECT_GE(r.bottom - r.top, 1.4 * c.Height96);
  }
  EXPECT_EQ(StatusLength(16), 24);
  EXPECT_EQ(ColorSpaceView.Dpi, 144u);

  // The fonts as the device draws them: a line at least 1.4 times the 16 and 14 pixels.
  ASSERT_NE(ColorSpaceView.LargeFont, nullptr);
  const RenderRect box = {0, 0, 400, 200};
  EXPECT_GE(DrawFontText(ColorSpaceView.LargeFont, "Press P", box, 0), 1.4 * 16);
  EXPECT_GE(DrawFontText(ColorSpaceView.SmallFont, "550", box, 0), 1.4 * 14);

  int32_t width = 0, height = 0;
  const std::vector<uint32_t> pixels = HelpFrame(&width, &height);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height);
  RECT client;
  GetClientRect(ShellState.ColorSpaceWindow, &client);
  EXPECT_EQ(width, client.right);
  EXPECT_EQ(height, client.bottom);
  // Whole: no text touches the right or bottom edge, and the text reaches down at least
  // 1.4 times as far as the 19 lines and their gaps do at 100 % (12 + 19 x 16 + 36).
  int lowest = -1, rightmost = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == SlateBackground) continue;
      lowest = std::max(lowest, y);
      rightmost = std::max(rightmost, x);
    }
  }
  EXPECT_LT(rightmost, width - 4);
  EXPECT_LT(lowest, height - 2);
  EXPECT_GE(lowest, 1.4 * (12 + 19 * 16 + 36));
}

// A WM_DPICHANGED that was posted, not sent, carries no rectangle the program may read:
// it changes nothing, whatever its lParam. A sent one whose rectangle could not be a
// window is ignored too.
TEST_F(ScaledDisplayShell, APostedOrNonsenseDpiChangeChangesNothing) {
  Key('K');  // undocked: a sent message would be taken as it stands
  Key('H');
  static RECT plausible = {100, 100, 700, 700};
  struct Case {
    const char* Name;
    bool Post;
    LPARAM Rect;
  };
  RECT inverted = {700, 700, 100, 100};
  RECT huge = {-2000000000, -2000000000, 2000000000, 2000000000};
  RECT elsewhere = {900000, 900000, 900600, 900600};
  const Case cases[] = {
      {"posted, lParam not a pointer", true, 0x10},
      {"posted, lParam null", true, 0},
      {"posted, lParam a plausible rectangle", true, reinterpret_cast<LPARAM>(&plausible)},
      {"sent, null", false, 0},
      {"sent, inverted", false, reinterpret_cast<LPARAM>(&inverted)},
      {"sent, larger than any desktop", false, reinterpret_cast<LPARAM>(&huge)},
      {"sent, on no monitor", false, reinterpret_cast<LPARAM>(&elsewhere)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (HWND window : {ShellState.ColorSpaceWindow, ShellState.StatusWindow}) {
      const RECT before = Outer(window);
      const uint32_t dpi = ColorSpaceView.Dpi;
      if (c.Post) {
        ASSERT_TRUE(PostMessageA(window, WM_DPICHANGED, MAKEWPARAM(288, 288), c.Rect));
        Pump(100);
      } else {
        Send(window, WM_DPICHANGED, MAKEWPARAM(288, 288), c.Rect);
      }
      EXPECT_TRUE(SameRect(Outer(window), before));
      EXPECT_EQ(ColorSpaceView.Dpi, dpi);
    }
  }
  EXPECT_TRUE(IsWindow(ShellState.MainWindow));
}
