#pragma once

// The lens tests' fixture: a helper process shows colour patches, a top-most layered lens
// window of ours with the "Magnifier" control inside goes over them, and what the screen
// shows in the lens is compared with the pixel kernel applied once to the patches.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/magnification.h"
#include "shell/magnifier_standin.h"
#include "tests/windows/lens/lens_patches.h"
#include "tests/windows/lens/patch_helper.h"
#include "transform/pixel_kernel.h"

constexpr char HostClass[] = "LensTestHost";

inline ColorEffectMatrix Identity() { return ColorEffectMatrix{}; }

inline ColorEffectMatrix Invert() {
  ColorEffectMatrix e;
  for (int i = 0; i < 3; ++i) {
    e.M[i][i] = -1.0f;
    e.M[4][i] = 1.0f;
  }
  return e;
}

inline ColorEffectMatrix Greyscale() {
  ColorEffectMatrix e;
  const float w[3] = {0.299f, 0.587f, 0.114f};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) e.M[i][j] = w[i];
  }
  return e;
}

// Channels moved, one halved and lifted: every active row and the offset row matter.
inline ColorEffectMatrix SwapWithOffset() {
  ColorEffectMatrix e;
  for (int i = 0; i < 3; ++i) e.M[i][i] = 0.0f;
  e.M[2][0] = 1.0f;  // red out = blue in
  e.M[0][1] = 1.0f;  // green out = red in
  e.M[1][2] = 0.5f;  // blue out = green in / 2 + 0.25
  e.M[4][2] = 0.25f;
  return e;
}

struct NamedEffect {
  const char* Name;
  ColorEffectMatrix Effect;
};

// Where the patch helper shows the grid: set before the fixture's suite starts it.
inline POINT PatchOrigin = {PatchLeft, PatchTop};

inline bool PatchAt(int x, int y, int variant, uint32_t* rgb) {
  const int cx = x - PatchOrigin.x;
  const int cy = y - PatchOrigin.y;
  if (cx < 0 || cy < 0 || cx >= PatchColumns * PatchSize || cy >= PatchRows * PatchSize) {
    return false;
  }
  *rgb = PatchColor(cx / PatchSize, cy / PatchSize, variant);
  return true;
}

// A 32-bpp top-down DIB section in a memory DC.
struct Dib {
  HDC Dc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  uint8_t* Bits = nullptr;
  int Width = 0;
  int Height = 0;
  Dib(int width, int height) : Width(width), Height(height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    Bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    Bits = static_cast<uint8_t*>(bits);
    Dc = CreateCompatibleDC(nullptr);
    Old = SelectObject(Dc, Bitmap);
  }
  ~Dib() {
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bitmap);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = Bits + (static_cast<size_t>(y) * Width + x) * 4;
    return (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
  }
  void SetRgb(int x, int y, uint32_t rgb) {
    uint8_t* p = Bits + (static_cast<size_t>(y) * Width + x) * 4;
    p[0] = rgb & 0xFF;
    p[1] = (rgb >> 8) & 0xFF;
    p[2] = (rgb >> 16) & 0xFF;
    p[3] = 0;
  }
};

// What the user sees: the screen itself, read in-process.
inline std::vector<uint32_t> ReadScreen(const RECT& r) {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  Dib dib(w, h);
  HDC screen = GetDC(nullptr);
  BitBlt(dib.Dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  GdiFlush();
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = dib.Rgb(x, y);
  }
  return pixels;
}

// Runs the program's loop for a while: every message, then the stand-in's step.
inline void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      LensAfterMessage();
    }
    LensAfterMessage();
    Sleep(2);
  } while (static_cast<int32_t>(GetTickCount() - end) < 0);
}

struct TestLens {
  HWND Host = nullptr;
  HWND Control = nullptr;
  RECT Client = {0, 0, 0, 0};  // on the screen
};

// Places the lens and aims it at the screen under it, as UpdateLens does.
inline void AimLens(TestLens& lens, const RECT& client, const RECT& source) {
  lens.Client = client;
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  SetWindowPos(lens.Host, nullptr, client.left, client.top, w, h, SWP_NOACTIVATE | SWP_NOZORDER);
  SetWindowPos(lens.Control, nullptr, 0, 0, w, h, SWP_NOACTIVATE | SWP_NOZORDER);
  LensSetWindowSource(lens.Control, source);
  InvalidateRect(lens.Control, nullptr, TRUE);
  LensAfterMessage();
}

inline void AimLens(TestLens& lens, const RECT& client) { AimLens(lens, client, client); }

inline RECT Rect(int left, int top, int width, int height) {
  return RECT{left, top, left + width, top + height};
}

// The expected lens image: the patches (variant) under the source, optionally the cursor,
// then the kernel once. Pixels with no known content are marked unknown.
struct Expected {
  std::vector<uint32_t> Rgb;
  std::vector<bool> Known;
};

