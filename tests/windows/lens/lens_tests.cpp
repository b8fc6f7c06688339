// The stand-in lens under Wine: a helper process shows colour patches, a top-most layered
// lens window of ours with the "Magnifier" control inside goes over them, and what the
// screen shows in the lens is compared with the pixel kernel applied once to the patches.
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
#include "transform/pixel_kernel.h"

namespace {

constexpr char HostClass[] = "LensTestHost";

ColorEffectMatrix Identity() { return ColorEffectMatrix{}; }

ColorEffectMatrix Invert() {
  ColorEffectMatrix e;
  for (int i = 0; i < 3; ++i) {
    e.M[i][i] = -1.0f;
    e.M[4][i] = 1.0f;
  }
  return e;
}

ColorEffectMatrix Greyscale() {
  ColorEffectMatrix e;
  const float w[3] = {0.299f, 0.587f, 0.114f};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) e.M[i][j] = w[i];
  }
  return e;
}

// Channels moved, one halved and lifted: every active row and the offset row matter.
ColorEffectMatrix SwapWithOffset() {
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

bool PatchAt(int x, int y, int variant, uint32_t* rgb) {
  const int cx = x - PatchLeft;
  const int cy = y - PatchTop;
  if (cx < 0 || cy < 0 || cx >= PatchColumns * PatchSize || cy >= PatchRows * PatchSize) {
    return false;
  }
  *rgb = PatchColour(cx / PatchSize, cy / PatchSize, variant);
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
std::vector<uint32_t> ReadScreen(const RECT& r) {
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
void Pump(DWORD ms) {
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
void AimLens(TestLens& lens, const RECT& client, const RECT& source) {
  lens.Client = client;
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  SetWindowPos(lens.Host, nullptr, client.left, client.top, w, h, SWP_NOACTIVATE | SWP_NOZORDER);
  SetWindowPos(lens.Control, nullptr, 0, 0, w, h, SWP_NOACTIVATE | SWP_NOZORDER);
  LensSetWindowSource(lens.Control, source);
  InvalidateRect(lens.Control, nullptr, TRUE);
  LensAfterMessage();
}

void AimLens(TestLens& lens, const RECT& client) { AimLens(lens, client, client); }

RECT Rect(int left, int top, int width, int height) {
  return RECT{left, top, left + width, top + height};
}

// The expected lens image: the patches (variant) under the source, optionally the cursor,
// then the kernel once. Pixels with no known content are marked unknown.
struct Expected {
  std::vector<uint32_t> Rgb;
  std::vector<bool> Known;
};

Expected ExpectedImage(const RECT& client, const RECT& source, int variant,
                       const ColorEffectMatrix& effect, HCURSOR cursor = nullptr,
                       POINT cursorPos = {0, 0}, POINT hotspot = {0, 0}) {
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  const int screenH = GetSystemMetrics(SM_CYSCREEN);
  Dib dib(w, h);
  Expected e;
  e.Known.assign(static_cast<size_t>(w) * h, false);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int sx = source.left + x;
      const int sy = source.top + y;
      uint32_t rgb = 0;
      bool known = true;
      if (sx < 0 || sy < 0 || sx >= screenW || sy >= screenH) {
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
  ApplyColorEffect(effect.M, dib.Bits, static_cast<size_t>(w) * 4, dib.Bits,
                   static_cast<size_t>(w) * 4, w, h);
  e.Rgb.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) e.Rgb[static_cast<size_t>(y) * w + x] = dib.Rgb(x, y);
  }
  return e;
}

// Mismatching known pixels, with the first one described.
int Mismatches(const RECT& client, const Expected& e, const std::vector<uint32_t>& got,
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
::testing::AssertionResult LensShows(const TestLens& lens, const Expected& e,
                                     DWORD timeoutMs = 2000) {
  const DWORD end = GetTickCount() + timeoutMs;
  std::string first;
  int bad = 0;
  for (;;) {
    Pump(30);
    bad = Mismatches(lens.Client, e, ReadScreen(lens.Client), &first);
    if (bad == 0) return ::testing::AssertionSuccess();
    if (static_cast<int32_t>(GetTickCount() - end) >= 0) break;
  }
  return ::testing::AssertionFailure() << bad << " lens pixels differ; " << first;
}

void MoveCursorAway() {
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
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
    if (PatchWindow != nullptr) PostMessageA(PatchWindow, WM_CLOSE, 0, 0);
    if (PatchProcess.hProcess != nullptr) {
      if (WaitForSingleObject(PatchProcess.hProcess, 5000) != WAIT_OBJECT_0) {
        TerminateProcess(PatchProcess.hProcess, 1);
      }
      CloseHandle(PatchProcess.hProcess);
      CloseHandle(PatchProcess.hThread);
    }
    PatchProcess = {};
    PatchWindow = nullptr;
    UnregisterClassA(HostClass, GetModuleHandleA(nullptr));
  }

  static void StartPatches() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path, n);
    exe = exe.substr(0, exe.find_last_of("\\/") + 1) + "lens_patch_window.exe";
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, PatchReadyEvent);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string command = "\"" + exe + "\"";
    if (CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                       &PatchProcess)) {
      WaitForSingleObject(ready, 15000);
      PatchWindow = FindWindowA(PatchClass, nullptr);
    }
    CloseHandle(ready);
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

  static void SetPatchVariant(int variant) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(PatchWindow, PatchSetVariant, static_cast<WPARAM>(variant), 0,
                        SMTO_ABORTIFHUNG, 5000, &result);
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
    LensPrepareFirstShow(lens.Host);
    ShowWindow(lens.Host, SW_SHOWNOACTIVATE);
    AimLens(lens, client);
    Lenses.push_back(lens);
    return Lenses.back();
  }

  static PROCESS_INFORMATION PatchProcess;
  static HWND PatchWindow;
  std::vector<TestLens> Lenses;
};

