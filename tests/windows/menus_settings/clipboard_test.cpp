// The clipboard copy of the lens area: the DIB block, the screen pixels it holds, the
// title it leaves and the timer that puts the transform's title back.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/clipboard.h"
#include "shell/magnification.h"
#include "shell/shell_state.h"
#include "transform/color_effect.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"
#include "shell/show_transform.h"
#include "transform/lens_transform.h"
#include "transform/update_transform.h"
#include "tests/windows/transform_session.h"

namespace {

constexpr int ClientWidth = 203;  // not a multiple of 4: rows carry padding
constexpr int ClientHeight = 101;
constexpr int BandHeight = 10;
const COLORREF Band = RGB(0, 255, 0);
const COLORREF Left = RGB(255, 0, 0);
const COLORREF Right = RGB(0, 128, 255);
const char* const OffTitle = "Transform off, press Tab to turn transform back on";

// The lens area shows a green band on top and two colours below it.
COLORREF PatternAt(int x, int y) {
  if (y < BandHeight) return Band;
  return x < ClientWidth / 2 ? Left : Right;
}

// Copies started from inside another copy's message pumps, as a second Ctrl+C would be:
// how many, and how deep they ran inside each other.
int NestedCopies = 0;
int CopyDepth = 0;
int DeepestCopy = 0;
// Set to ask for one more copy when the copied title is shown, that is after the grab.
bool CopyAgainAfterGrab = false;
constexpr UINT NestedCopyMessage = WM_APP + 1;

LRESULT CALLBACK PatternProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == NestedCopyMessage) {
    ++NestedCopies;
    ++CopyDepth;
    if (CopyDepth > DeepestCopy) DeepestCopy = CopyDepth;
    CopyLensToClipboard();
    --CopyDepth;
    return 0;
  }
  if (message == WM_SETTEXT && CopyAgainAfterGrab &&
      std::strcmp(reinterpret_cast<const char*>(lParam), "Image Copied To Clipboard") == 0) {
    CopyAgainAfterGrab = false;
    PostMessageA(window, NestedCopyMessage, 0, 0);
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const struct {
      RECT Area;
      COLORREF Color;
    } parts[] = {{{0, 0, ClientWidth, BandHeight}, Band},
                 {{0, BandHeight, ClientWidth / 2, ClientHeight}, Left},
                 {{ClientWidth / 2, BandHeight, ClientWidth, ClientHeight}, Right}};
    for (const auto& part : parts) {
      HBRUSH brush = CreateSolidBrush(part.Color);
      FillRect(dc, &part.Area, brush);
      DeleteObject(brush);
    }
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The cursor's display count, left as it was.
int CursorCount() {
  const int count = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  return count;
}

std::string Title() {
  char text[256] = {};
  GetWindowTextA(ShellState.MainWindow, text, sizeof text);
  return text;
}

void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    PumpMessages();
    Sleep(5);
  }
}

// Pumps until the title is no longer `title`; returns the milliseconds waited, or the
// bound when it never changed.
DWORD PumpWhileTitleIs(const std::string& title, DWORD boundMs) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < boundMs) {
    PumpMessages();
    if (Title() != title) break;
    Sleep(5);
  }
  return GetTickCount() - start;
}

std::vector<unsigned char> ClipboardBlock(UINT format) {
  std::vector<unsigned char> bytes;
  if (!OpenClipboard(nullptr)) return bytes;
  HANDLE data = GetClipboardData(format);
  if (data != nullptr) {
    const SIZE_T size = GlobalSize(data);
    const void* p = GlobalLock(data);
    if (p != nullptr)
      bytes.assign(static_cast<const unsigned char*>(p),
                   static_cast<const unsigned char*>(p) + size);
    GlobalUnlock(data);
  }
  CloseClipboard();
  return bytes;
}

void ClearClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

// Waits for the event while handling messages, as a UI thread would: the other process's
// clipboard calls may send messages to this one.
bool WaitPumping(HANDLE event, DWORD boundMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD waited = GetTickCount() - start;
    if (waited >= boundMs) return false;
    const DWORD result = MsgWaitForMultipleObjects(1, &event, FALSE, boundMs - waited, QS_ALLINPUT);
    if (result == WAIT_OBJECT_0) return true;
    if (result != WAIT_OBJECT_0 + 1) return false;
    PumpMessages();
  }
}

