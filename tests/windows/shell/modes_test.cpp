#include <windows.h>

#include "shell/lens.h"
#include "tests/windows/shell/shell_fixture.h"
#include "transform/transform_settings.h"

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
  EXPECT_EQ(TransformSettings.Mode, Greyscale);

  Key('H', ShellState.StatusWindow);
  EXPECT_FALSE(ShellState.HitTransparent);
  EXPECT_EQ(MainEx(), WS_EX_LAYERED | WS_EX_TOPMOST);
  EXPECT_FALSE(Visible(ShellState.StatusWindow));
  Command(53);  // "Hit Transparent", n = 0
  EXPECT_TRUE(ShellState.HitTransparent);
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