PROCESS_INFORMATION LensTest::PatchProcess = {};
HWND LensTest::PatchWindow = nullptr;

const NamedEffect Effects[] = {{"identity", Identity()},
                               {"invert", Invert()},
                               {"greyscale", Greyscale()},
                               {"swap with offset", SwapWithOffset()}};

TEST_F(LensTest, StartsAsStandInWithoutMagnificationDll) {
  EXPECT_TRUE(LensUsesStandIn());
  HWND control = CreateWindowExA(0, LENS_MAGNIFIER_CLASS, "MagnifierWindow",
                                 WS_POPUP | LENS_MS_SHOWMAGNIFIEDCURSOR, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
  EXPECT_NE(control, nullptr) << "the class must be found whatever instance the caller passes";
  DestroyWindow(control);
  // After uninitialising the class is gone; initialising again brings it back.
  LensUninitialize();
  EXPECT_FALSE(LensUsesStandIn());
  EXPECT_EQ(CreateWindowExA(0, LENS_MAGNIFIER_CLASS, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr),
            nullptr);
  ASSERT_TRUE(LensInitialize());
  control = CreateWindowExA(0, LENS_MAGNIFIER_CLASS, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(control, nullptr);
  DestroyWindow(control);
  // Calls on windows that are not lenses, or none, are ignored.
  LensSetWindowSource(nullptr, Rect(0, 0, 10, 10));
  LensSetColorEffect(GetDesktopWindow(), Invert());
  LensSetWindowTransformIdentity(nullptr);
  LensAfterMessage();
}

TEST_F(LensTest, ShowsScreenUnderItThroughEffectOnce) {
  const RECT client = Rect(130, 110, 200, 150);  // across six patches and their edges
  TestLens& lens = CreateLens(client, Identity());
  for (const NamedEffect& effect : Effects) {
    SCOPED_TRACE(effect.Name);
    LensSetColorEffect(lens.Control, effect.Effect);
    EXPECT_TRUE(LensShows(lens, ExpectedImage(client, client, 0, effect.Effect)));
  }
}

TEST_F(LensTest, FollowsMovesAcrossPatches) {
  const ColorEffectMatrix effect = Invert();
  TestLens& lens = CreateLens(Rect(120, 120, 160, 120), effect);
  struct Step {
    const char* Name;
    RECT Client;
  };
  const Step steps[] = {
      {"start", Rect(120, 120, 160, 120)},
      {"small step right", Rect(170, 130, 160, 120)},
      {"small step down", Rect(170, 190, 160, 120)},
      {"jump", Rect(400, 280, 160, 120)},
      {"back where it started", Rect(120, 120, 160, 120)},
      {"resized", Rect(110, 105, 300, 200)},
      {"over the lower right corner", Rect(430, 300, 120, 100)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    AimLens(lens, step.Client);
    EXPECT_TRUE(LensShows(lens, ExpectedImage(step.Client, step.Client, 0, effect)));
    Pump(150);  // long enough for the area just left to be read back
  }
}

TEST_F(LensTest, ShowsSourceRectangleWhereverItIs) {
  const ColorEffectMatrix effect = SwapWithOffset();
  TestLens& lens = CreateLens(Rect(700, 600, 160, 120), effect);
  struct Case {
    const char* Name;
    RECT Source;
  };
  // The source may be larger than the control (the outer corner of a framed window): the
  // control shows its top-left part at scale 1.
  const Case cases[] = {
      {"patches elsewhere", Rect(150, 150, 160, 120)},
      {"larger than the control", Rect(260, 210, 200, 150)},
      {"partly off the screen", Rect(-60, -40, 160, 120)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    AimLens(lens, lens.Client, c.Source);
    EXPECT_TRUE(LensShows(lens, ExpectedImage(lens.Client, c.Source, 0, effect)));
  }
}

TEST_F(LensTest, ShowsChangesOnceUncovered) {
  const ColorEffectMatrix effect = Greyscale();
  const RECT first = Rect(120, 120, 160, 120);
  const RECT second = Rect(380, 240, 160, 120);
  TestLens& lens = CreateLens(first, effect);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(first, first, 0, effect)));
  SetPatchVariant(1);
  // Away from a still lens the screen is read a few rows at a time: wait for one sweep.
  const int sweeps = GetSystemMetrics(SM_CYSCREEN) / LensStandInTiming.SweepRows + 1;
  Pump(static_cast<DWORD>(sweeps * LensStandInTiming.IdleGrabSeconds * 1000) + 200);
  AimLens(lens, second);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(second, second, 1, effect)));
  // What changed under the lens is read once the lens has left it.
  Pump(300);
  AimLens(lens, first);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(first, first, 1, effect)));
}