std::string ExeDirectory() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir = path;
  return dir.substr(0, dir.find_last_of("\\/") + 1);
}

class ClipboardTest : public testing::Test {
 protected:
  void SetUp() override {
    StoreTransformSettings({});
    EditTransformSettings([&](TransformSettingsRecord& s) { s.Mode = Protan; });
    SetCustomTransforms({});
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = PatternProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ClipboardTestLens";
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    RegisterClassA(&windowClass);
    RECT outer = {0, 0, ClientWidth, ClientHeight};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_TOPMOST);
    ShellState.MainWindow =
        CreateWindowExA(WS_EX_TOPMOST, "ClipboardTestLens", "lens", WS_OVERLAPPEDWINDOW, 120, 90,
                        outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                        GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(ShellState.MainWindow, nullptr);
    ShowWindow(ShellState.MainWindow, SW_SHOWNOACTIVATE);
    UpdateWindow(ShellState.MainWindow);
    RECT client;
    GetClientRect(ShellState.MainWindow, &client);
    ASSERT_EQ(client.right, ClientWidth);
    ASSERT_EQ(client.bottom, ClientHeight);
    ASSERT_TRUE(WaitUntilScreenShowsPattern());
    ShowCurrentTransform();
    TransformTitle = Title();
    ASSERT_EQ(TransformTitle, " Simulation - Protanope 100% severity");
    ClearClipboard();
  }
  void TearDown() override {
    KillTimer(ShellState.MainWindow, ClipboardTimerId);
    DestroyWindow(ShellState.MainWindow);
    ShellState.MainWindow = nullptr;
    UnregisterClassA("ClipboardTestLens", GetModuleHandleA(nullptr));
    PumpMessages();
    ClearClipboard();
  }
  // The window's pixels reach the screen a little after its paint.
  static bool WaitUntilScreenShowsPattern() {
    for (int i = 0; i < 400; ++i) {
      PumpMessages();
      POINT origin = {0, 0};
      ClientToScreen(ShellState.MainWindow, &origin);
      HDC screen = GetDC(nullptr);
      const bool shown = GetPixel(screen, origin.x + 5, origin.y + 50) == Left &&
                         GetPixel(screen, origin.x + ClientWidth - 5, origin.y + 50) == Right &&
                         GetPixel(screen, origin.x + 5, origin.y + 2) == Band;
      ReleaseDC(nullptr, screen);
      if (shown) return true;
      Sleep(5);
    }
    return false;
  }
  std::string TransformTitle;
};

// The screen under the client area, read independently as 32-bit top-down pixels.
std::vector<uint32_t> ScreenPixels() {
  POINT origin = {0, 0};
  ClientToScreen(ShellState.MainWindow, &origin);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = ClientWidth;
  info.bmiHeader.biHeight = -ClientHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, section);
  BitBlt(memory, 0, 0, ClientWidth, ClientHeight, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                               static_cast<const uint32_t*>(bits) + ClientWidth * ClientHeight);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(section);
  ReleaseDC(nullptr, screen);
  return pixels;
}

}  // namespace

