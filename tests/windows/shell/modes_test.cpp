#include <windows.h>

#include "shell/lens.h"
#include "tests/windows/shell/shell_fixture.h"
#include "transform/transform_settings.h"
#include "tests/windows/transform_session.h"

namespace {

constexpr LONG FrameBits = WS_OVERLAPPEDWINDOW | WS_POPUP | WS_BORDER | WS_MAXIMIZE;

LONG FrameStyle() { return GetWindowLongA(ShellState.MainWindow, GWL_STYLE) & FrameBits; }
LONG MainEx() {
  return GetWindowLongA(ShellState.MainWindow, GWL_EXSTYLE) &
         (WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST);
}

void ExpectOpaqueLayered() {
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(ShellState.MainWindow, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 255);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
}

// The client area that the main window's current style gives its outer rectangle: what
// the window shows once its frame has been recalculated.
RECT ClientForStyle() {
  RECT outer;
  GetWindowRect(ShellState.MainWindow, &outer);
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRectEx(&frame, GetWindowLongA(ShellState.MainWindow, GWL_STYLE), FALSE,
                     GetWindowLongA(ShellState.MainWindow, GWL_EXSTYLE));
  return {0, 0, (outer.right - outer.left) - (frame.right - frame.left),
          (outer.bottom - outer.top) - (frame.bottom - frame.top)};
}

TEST_F(ShellWindows, EveryStyleChangeRecalculatesTheFrameAtOnce) {
  MoveWindow(ShellState.MainWindow, 120, 90, 500, 400, TRUE);
  struct Step {
    const char* Name;
    bool Command;  // a menu command rather than a key
    int Code;
  };
  const Step steps[] = {{"Space", false, VK_SPACE}, {"Esc", false, VK_ESCAPE},
                        {"menu frame", true, 51},   {"menu frame again", true, 51},
                        {"F", false, 'F'},          {"F again", false, 'F'}};
  for (const Step& step : steps) {
    if (step.Command) {
      Command(step.Code);
    } else {
      Key(static_cast<WPARAM>(step.Code));
    }
    RECT client, magnifier;
    GetClientRect(ShellState.MainWindow, &client);
    EXPECT_TRUE(SameRect(client, ClientForStyle())) << step.Name;
    if (!ShellState.FullScreen) {
      GetClientRect(ShellState.MagnifierControl, &magnifier);
      EXPECT_TRUE(SameRect(magnifier, client)) << step.Name;
    }
  }
}

TEST_F(ShellWindows, SpaceAndEscToggleTheFrame) {
  Key(VK_SPACE);
  EXPECT_FALSE(ShellState.FrameShown);
  EXPECT_EQ(FrameStyle(), WS_POPUP | WS_BORDER);
  EXPECT_EQ(MainEx(), WS_EX_LAYERED | WS_EX_TOPMOST);
  ExpectOpaqueLayered();
  EXPECT_TRUE(Visible(ShellState.MainWindow));
  // The magnifier follows the bigger client area at once.
  RECT client, magnifier;
  GetClientRect(ShellState.MainWindow, &client);
  GetClientRect(ShellState.MagnifierControl, &magnifier);
  EXPECT_TRUE(SameRect(magnifier, client));

  Key(VK_ESCAPE);
  EXPECT_TRUE(ShellState.FrameShown);
  EXPECT_EQ(FrameStyle(), WS_OVERLAPPEDWINDOW);
  ExpectOpaqueLayered();
  // Esc with the frame shown does nothing.
  Key(VK_ESCAPE);
  EXPECT_TRUE(ShellState.FrameShown);
  Key(VK_SPACE);
  Key(VK_SPACE);
  EXPECT_TRUE(ShellState.FrameShown);
  EXPECT_EQ(FrameStyle(), WS_OVERLAPPEDWINDOW);
}

TEST_F(ShellWindows, SpaceKeepsAMaximisedWindowMaximisedTheMenuCommandDoesNot) {
  ShowWindow(ShellState.MainWindow, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(ShellState.MainWindow));
  Key(VK_SPACE);
  EXPECT_EQ(FrameStyle(), WS_POPUP | WS_MAXIMIZE | WS_BORDER);
  Key(VK_SPACE);
  EXPECT_EQ(FrameStyle(), WS_MAXIMIZE | WS_OVERLAPPEDWINDOW);
  Command(51);  // "Toggle Window Frame", n = 0
  EXPECT_EQ(FrameStyle(), WS_POPUP | WS_BORDER);
  EXPECT_FALSE(ShellState.FrameShown);
  Command(51);
  EXPECT_EQ(FrameStyle(), WS_OVERLAPPEDWINDOW);
  EXPECT_TRUE(ShellState.FrameShown);
}

// Whether `upper` stands above `lower` in the z-order.
bool StandsAbove(HWND upper, HWND lower) {
  for (HWND w = GetWindow(upper, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == lower) return true;
  }
  return false;
}

TEST_F(ShellWindows, FullScreenAndBack) {
  MoveWindow(ShellState.MainWindow, 101, 90, 501, 380, TRUE);
  const RECT before = Outer(ShellState.MainWindow);
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);