TEST_F(LensTest, NeverShowsOwnWindows) {
  const ColorEffectMatrix effect = Invert();
  const RECT lensArea = Rect(120, 120, 160, 120);
  const RECT coverArea = Rect(330, 200, 200, 160);
  TestLens& lens = CreateLens(lensArea, effect);
  // Another window of ours (a status window, a menu) over the patches, for a while.
  HWND cover =
      CreateWindowExA(0, "STATIC", "", WS_POPUP | SS_BLACKRECT, coverArea.left, coverArea.top,
                      coverArea.right - coverArea.left, coverArea.bottom - coverArea.top, nullptr,
                      nullptr, GetModuleHandleA(nullptr), nullptr);
  ShowWindow(cover, SW_SHOWNOACTIVATE);
  Pump(300);
  ShowWindow(cover, SW_HIDE);
  DestroyWindow(cover);
  // At once, before anything could be read back there, and again later.
  const RECT over = Rect(350, 220, 160, 120);
  AimLens(lens, over);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(over, over, 0, effect), 300));
  Pump(300);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(over, over, 0, effect)));
}

TEST_F(LensTest, NeverReadsBackItsOwnImage) {
  // Only the delayed whole-screen grab after the jump reads the area the lens left.
  LensStandInTiming.SweepRows = 0;
  const ColorEffectMatrix effect = Invert();
  const RECT first = Rect(120, 120, 160, 120);
  TestLens& lens = CreateLens(first, effect);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(first, first, 0, effect)));
  // The program below is busy while the lens leaves: for a moment the screen still holds
  // the lens's coloured pixels where the lens was.
  PostMessageA(PatchWindow, PatchStall, 60, 0);
  Sleep(10);
  AimLens(lens, Rect(700, 600, 160, 120));
  Pump(400);
  AimLens(lens, first);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(first, first, 0, effect)));
}

TEST_F(LensTest, NewLensNeverShowsTheOneJustClosed) {
  const RECT first = Rect(120, 120, 160, 120);
  TestLens& closing = CreateLens(first, Invert());
  EXPECT_TRUE(LensShows(closing, ExpectedImage(first, first, 0, Invert())));
  PostMessageA(PatchWindow, PatchStall, 60, 0);
  Sleep(10);
  DestroyWindow(closing.Host);
  Lenses.clear();
  // Opened at once, overlapping where the closed lens still shows on the screen.
  const RECT second = Rect(160, 150, 160, 120);
  TestLens& opened = CreateLens(second, Identity());
  EXPECT_TRUE(LensShows(opened, ExpectedImage(second, second, 0, Identity())));
}