TEST_F(ClipboardTest, CopyPutsTheLensAreaOnTheClipboardAsABottomUpDib) {
  const int hiddenBefore = ShowCursor(FALSE);
  ShowCursor(TRUE);
  CopyLensToClipboard();
  EXPECT_EQ(Title(), "Image Copied To Clipboard");
  EXPECT_EQ(ShowCursor(FALSE), hiddenBefore);  // the cursor is shown again
  ShowCursor(TRUE);
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);  // not left open

  const std::vector<unsigned char> block = ClipboardBlock(CF_DIB);
  ASSERT_GE(block.size(), sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER header;
  std::memcpy(&header, block.data(), sizeof header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, ClientWidth);
  EXPECT_EQ(header.biHeight, ClientHeight);
  EXPECT_EQ(header.biPlanes, 1);
  HDC screen = GetDC(nullptr);
  const int screenBits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  ASSERT_GT(screenBits, 8) << "this case checks the 24-bit layout";
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
  const int stride = (ClientWidth * 3 + 3) & ~3;
  EXPECT_EQ(header.biSizeImage, static_cast<DWORD>(stride * ClientHeight));
  EXPECT_EQ(header.biXPelsPerMeter, 0);
  EXPECT_EQ(header.biYPelsPerMeter, 0);
  EXPECT_EQ(header.biClrUsed, 0u);
  EXPECT_EQ(header.biClrImportant, 0u);
  ASSERT_GE(block.size(), 40u + stride * ClientHeight);  // no colour table at 24 bits

  // Rows are stored bottom-up, three bytes per pixel in blue, green, red order, and equal
  // what the screen shows.
  const std::vector<uint32_t> screenPixels = ScreenPixels();
  int mismatches = 0;
  for (int y = 0; y < ClientHeight; ++y) {
    const unsigned char* row = block.data() + 40 + (ClientHeight - 1 - y) * stride;
    for (int x = 0; x < ClientWidth; ++x) {
      const unsigned char* p = row + 3 * x;
      const uint32_t fromScreen = screenPixels[static_cast<size_t>(y * ClientWidth + x)] & 0xFFFFFF;
      const uint32_t fromClipboard = p[0] | (p[1] << 8) | (p[2] << 16);
      const COLORREF painted = PatternAt(x, y);
      const uint32_t expected =
          GetBValue(painted) | (GetGValue(painted) << 8) | (GetRValue(painted) << 16);
      if (fromClipboard != fromScreen || fromClipboard != expected) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": clipboard " << std::hex << fromClipboard
                        << ", screen " << fromScreen << ", painted " << expected;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The transform's title comes back three seconds after the last copy, not the first.
TEST_F(ClipboardTest, TitleReturnsThreeSecondsAfterTheLastCopy) {
  CopyLensToClipboard();
  const DWORD first = GetTickCount();
  PumpFor(1000);
  EXPECT_EQ(Title(), "Image Copied To Clipboard");
  CopyLensToClipboard();
  const DWORD second = GetTickCount();
  PumpWhileTitleIs("Image Copied To Clipboard", 10000);
  const DWORD restored = GetTickCount();
  EXPECT_EQ(Title(), TransformTitle);
  EXPECT_GE(restored - second, 2800u);
  EXPECT_GE(restored - first, 3800u);
  EXPECT_LT(restored - second, 8000u);
  // The timer fired once: nothing changes the title afterwards.
  SetWindowTextA(ShellState.MainWindow, "marker");
  PumpFor(200);
  EXPECT_EQ(Title(), "marker");
}

// A copy while the transform is off leaves it off, and its title comes back.
TEST_F(ClipboardTest, CopyWhileTransformIsOffKeepsItOff) {
  ShowTransform(TransformOff(Session().Settings));
  ASSERT_EQ(Title(), OffTitle);
  CopyLensToClipboard();
  EXPECT_EQ(Title(), "Image Copied To Clipboard");
  PumpWhileTitleIs("Image Copied To Clipboard", 10000);
  EXPECT_EQ(Title(), OffTitle);
  EXPECT_TRUE(Session().Settings.TransformIsOff);
  const ColorEffectMatrix identity;
  EXPECT_EQ(0, std::memcmp(&Session().Effect, &identity, sizeof identity));
}

// Another program holds the clipboard for a moment, as clipboard managers do after every
// change: the copy waits for it and succeeds.
TEST_F(ClipboardTest, CopyWaitsForAProgramThatHoldsTheClipboardForAMoment) {
  const std::string stamp = std::to_string(GetCurrentProcessId());
  const std::string readyName = "ChromavueClipBriefReady" + stamp;
  const std::string releaseName = "ChromavueClipBriefRelease" + stamp;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str());
  std::string command =
      "\"" + ExeDirectory() + "clipboard_holder.exe\" " + readyName + " " + releaseName + " 300";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process))
      << command;
  const bool held = WaitPumping(ready, 20000);
  const DWORD start = GetTickCount();
  if (held) CopyLensToClipboard();
  const DWORD took = GetTickCount() - start;
  WaitForSingleObject(process.hProcess, 20000);
  DWORD exitCode = 99;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(ready);
  CloseHandle(release);
  ASSERT_TRUE(held);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(Title(), "Image Copied To Clipboard");
  EXPECT_GE(took, 150u) << "the clipboard was still held when the copy began";
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  const std::vector<unsigned char> block = ClipboardBlock(CF_DIB);
  ASSERT_GE(block.size(), sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER header;
  std::memcpy(&header, block.data(), sizeof header);
  EXPECT_EQ(header.biWidth, ClientWidth);
  EXPECT_EQ(header.biHeight, ClientHeight);
}

// Another program holding the clipboard for longer than the copy waits: nothing is copied,
// the title says so, and the transform's title still comes back.
TEST_F(ClipboardTest, CopyFailsVisiblyWhileAnotherProgramHoldsTheClipboard) {
  const std::string stamp = std::to_string(GetCurrentProcessId());
  const std::string readyName = "ChromavueClipReady" + stamp;
  const std::string releaseName = "ChromavueClipRelease" + stamp;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str());
  std::string command =
      "\"" + ExeDirectory() + "clipboard_holder.exe\" " + readyName + " " + releaseName;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process))
      << command;
  const bool held = WaitPumping(ready, 20000);
  const int cursorBefore = CursorCount();
  const DWORD start = GetTickCount();
  if (held) CopyLensToClipboard();
  const DWORD took = GetTickCount() - start;
  EXPECT_EQ(CursorCount(), cursorBefore);
  SetEvent(release);
  WaitForSingleObject(process.hProcess, 20000);
  DWORD exitCode = 99;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(ready);
  CloseHandle(release);
  ASSERT_TRUE(held);
  EXPECT_EQ(exitCode, 0u);

  EXPECT_EQ(Title(), "Image could not be copied to the clipboard");
  // It waited, but for a bounded time.
  EXPECT_GE(took, 400u);
  EXPECT_LT(took, 3000u);
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  EXPECT_TRUE(ClipboardBlock(CF_DIB).empty());
  const std::vector<unsigned char> text = ClipboardBlock(CF_TEXT);
  ASSERT_FALSE(text.empty());
  EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "held by another program");

  PumpWhileTitleIs("Image could not be copied to the clipboard", 10000);
  EXPECT_EQ(Title(), TransformTitle);
}