  Key('F');
  EXPECT_TRUE(ShellState.FullScreen);
  EXPECT_TRUE(ShellState.HitTransparent);
  EXPECT_FALSE(ShellState.FrameShown);
  EXPECT_FALSE(ShellState.ColorSpaceDocked);
  EXPECT_TRUE(SameRect(ShellState.RestoreRect, before));
  EXPECT_EQ(FrameStyle(), WS_POPUP | WS_MAXIMIZE);
  EXPECT_EQ(MainEx(), WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST);
  ExpectOpaqueLayered();
  EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), {0, 0, sw, sh}));
  RECT magnifier;
  GetWindowRect(ShellState.MagnifierControl, &magnifier);
  EXPECT_TRUE(SameRect(magnifier, {0, 0, sw, sh}));
  EXPECT_TRUE(SameRect(LensSourceRectangle(), {0, 0, sw, sh}));
  EXPECT_EQ(ShellState.StatusCaption, "Full screen mode, press F to exit");
  ASSERT_TRUE(Visible(ShellState.StatusWindow));
  EXPECT_TRUE(StandsAbove(ShellState.StatusWindow, ShellState.MainWindow));
  // The status window sits in the middle of the screen-sized lens.
  EXPECT_EQ(Outer(ShellState.StatusWindow).left, sw / 2 - 200);
  EXPECT_EQ(Outer(ShellState.StatusWindow).top, sh / 2 - 60);
  PaintStatus();
  EXPECT_EQ(Title(ShellState.StatusWindow), "Full screen mode, press F to exit");

  // Frame, hit-transparent and colour-space show/hide are locked while full screen.
  const bool shown = ShellState.ColorSpaceShown;
  Key(VK_SPACE);
  Key(VK_ESCAPE);
  Key('H');
  Key('W');
  Command(700);
  Command(51);
  EXPECT_FALSE(ShellState.FrameShown);
  EXPECT_TRUE(ShellState.HitTransparent);
  EXPECT_EQ(ShellState.ColorSpaceShown, shown);
  EXPECT_EQ(FrameStyle(), WS_POPUP | WS_MAXIMIZE);

  Key('F');
  EXPECT_FALSE(ShellState.FullScreen);
  EXPECT_FALSE(ShellState.HitTransparent);
  EXPECT_TRUE(ShellState.FrameShown);
  EXPECT_FALSE(ShellState.ColorSpaceDocked);
  EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), before));
  EXPECT_EQ(FrameStyle(), WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(MainEx(), WS_EX_LAYERED | WS_EX_TOPMOST);
  EXPECT_FALSE(Visible(ShellState.StatusWindow));
  EXPECT_EQ(ShellState.StatusCaption, "Hit Transparent, Press H to exit");
  RECT client;
  GetClientRect(ShellState.MainWindow, &client);
  GetClientRect(ShellState.MagnifierControl, &magnifier);
  EXPECT_TRUE(SameRect(magnifier, client));
}

TEST_F(ShellWindows, LeavingFullScreenAlsoEndsAnEarlierHitTransparentMode) {
  Key('H');
  Command(54);  // "Full Screen", n = 0
  EXPECT_TRUE(ShellState.FullScreen);
  // The lens went full screen above the status window it already had: that comes back on top.
  EXPECT_TRUE(StandsAbove(ShellState.StatusWindow, ShellState.MainWindow));
  Command(54);
  EXPECT_FALSE(ShellState.HitTransparent);
  EXPECT_FALSE(Visible(ShellState.StatusWindow));
}

