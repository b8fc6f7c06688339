#pragma once

// What the monitor suites share: the monitors of their sessions, the clipboard's bitmap
// and the shell's lens as a TestLens.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/clipboard.h"
#include "shell/lens.h"
#include "shell/shell_state.h"
#include "tests/windows/lens/lens_fixture.h"
#include "tests/windows/shell/shell_fixture.h"
#include "transform/color_effect.h"

// The two-monitor session (tools/wine-session --monitors 2).
constexpr RECT PrimaryMonitor = {0, 0, 1280, 1024};
constexpr RECT SecondMonitor = {1280, 0, 2304, 768};

// The monitor rectangle the system reports for a point.
inline RECT MonitorAt(POINT p) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  GetMonitorInfoA(MonitorFromPoint(p, MONITOR_DEFAULTTONULL), &info);
  return info.rcMonitor;
}

inline bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The main window's client area on the screen.
inline RECT MainClientOnScreen() {
  RECT client = {0, 0, 0, 0};
  GetClientRect(ShellState.MainWindow, &client);
  MapWindowPoints(ShellState.MainWindow, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

inline TestLens ShellLens() {
  TestLens lens;
  lens.Host = ShellState.MainWindow;
  lens.Control = ShellState.MagnifierControl;
  lens.Client = MainClientOnScreen();
  return lens;
}

inline void StartPatchesAt(POINT origin) {
  PatchOrigin = origin;
  StartPatches();
}

// The clipboard's CF_DIB as 0xRRGGBB pixels, top row first; empty without one.
struct ClipboardImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Rgb;
};

inline ClipboardImage ReadClipboardImage() {
  ClipboardImage image;
  if (!OpenClipboard(nullptr)) return image;
  HANDLE data = GetClipboardData(CF_DIB);
  const auto* header =
      data != nullptr ? static_cast<const BITMAPINFOHEADER*>(GlobalLock(data)) : nullptr;
  if (header != nullptr) {
    const int bytesPerPixel = header->biBitCount / 8;
    if (header->biCompression == BI_RGB && (bytesPerPixel == 3 || bytesPerPixel == 4)) {
      image.Width = header->biWidth;
      image.Height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
      const size_t stride =
          ((static_cast<size_t>(header->biBitCount) * image.Width + 31) & ~31u) / 8;
      const auto* bits = reinterpret_cast<const uint8_t*>(header) + header->biSize;
      image.Rgb.resize(static_cast<size_t>(image.Width) * image.Height);
      for (int y = 0; y < image.Height; ++y) {
        const int row = header->biHeight < 0 ? y : image.Height - 1 - y;
        const uint8_t* p = bits + row * stride;
        for (int x = 0; x < image.Width; ++x, p += bytesPerPixel) {
          image.Rgb[static_cast<size_t>(y) * image.Width + x] =
              (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
        }
      }
    }
    GlobalUnlock(data);
  }
  CloseClipboard();
  return image;
}

inline void ClearClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

// The copy holds exactly what the screen shows in the lens, at the client area's size.
inline ::testing::AssertionResult CopyEqualsLens(const RECT& client) {
  const ClipboardImage copy = ReadClipboardImage();
  const int w = client.right - client.left, h = client.bottom - client.top;
  if (copy.Width != w || copy.Height != h) {
    return ::testing::AssertionFailure() << "copy is " << copy.Width << " x " << copy.Height
                                         << ", the client area " << w << " x " << h;
  }
  const std::vector<uint32_t> screen = ReadScreen(client);
  for (size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] != copy.Rgb[i]) {
      return ::testing::AssertionFailure()
             << "copy differs from the lens at (" << i % w << ", " << i / w << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// The program's windows, as at start, over the patches a suite shows with StartPatchesAt.
class ShellOverPatches : public ShellWindows {
 protected:
  static void TearDownTestSuite() { StopPatches(); }
  void SetUp() override {
    ASSERT_NE(PatchWindow, nullptr) << "the patch helper did not start";
    ShellWindows::SetUp();
    MoveCursorAway();
  }
  // The lens shows the patches through the current transform, and the copy command puts
  // exactly that on the clipboard.
  static void ExpectCopyOfTheLens() {
    const TestLens lens = ShellLens();
    EXPECT_TRUE(
        LensShows(lens, ExpectedImage(lens.Client, LensSourceRectangle(), 0, ShownEffect()), 4000));
    ClearClipboard();
    CopyLensToClipboard();
    KillTimer(ShellState.MainWindow, ClipboardTimerId);
    EXPECT_EQ(Title(ShellState.MainWindow), "Image Copied To Clipboard");
    EXPECT_TRUE(CopyEqualsLens(lens.Client));
    ClearClipboard();
  }
};