// A magnifier control that draws the cursor into its image while its style asks for it, as
// the real control may: a white square where the cursor would be.
constexpr int CursorMarkSize = 12;
LRESULT CALLBACK CursorDrawingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    for (int y = 0; y < client.bottom; ++y) {
      for (int x = 0; x < client.right; ++x) SetPixel(dc, x, y, PatternAt(x, y));
    }
    if ((GetWindowLongA(window, GWL_STYLE) & LENS_MS_SHOWMAGNIFIEDCURSOR) != 0) {
      RECT mark = {40, 40, 40 + CursorMarkSize, 40 + CursorMarkSize};
      FillRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The copy holds what lies beneath the lens, not the cursor the control draws into it; the
// control shows the cursor again afterwards.
TEST_F(ClipboardTest, CopyLeavesTheMagnifiedCursorOut) {
  WNDCLASSA controlClass = {};
  controlClass.lpfnWndProc = CursorDrawingProc;
  controlClass.hInstance = GetModuleHandleA(nullptr);
  controlClass.lpszClassName = "ClipboardTestMagnifier";
  RegisterClassA(&controlClass);
  HWND control = CreateWindowExA(0, "ClipboardTestMagnifier", "MagnifierWindow",
                                 WS_CHILD | WS_VISIBLE | LENS_MS_SHOWMAGNIFIEDCURSOR, 0, 0,
                                 ClientWidth, ClientHeight, ShellState.MainWindow, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(control, nullptr);
  ShellState.MagnifierControl = control;
  UpdateWindow(control);
  auto markShown = [] {
    POINT origin = {40 + CursorMarkSize / 2, 40 + CursorMarkSize / 2};
    ClientToScreen(ShellState.MainWindow, &origin);
    HDC screen = GetDC(nullptr);
    const COLORREF pixel = GetPixel(screen, origin.x, origin.y);
    ReleaseDC(nullptr, screen);
    return pixel == RGB(255, 255, 255);
  };
  bool shown = false;
  for (int i = 0; i < 400 && !shown; ++i, Sleep(5)) {
    PumpMessages();
    shown = markShown();
  }
  ASSERT_TRUE(shown) << "the control draws its cursor";

  CopyLensToClipboard();
  EXPECT_EQ(Title(), "Image Copied To Clipboard");
  const std::vector<unsigned char> block = ClipboardBlock(CF_DIB);
  ASSERT_GE(block.size(), 40u + ((ClientWidth * 3 + 3) & ~3) * ClientHeight);
  const int stride = (ClientWidth * 3 + 3) & ~3;
  int mismatches = 0;
  for (int y = 0; y < ClientHeight; ++y) {
    const unsigned char* row = block.data() + 40 + (ClientHeight - 1 - y) * stride;
    for (int x = 0; x < ClientWidth; ++x) {
      const unsigned char* p = row + 3 * x;
      const COLORREF painted = PatternAt(x, y);
      if (p[0] != GetBValue(painted) || p[1] != GetGValue(painted) || p[2] != GetRValue(painted))
        ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_NE(GetWindowLongA(control, GWL_STYLE) & LENS_MS_SHOWMAGNIFIEDCURSOR, 0);
  shown = false;
  for (int i = 0; i < 400 && !shown; ++i, Sleep(5)) {
    PumpMessages();
    shown = markShown();
  }
  EXPECT_TRUE(shown) << "the cursor is drawn again after the copy";
  ShellState.MagnifierControl = nullptr;
  DestroyWindow(control);
  UnregisterClassA("ClipboardTestMagnifier", GetModuleHandleA(nullptr));
}

// The raster operations of every BitBlt the program makes while RecordingBlits is set: the
// test program's import of BitBlt is pointed here, since under Wine a grab shows layered
// windows with or without CAPTUREBLT, while Windows leaves them out without it.
std::vector<DWORD> BlitOperations;
bool RecordingBlits = false;
using BitBltProc = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, DWORD);
BitBltProc RealBitBlt = nullptr;

BOOL WINAPI RecordingBitBlt(HDC dc, int x, int y, int w, int h, HDC source, int sx, int sy,
                            DWORD rop) {
  if (RecordingBlits) BlitOperations.push_back(rop);
  return RealBitBlt(dc, x, y, w, h, source, sx, sy, rop);
}

// Points the executable's import of gdi32's BitBlt at `replacement`; returns the slot's
// previous value (nullptr when no slot was found).
void* ReplaceBitBltImport(void* replacement) {
  void* real = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("gdi32.dll"), "BitBlt"));
  auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
  for (; descriptor->Name != 0; ++descriptor) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + descriptor->Name), "gdi32.dll") != 0)
      continue;
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
    for (; slot->u1.Function != 0; ++slot) {
      void* current = reinterpret_cast<void*>(slot->u1.Function);
      if (current != real && current != replacement &&
          current != reinterpret_cast<void*>(RealBitBlt))
        continue;
      DWORD protection = 0;
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
      return current;
    }
  }
  return nullptr;
}