TEST_F(ShellWindows, ClosingTheStatusWindowLeavesFullScreen) {
  const RECT before = Outer(ShellState.MainWindow);
  Key('F');
  Send(ShellState.StatusWindow, WM_CLOSE);
  EXPECT_FALSE(ShellState.FullScreen);
  EXPECT_FALSE(ShellState.HitTransparent);
  EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), before));
  EXPECT_FALSE(Visible(ShellState.StatusWindow));
}

TEST_F(ShellWindows, FullScreenKeyAfterACaptionMaximiseRestoresTheRectangleBeforeIt) {
  MoveWindow(ShellState.MainWindow, 150, 120, 480, 360, TRUE);
  const RECT before = Outer(ShellState.MainWindow);
  ShowWindow(ShellState.MainWindow, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(ShellState.MainWindow));
  Key('F');  // the leave branch: the window is maximised
  EXPECT_FALSE(IsZoomed(ShellState.MainWindow));
  EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), before));
  EXPECT_EQ(FrameStyle(), WS_OVERLAPPEDWINDOW);
}

TEST_F(ShellWindows, HitTransparentModeAndTheStatusWindow) {
  MoveWindow(ShellState.MainWindow, 101, 100, 501, 400, FALSE);
  Key('H');
  EXPECT_TRUE(ShellState.HitTransparent);
  EXPECT_EQ(MainEx(), WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST);
  EXPECT_EQ(FrameStyle(), WS_OVERLAPPEDWINDOW);
  ASSERT_TRUE(Visible(ShellState.StatusWindow));
  // (101 + 602) / 2 - 200 = 151, (100 + 500) / 2 - 60 = 240.
  EXPECT_TRUE(SameRect(Outer(ShellState.StatusWindow), {151, 240, 551, 360}));
  EXPECT_EQ(Title(ShellState.StatusWindow), "Hit Transparent, Press H to exit");

  // The status window takes the same commands as the lens.
  Key('G', ShellState.StatusWindow);
  EXPECT_EQ(Session().Settings.Mode, Greyscale);

  Key('H', ShellState.StatusWindow);
  EXPECT_FALSE(ShellState.HitTransparent);
  EXPECT_EQ(MainEx(), WS_EX_LAYERED | WS_EX_TOPMOST);
  EXPECT_FALSE(Visible(ShellState.StatusWindow));
  Command(53);  // "Hit Transparent", n = 0
  EXPECT_TRUE(ShellState.HitTransparent);
}

TEST_F(ShellWindows, StatusIsPaintedOnlyWhileHitTransparent) {
  SetWindowTextA(ShellState.StatusWindow, "untouched");
  PaintStatus();
  Send(ShellState.MainWindow, WM_PAINT);
  EXPECT_EQ(Title(ShellState.StatusWindow), "untouched");
  Key('H');
  PaintStatus();
  EXPECT_EQ(Title(ShellState.StatusWindow), "Hit Transparent, Press H to exit");
  Key('H');
  SetWindowTextA(ShellState.StatusWindow, "untouched");
  PaintStatus();
  EXPECT_EQ(Title(ShellState.StatusWindow), "untouched");
}