TEST_F(LensTest, DrawsCursorThroughEffect) {
  struct Case {
    const char* Name;
    DWORD Style;
    bool Foreground;  // our lens holds the foreground, so GetCursorInfo names our cursor
    bool CursorShown;
  };
  const Case cases[] = {
      {"MS_SHOWMAGNIFIEDCURSOR, lens in the background",
       WS_CHILD | WS_VISIBLE | LENS_MS_SHOWMAGNIFIEDCURSOR, false, true},
      {"MS_SHOWMAGNIFIEDCURSOR, lens in the foreground",
       WS_CHILD | WS_VISIBLE | LENS_MS_SHOWMAGNIFIEDCURSOR, true, true},
      {"without the style", WS_CHILD | WS_VISIBLE, true, false},
  };
  const ColorEffectMatrix effect = Invert();
  const RECT client = Rect(140, 130, 160, 120);
  // Over the lens the cursor is the arrow of our window classes.
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ICONINFO icon = {};
  ASSERT_TRUE(GetIconInfo(arrow, &icon));
  if (icon.hbmMask != nullptr) DeleteObject(icon.hbmMask);
  if (icon.hbmColor != nullptr) DeleteObject(icon.hbmColor);
  const POINT hotspot = {static_cast<LONG>(icon.xHotspot), static_cast<LONG>(icon.yHotspot)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TestLens& lens = CreateLens(client, effect, c.Style);
    if (c.Foreground) SetForegroundWindow(lens.Host);
    const POINT at = {client.left + 70, client.top + 50};
    SetCursorPos(at.x, at.y);
    const Expected plain = ExpectedImage(client, client, 0, effect);
    const Expected withCursor = ExpectedImage(client, client, 0, effect, arrow, at, hotspot);
    ASSERT_GT(Mismatches(client, plain, withCursor.Rgb, nullptr), 30)
        << "the cursor image must change the lens visibly";
    EXPECT_TRUE(LensShows(lens, c.CursorShown ? withCursor : plain));
    MoveCursorAway();
    // The cursor leaves the image when it leaves the lens.
    EXPECT_TRUE(LensShows(lens, plain));
    DestroyWindow(lens.Host);
    Lenses.clear();
  }
}

TEST_F(LensTest, RefreshesAtMostOncePerFrame) {
  TestLens& lens = CreateLens(Rect(120, 120, 160, 120), Identity());
  Pump(50);
  LensStandInStats = {};
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 250) LensAfterMessage();
  const DWORD elapsed = GetTickCount() - start;
  const int64_t allowed =
      static_cast<int64_t>(elapsed / (1000.0 * LensStandInTiming.FrameSeconds)) + 2;
  EXPECT_GE(LensStandInStats.Refreshes, 1);
  EXPECT_LE(LensStandInStats.Refreshes, allowed);
  EXPECT_EQ(LensStandInStats.FullGrabs, 0) << "a lens standing still never grabs everything";

  // Right after a refresh, the next call reads nothing.
  const int64_t refreshes = LensStandInStats.Refreshes;
  while (LensStandInStats.Refreshes == refreshes) LensAfterMessage();
  const int64_t grabbed = LensStandInStats.PixelsGrabbed;
  LensAfterMessage();
  EXPECT_EQ(LensStandInStats.PixelsGrabbed, grabbed);

  // A step within the band needs no whole-screen grab; a jump or a resize does, once.
  struct Move {
    const char* Name;
    RECT Client;
    int64_t FullGrabs;
  };
  const Move moves[] = {
      {"small step", Rect(150, 140, 160, 120), 0},
      {"jump", Rect(600, 500, 160, 120), 1},
      {"resize", Rect(600, 500, 300, 200), 1},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.Name);
    LensStandInStats = {};
    AimLens(lens, m.Client);
    Pump(static_cast<DWORD>(1000 * LensStandInTiming.ExposeSeconds) + 200);
    EXPECT_EQ(LensStandInStats.FullGrabs, m.FullGrabs);
  }
}

}  // namespace