inline Expected ExpectedImage(const RECT& client, const RECT& source, int variant,
                              const ColorEffectMatrix& effect, HCURSOR cursor = nullptr,
                              POINT cursorPos = {0, 0}, POINT hotspot = {0, 0},
                              bool linearLight = false) {
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  const int screenX = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int screenY = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int screenW = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int screenH = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  Dib dib(w, h);
  Expected e;
  e.Known.assign(static_cast<size_t>(w) * h, false);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int sx = source.left + x;
      const int sy = source.top + y;
      uint32_t rgb = 0;
      bool known = true;
      if (sx < screenX || sy < screenY || sx >= screenX + screenW || sy >= screenY + screenH) {
        rgb = 0;  // off the screen: black
      } else {
        known = PatchAt(sx, sy, variant, &rgb);
      }
      dib.SetRgb(x, y, rgb);
      e.Known[static_cast<size_t>(y) * w + x] = known;
    }
  }
  if (cursor != nullptr) {
    DrawIconEx(dib.Dc, cursorPos.x - hotspot.x - source.left, cursorPos.y - hotspot.y - source.top,
               cursor, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
    GdiFlush();
  }
  // The kernels chromavue-sim runs, with and without --linear.
  if (linearLight) {
    ApplyColorEffectLinear(effect.M, dib.Bits, static_cast<size_t>(w) * 4, dib.Bits,
                           static_cast<size_t>(w) * 4, w, h);
  } else {
    ApplyColorEffect(effect.M, dib.Bits, static_cast<size_t>(w) * 4, dib.Bits,
                     static_cast<size_t>(w) * 4, w, h);
  }
  e.Rgb.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) e.Rgb[static_cast<size_t>(y) * w + x] = dib.Rgb(x, y);
  }
  return e;
}

// Mismatching known pixels, with the first one described.
inline int Mismatches(const RECT& client, const Expected& e, const std::vector<uint32_t>& got,
                      std::string* first) {
  const int w = client.right - client.left;
  int count = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (!e.Known[i] || got[i] == e.Rgb[i]) continue;
    if (count++ == 0 && first != nullptr) {
      char text[160];
      std::snprintf(text, sizeof text, "first at screen (%d, %d): got %06X, expected %06X",
                    static_cast<int>(client.left) + static_cast<int>(i) % w,
                    static_cast<int>(client.top) + static_cast<int>(i) / w,
                    static_cast<unsigned>(got[i]), static_cast<unsigned>(e.Rgb[i]));
      *first = text;
    }
  }
  return count;
}

// Pumps until the lens shows the expected image (the screen updates asynchronously).
// `invalidate`: the control is invalidated at each step, as the refresh clock does for a
// renderer that does not refresh itself.
inline ::testing::AssertionResult LensShows(const TestLens& lens, const Expected& e,
                                            DWORD timeoutMs = 2000, bool invalidate = false) {
  const DWORD end = GetTickCount() + timeoutMs;
  std::string first;
  int bad = 0;
  for (;;) {
    if (invalidate) InvalidateRect(lens.Control, nullptr, FALSE);
    Pump(30);
    bad = Mismatches(lens.Client, e, ReadScreen(lens.Client), &first);
    if (bad == 0) return ::testing::AssertionSuccess();
    if (static_cast<int32_t>(GetTickCount() - end) >= 0) break;
  }
  return ::testing::AssertionFailure() << bad << " lens pixels differ; " << first;
}

inline void MoveCursorAway() {
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
}

// The patch helper process, shared by every fixture that shows the patches.
inline PROCESS_INFORMATION PatchProcess = {};
inline HWND PatchWindow = nullptr;

// Starts the helper with the patches at PatchOrigin and waits (bounded) until they show.
inline void StartPatches() {
  PatchWindow = StartPatchHelper(PatchOrigin.x, PatchOrigin.y, false, &PatchProcess);
}

inline void StopPatches() {
  StopPatchHelper(PatchWindow, &PatchProcess);
  PatchWindow = nullptr;
}

inline void SetPatchVariant(int variant) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(PatchWindow, PatchSetVariant, static_cast<WPARAM>(variant), 0,
                      SMTO_ABORTIFHUNG, 5000, &result);
}

class LensTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = HostClass;
    RegisterClassA(&wc);
    StartPatches();
  }

  static void TearDownTestSuite() {
    StopPatches();
    UnregisterClassA(HostClass, GetModuleHandleA(nullptr));
  }

  void SetUp() override {
    ASSERT_NE(PatchWindow, nullptr) << "the patch helper did not start";
    SetPatchVariant(0);
    LensStandInTiming = {};
    ASSERT_TRUE(LensInitialize());
    MoveCursorAway();
  }

  void TearDown() override {
    for (TestLens& lens : Lenses) DestroyWindow(lens.Host);
    Lenses.clear();
    // Let the patches repaint where the lens was before the next test reads the screen.
    Pump(150);
    LensUninitialize();
  }

  // A lens as the program builds it: hidden layered top-most popup with the control as
  // its child, screen cache filled, then shown without activation.
  TestLens& CreateLens(const RECT& client, const ColorEffectMatrix& effect,
                       DWORD controlStyle = WS_CHILD | WS_VISIBLE | LENS_MS_SHOWMAGNIFIEDCURSOR) {
    TestLens lens;
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    lens.Host =
        CreateWindowExA(WS_EX_LAYERED | WS_EX_TOPMOST, HostClass, "lens", WS_POPUP, client.left,
                        client.top, w, h, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetLayeredWindowAttributes(lens.Host, 0, 255, LWA_ALPHA);
    lens.Control = CreateWindowExA(0, LENS_MAGNIFIER_CLASS, "MagnifierWindow", controlStyle, 0, 0,
                                   w, h, lens.Host, nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(lens.Control, nullptr);
    LensSetWindowTransformIdentity(lens.Control);
    LensSetColorEffect(lens.Control, effect);
    LensPrepareFirstShow();
    ShowWindow(lens.Host, SW_SHOWNOACTIVATE);
    AimLens(lens, client);
    Lenses.push_back(lens);
    return Lenses.back();
  }

  std::vector<TestLens> Lenses;
};