TEST_F(ShellWindows, SizeAndMoveMessagesByReceivingWindow) {
  struct Case {
    const char* Name;
    HWND Window;
    UINT Message;
    WPARAM Kind;
    bool Refits;   // the magnifier fills the lens again
    bool Undocks;  // SIZE_MAXIMIZED or the user moving the colour-space window
  };
  const ShellStateRecord& s = ShellState;
  const Case cases[] = {
      {"main WM_SIZE", s.MainWindow, WM_SIZE, SIZE_RESTORED, true, false},
      {"status WM_SIZE", s.StatusWindow, WM_SIZE, SIZE_RESTORED, false, false},
      {"colour space WM_SIZE", s.ColorSpaceWindow, WM_SIZE, SIZE_RESTORED, true, false},
      {"main WM_SIZING", s.MainWindow, WM_SIZING, WMSZ_RIGHT, true, false},
      {"status WM_SIZING", s.StatusWindow, WM_SIZING, WMSZ_RIGHT, false, false},
      {"colour space WM_SIZING", s.ColorSpaceWindow, WM_SIZING, WMSZ_RIGHT, true, false},
      {"main maximised", s.MainWindow, WM_SIZE, SIZE_MAXIMIZED, true, true},
      {"status maximised", s.StatusWindow, WM_SIZE, SIZE_MAXIMIZED, false, true},
      {"colour space maximised", s.ColorSpaceWindow, WM_SIZE, SIZE_MAXIMIZED, true, true},
      {"main WM_MOVING", s.MainWindow, WM_MOVING, 0, false, false},
      {"status WM_MOVING", s.StatusWindow, WM_MOVING, 0, false, false},
      {"colour space WM_MOVING", s.ColorSpaceWindow, WM_MOVING, 0, false, true},
  };
  for (const Case& c : cases) {
    // Docked beside the lens at 100, 60; then the lens moves without a size message (same
    // size) and the magnifier is made too small.
    MoveWindow(ShellState.MainWindow, 100, 60, 500, 400, FALSE);
    ShellState.ColorSpaceDocked = false;
    Key('K');
    ASSERT_EQ(Outer(ShellState.ColorSpaceWindow).left, 604) << c.Name;
    MoveWindow(ShellState.MainWindow, 130, 70, 500, 400, FALSE);
    SetWindowPos(ShellState.MagnifierControl, nullptr, 0, 0, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE);

    RECT proposed = Outer(c.Window);
    const RECT original = proposed;
    EXPECT_EQ(Send(c.Window, c.Message, c.Kind, reinterpret_cast<LPARAM>(&proposed)), 0) << c.Name;
    EXPECT_TRUE(SameRect(proposed, original)) << c.Name;  // the proposal is never changed

    RECT client, magnifier;
    GetClientRect(ShellState.MainWindow, &client);
    GetClientRect(ShellState.MagnifierControl, &magnifier);
    EXPECT_EQ(EqualRect(&magnifier, &client) != FALSE, c.Refits) << c.Name;
    EXPECT_EQ(ShellState.ColorSpaceDocked, !c.Undocks) << c.Name;
    // All but the status window's size messages re-aim the lens; a docked colour-space
    // window then follows it.
    const bool follows = c.Refits || (c.Message == WM_MOVING && c.Window != s.ColorSpaceWindow);
    if (follows) {
      EXPECT_TRUE(SameRect(ShellState.WindowRect, {130, 70, 630, 470})) << c.Name;
    }
    const RECT cs = Outer(ShellState.ColorSpaceWindow);
    EXPECT_EQ(cs.left, follows && !c.Undocks ? 634 : 604) << c.Name;
    EXPECT_EQ(cs.top, follows && !c.Undocks ? 70 : 60) << c.Name;
  }
}

TEST_F(ShellWindows, StatusWindowPaintsTheTitleAndTwoLinesOnSlateBlue) {
  Key('H');
  Key('I');
  UpdateWindow(ShellState.StatusWindow);  // WM_PAINT now
  // Read the client area back in one blit (GetPixel per pixel is slow under Wine).
  RECT client;
  GetClientRect(ShellState.StatusWindow, &client);
  const int w = client.right, h = client.bottom;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = GetDC(ShellState.StatusWindow);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  // Background RGB(80, 100, 120) below the text; white text over it with a black shadow.
  EXPECT_EQ(pixels[(h - 5) * w + (w - 5)] & 0xFFFFFF, 0x506478u);
  int white = 0, black = 0;
  for (int y = 8; y < 70 && y < h; ++y) {
    for (int x = 10; x < w; ++x) {
      const uint32_t c = pixels[y * w + x] & 0xFFFFFF;
      if (c == 0xFFFFFF) ++white;
      if (c == 0) ++black;
    }
  }
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(ShellState.StatusWindow, dc);
  EXPECT_GT(white, 100);
  EXPECT_GT(black, 100);
  EXPECT_EQ(Title(ShellState.StatusWindow), "Hit Transparent, Press H to exit");
}

}  // namespace