// The grab asks for layered windows, the lens among them, to be in the image.
TEST_F(ClipboardTest, GrabTakesLayeredWindowsWithIt) {
  RealBitBlt = reinterpret_cast<BitBltProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("gdi32.dll"), "BitBlt")));
  void* previous = ReplaceBitBltImport(reinterpret_cast<void*>(RecordingBitBlt));
  ASSERT_NE(previous, nullptr) << "no import of BitBlt to point at the recorder";
  BlitOperations.clear();
  RecordingBlits = true;
  HBITMAP bitmap = GrabLens();
  RecordingBlits = false;
  ReplaceBitBltImport(previous);
  ASSERT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
  ASSERT_EQ(BlitOperations.size(), 1u);
  EXPECT_EQ(BlitOperations[0], static_cast<DWORD>(SRCCOPY | CAPTUREBLT));
}

// An empty lens area gives no bitmap: reported as a failed copy.
TEST_F(ClipboardTest, EmptyLensAreaCopiesNothing) {
  HWND lens = ShellState.MainWindow;
  HWND empty = CreateWindowExA(0, "ClipboardTestLens", "empty", WS_POPUP, 0, 0, 0, 0, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(empty, nullptr);
  ShellState.MainWindow = empty;
  const int cursorBefore = CursorCount();
  CopyLensToClipboard();
  EXPECT_EQ(Title(), "Image could not be copied to the clipboard");
  EXPECT_EQ(CursorCount(), cursorBefore);
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  EXPECT_TRUE(ClipboardBlock(CF_DIB).empty());
  KillTimer(empty, ClipboardTimerId);
  DestroyWindow(empty);
  ShellState.MainWindow = lens;
}

// A copy asked for while another is pumping messages is served by it: the copy finishes
// with the cursor shown, the clipboard closed and holding the image, and one timer that
// restores the title once.
TEST_F(ClipboardTest, CopyAskedForInsideACopyIsServed) {
  NestedCopies = 0;
  const int cursorBefore = CursorCount();
  PostMessageA(ShellState.MainWindow, NestedCopyMessage, 0, 0);
  CopyLensToClipboard();
  EXPECT_EQ(NestedCopies, 1);
  EXPECT_EQ(CursorCount(), cursorBefore);
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  EXPECT_EQ(Title(), "Image Copied To Clipboard");
  const std::vector<unsigned char> block = ClipboardBlock(CF_DIB);
  ASSERT_GE(block.size(), sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER header;
  std::memcpy(&header, block.data(), sizeof header);
  EXPECT_EQ(header.biWidth, ClientWidth);
  EXPECT_EQ(header.biHeight, ClientHeight);
  PumpWhileTitleIs("Image Copied To Clipboard", 10000);
  EXPECT_EQ(Title(), TransformTitle);
  SetWindowTextA(ShellState.MainWindow, "marker");
  PumpFor(200);
  EXPECT_EQ(Title(), "marker");
}

// Copies asked for while a copy runs never run inside it (each would pump again, one stack
// frame deeper, until the stack ran out): those asked for before its grab are served by
// that grab, one asked for after it runs once more when the copy has ended.
TEST_F(ClipboardTest, CopiesAskedForDuringACopyRunAfterItNotInsideIt) {
  CopyLensToClipboard();
  const DWORD before = GetClipboardSequenceNumber();
  CopyLensToClipboard();
  const DWORD perCopy = GetClipboardSequenceNumber() - before;
  ASSERT_GT(perCopy, 0u);

  const struct {
    const char* Name;
    int QueuedBefore;
    bool AskedAfterGrab;
    DWORD Copies;
  } cases[] = {
      {"200 queued before the grab", 200, false, 1},
      {"one asked for after the grab", 0, true, 2},
      {"both", 200, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    NestedCopies = 0;
    DeepestCopy = 0;
    CopyAgainAfterGrab = c.AskedAfterGrab;
    const int cursorBefore = CursorCount();
    for (int i = 0; i < c.QueuedBefore; ++i) {
      PostMessageA(ShellState.MainWindow, NestedCopyMessage, 0, 0);
    }
    const DWORD start = GetClipboardSequenceNumber();
    CopyLensToClipboard();
    EXPECT_EQ(GetClipboardSequenceNumber() - start, c.Copies * perCopy);
    EXPECT_EQ(NestedCopies, c.QueuedBefore + (c.AskedAfterGrab ? 1 : 0));
    EXPECT_LE(DeepestCopy, 1);
    EXPECT_EQ(CursorCount(), cursorBefore);
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
    EXPECT_EQ(Title(), "Image Copied To Clipboard");
  }
  CopyAgainAfterGrab = false;
}

// A WM_QUIT the copy's pumps take from the queue (the main window closed during the copy)
// is posted again with its exit code, so that the main loop still ends; the copy stops.
TEST_F(ClipboardTest, QuitMetDuringACopyIsPostedAgain) {
  const int cursorBefore = CursorCount();
  const DWORD before = GetClipboardSequenceNumber();
  PostQuitMessage(7);
  CopyLensToClipboard();
  MSG quit = {};
  ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 7u);
  EXPECT_EQ(GetClipboardSequenceNumber(), before) << "nothing copied for a closing program";
  EXPECT_EQ(CursorCount(), cursorBefore);
  EXPECT_EQ(Title(), TransformTitle);
}

// A transform chosen within the three seconds shows at once; the timer then changes
// nothing that can be seen.
TEST_F(ClipboardTest, TransformChosenWhileCopiedTitleShowsStays) {
  CopyLensToClipboard();
  EditTransformSettings([&](TransformSettingsRecord& s) { s.Mode = Deutan; });
  ShowCurrentTransform();
  const std::string deutan = Title();
  EXPECT_EQ(deutan, " Simulation - Deuteranope 100% severity");
  ColorEffectMatrix chosen = Session().Effect;
  PumpFor(3600);
  EXPECT_EQ(Title(), deutan);
  EXPECT_EQ(0, std::memcmp(&Session().Effect, &chosen, sizeof chosen));
  EXPECT_EQ(Session().Settings.Mode, Deutan);
}

// The depth and colour-table rule, on bitmaps of every depth.
TEST_F(ClipboardTest, DibDepthAndColorTableFollowTheBitmap) {
  struct Case {
    UINT BitmapBits;
    WORD DibBits;
    DWORD TableBytes;
  };
  const Case cases[] = {{1, 1, 8}, {4, 4, 64}, {8, 8, 1024}, {16, 24, 0}, {24, 24, 0}, {32, 24, 0}};
  constexpr int w = 13, h = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE("bitmap of " + std::to_string(c.BitmapBits) + " bits");
    // Monochrome rows are padded to 16 bits; every other pixel of the even rows is set.
    std::vector<unsigned char> bits(static_cast<size_t>(64 * h), 0);
    if (c.BitmapBits == 1) {
      for (int y = 0; y < h; y += 2) bits[static_cast<size_t>(2 * y)] = 0xAA;
    }
    HBITMAP bitmap = CreateBitmap(w, h, 1, c.BitmapBits, bits.data());
    ASSERT_NE(bitmap, nullptr);
    BITMAP description;
    GetObjectA(bitmap, sizeof description, &description);
    if (description.bmBitsPixel != c.BitmapBits) {
      // Not every platform keeps device bitmaps of every depth; the others still count.
      std::printf("no %u-bit device bitmap here; case not run\n", c.BitmapBits);
      DeleteObject(bitmap);
      continue;
    }
    ASSERT_TRUE(PutBitmapOnClipboard(bitmap));
    DeleteObject(bitmap);
    const std::vector<unsigned char> block = ClipboardBlock(CF_DIB);
    ASSERT_GE(block.size(), 40u);
    BITMAPINFOHEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_EQ(header.biBitCount, c.DibBits);
    EXPECT_EQ(header.biWidth, w);
    EXPECT_EQ(header.biHeight, h);
    const DWORD stride = static_cast<DWORD>(((c.DibBits * w + 31) & ~31) / 8);
    EXPECT_EQ(header.biSizeImage, stride * h);
    EXPECT_EQ(header.biClrUsed, 0u);
    ASSERT_GE(block.size(), 40u + c.TableBytes + stride * h);
    if (c.BitmapBits == 1) {
      // Black and white table; bottom-up rows: stored row 0 is bitmap row h - 1 (set).
      const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(block.data() + 40);
      EXPECT_EQ(table[0].rgbRed | table[0].rgbGreen | table[0].rgbBlue, 0);
      EXPECT_EQ(table[1].rgbRed & table[1].rgbGreen & table[1].rgbBlue, 255);
      const unsigned char* rows = block.data() + 40 + 8;
      for (int stored = 0; stored < h; ++stored) {
        const int y = h - 1 - stored;
        EXPECT_EQ(rows[stored * stride], y % 2 == 0 ? 0xAA : 0x00) << "row " << y;
      }
    }
  }
}
