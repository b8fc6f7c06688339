// The program's own lens renderer: the screen beneath the lens through the linear-light
// kernel. The Magnification API applies its matrix to the screen's encoded values, which
// exact colours must not do. It shares the stand-in's control, cache and cursor; its
// controls differ in the kernel and, where Windows leaves the program's windows out of a
// capture, in reading the screen itself at every paint.
#include "shell/own_renderer.h"

#include <algorithm>
#include <cstring>

#include "rules/capture_probe.h"
#include "shell/lens_renderer.h"
#include "shell/magnifier_standin.h"
#include "shell/magnifier_standin_buffers.h"
#include "shell/magnifier_standin_cache.h"
#include "shell/magnification.h"
#include "transform/pixel_kernel.h"

OwnProbeRecord OwnProbe;

namespace {

constexpr int ProbeAttempts = 5;
constexpr DWORD ProbeAttemptMs = 20;

typedef BOOL(WINAPI* SetAffinityProc)(HWND, DWORD);
typedef LONG(WINAPI* RtlGetVersionProc)(OSVERSIONINFOW*);
typedef HRESULT(WINAPI* DwmFlushProc)();

template <typename T>
T LoadProc(const char* dll, const char* name) {
  HMODULE module = GetModuleHandleA(dll);
  if (module == nullptr) module = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  // GetProcAddress returns a generic pointer; the typedef gives it its real signature.
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool SystemExclusionAvailable() {
  // GetVersionEx answers what the manifest allows; ntdll answers what runs.
  static const auto get = LoadProc<RtlGetVersionProc>("ntdll.dll", "RtlGetVersion");
  if (get == nullptr) return false;
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (get(&info) != 0) return false;
  return info.dwMajorVersion > 10 || (info.dwMajorVersion == 10 && info.dwBuildNumber >= 19041);
}

bool SystemSetAffinity(HWND window, DWORD affinity) {
  static const auto set = LoadProc<SetAffinityProc>("user32.dll", "SetWindowDisplayAffinity");
  return set != nullptr && set(window, affinity) != FALSE;
}

bool SystemCaptureArea(const RECT& area, std::vector<uint32_t>& pixels) {
  // What was drawn reaches the screen at the compositor's next frame.
  static const auto flush = LoadProc<DwmFlushProc>("dwmapi.dll", "DwmFlush");
  if (flush != nullptr) flush();
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return false;
  PixelBuffer buffer;
  if (!EnsureBuffer(buffer, w, h)) return false;
  HDC screen = GetDC(nullptr);
  bool read = false;
  if (screen != nullptr) {
    read = BitBlt(buffer.Dc, 0, 0, w, h, screen, area.left, area.top, SRCCOPY | CAPTUREBLT) != 0;
    ReleaseDC(nullptr, screen);
    GdiFlush();
  }
  if (read) {
    pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint8_t* p = buffer.Bits + i * 4;
      pixels[i] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
  }
  FreeBuffer(buffer);
  return read;
}

struct OwnRecord {
  bool ClassRegistered = false;
  bool Excluded = false;  // the program's windows carry WDA_EXCLUDEFROMCAPTURE
  HWND Root = nullptr;
  const LensRenderer* Chosen = &OwnCacheRenderer;
};

OwnRecord Own;

struct AffinityStep {
  HWND Root;
  DWORD Affinity;
  bool RootSet;
};

BOOL CALLBACK SetOneAffinity(HWND window, LPARAM param) {
  AffinityStep& step = *reinterpret_cast<AffinityStep*>(param);
  const bool set = OwnCapture.SetAffinity(window, step.Affinity);
  if (window == step.Root) step.RootSet = set;
  return TRUE;
}

// Every top-level window of the program's one UI thread (the lens, the status and
// colour-space windows, the refresh window); true when the lens's own window took it,
// which is what the capture must leave out.
bool SetOwnAffinity(HWND root, DWORD affinity) {
  AffinityStep step = {root, affinity, false};
  EnumThreadWindows(GetCurrentThreadId(), SetOneAffinity, reinterpret_cast<LPARAM>(&step));
  Own.Excluded = affinity == LensAffinityExcludeFromCapture;
  Own.Root = root;
  return step.RootSet;
}

// Draws the pattern into the control at `at` (client coordinates).
void DrawPattern(HWND control, POINT at) {
  std::vector<uint32_t> bits(static_cast<size_t>(CapturePatternSize) * CapturePatternSize);
  for (int y = 0; y < CapturePatternSize; ++y) {
    for (int x = 0; x < CapturePatternSize; ++x) {
      bits[static_cast<size_t>(y) * CapturePatternSize + x] = CapturePatternColour(x, y);
    }
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = CapturePatternSize;
  info.bmiHeader.biHeight = -CapturePatternSize;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HDC dc = GetDC(control);
  if (dc == nullptr) return;
  SetDIBitsToDevice(dc, at.x, at.y, CapturePatternSize, CapturePatternSize, 0, 0, 0,
                    CapturePatternSize, bits.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(control, dc);
  GdiFlush();
}

// Excludes the program's windows from capture and checks that it took: a pattern drawn
// in the lens must not be in a capture of its place. Where it is (Wine, a system that
// ignores the value) or cannot be checked, the windows are left as they were and the
// renderer reads through the cache.
bool ScreenReadable(HWND control) {
  OwnProbe = {};
  const HWND root = GetAncestor(control, GA_ROOT);
  RECT client = {0, 0, 0, 0};
  GetClientRect(control, &client);
  if (root == nullptr || !IsWindowVisible(root) || IsIconic(root) ||
      client.right < CapturePatternSize || client.bottom < CapturePatternSize) {
    return false;
  }
  if (!OwnCapture.ExclusionAvailable()) return false;
  if (!SetOwnAffinity(root, LensAffinityExcludeFromCapture)) {
    SetOwnAffinity(root, LensAffinityNone);
    return false;
  }
  POINT at = {(client.right - CapturePatternSize) / 2, (client.bottom - CapturePatternSize) / 2};
  DrawPattern(control, at);
  ClientToScreen(control, &at);
  OwnProbe.Area = {at.x, at.y, at.x + CapturePatternSize, at.y + CapturePatternSize};
  // Drawing reaches the screen when the compositor (or Wine's window surface) next
  // flushes: the pattern counts as left out only once several captures spread over a few
  // frames all lack it.
  bool captured = false;
  for (int attempt = 0; attempt < ProbeAttempts && !OwnProbe.PatternSeen; ++attempt) {
    if (attempt > 0) {
      MSG message;
      PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
      Sleep(ProbeAttemptMs);
    }
    std::vector<uint32_t> capture;
    if (!OwnCapture.Capture(OwnProbe.Area, capture)) break;
    captured = true;
    OwnProbe.PatternSeen = CaptureShowsPattern(capture);
  }
  OwnProbe.Ran = captured;
  // The lens paints over the pattern at once.
  InvalidateRect(control, nullptr, FALSE);
  if (!captured || OwnProbe.PatternSeen) {
    SetOwnAffinity(root, LensAffinityNone);
    return false;
  }
  return true;
}

// The cache holds nothing yet (another renderer served until now): what lies under our
// windows is read once with them hidden, after the windows below have repainted.
void FillCacheBeneath(HWND control) {
  if (StandInCacheFilled()) return;
  const HWND root = GetAncestor(control, GA_ROOT);
  const bool shown = root != nullptr && IsWindowVisible(root) && !IsIconic(root);
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  if (shown) SetWindowPos(root, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW);
  if (shown) Sleep(static_cast<DWORD>(LensStandInTiming.ExposeSeconds * 1000.0));
  StandInRenderer.PrepareFirstShow();
  if (shown) SetWindowPos(root, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW);
}

LRESULT CALLBACK OwnControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = StandInControlProc(window, message, wParam, lParam);
  if (message == WM_NCCREATE) StandInMarkControlExact(window);
  return result;
}

void ControlReady(HWND control) {
  const bool fromScreen = ScreenReadable(control);
  Own.Chosen = fromScreen ? &OwnScreenRenderer : &OwnCacheRenderer;
  StandInMarkExactFromScreen(fromScreen);
  if (!fromScreen) FillCacheBeneath(control);
  StandInRebuildControl(control);
  InvalidateRect(control, nullptr, FALSE);
}

bool Load() { return true; }
bool Initialize() { return OwnRendererInitialize(); }
void Uninitialize() { OwnRendererUninitialize(false); }
void SetWindowTransformIdentity(HWND) {}
void SetWindowSource(HWND control, RECT source) {
  StandInRenderer.SetWindowSource(control, source);
}
void SetColorEffect(HWND control, const ColorEffectMatrix& effect) {
  StandInRenderer.SetColorEffect(control, effect);
}
void PrepareFirstShow() { StandInRenderer.PrepareFirstShow(); }
void CacheAfterMessage() { StandInRenderer.AfterMessage(); }
void Nothing() {}
HBITMAP CopyFrame(HWND control) { return CopyControlFrame(control); }

// The two differ in where the screen comes from: read at every paint with the program's
// windows left out of the capture, or through the stand-in's cache and its refresh.
constexpr LensRenderer OwnTable(bool fromScreen) {
  LensRenderer r{};
  r.Load = Load;
  r.Initialize = Initialize;
  r.Uninitialize = Uninitialize;
  r.SetWindowTransformIdentity = SetWindowTransformIdentity;
  r.SetWindowSource = SetWindowSource;
  r.SetColorEffect = SetColorEffect;
  r.PrepareFirstShow = fromScreen ? Nothing : PrepareFirstShow;
  r.AfterMessage = fromScreen ? Nothing : CacheAfterMessage;
  r.ControlClass = LENS_OWN_CLASS;
  r.ControlReady = ControlReady;
  r.CopyFrame = CopyFrame;
  r.ServesScreenValues = false;
  r.CopyTakesFrame = true;
  r.CanHighlight = true;
  r.ReadsThroughCache = !fromScreen;
  r.ExcludesItselfFromCapture = fromScreen;
  r.RefreshesItself = !fromScreen;
  return r;
}

}  // namespace

OwnCaptureSystem OwnCapture = {SystemExclusionAvailable, SystemSetAffinity, SystemCaptureArea};
const OwnCaptureSystem SystemCapture = {SystemExclusionAvailable, SystemSetAffinity,
                                        SystemCaptureArea};

bool OwnRendererInitialize() {
  if (!Own.ClassRegistered) {
    // The stand-in's clock and cache serve the own controls too; with the stand-in as the
    // lens's renderer they already run.
    StandInEnsureClock();
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = OwnControlProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = LENS_OWN_CLASS;
    if (RegisterClassA(&wc) == 0) return false;
    Own.ClassRegistered = true;
  }
  Own.Chosen = &OwnCacheRenderer;
  StandInMarkExactFromScreen(false);
  return true;
}

void OwnRendererUninitialize(bool keepCache) {
  // A user's own screenshots show the program again.
  if (Own.Excluded) SetOwnAffinity(Own.Root, LensAffinityNone);
  if (Own.ClassRegistered) UnregisterClassA(LENS_OWN_CLASS, GetModuleHandleA(nullptr));
  Own = {};
  StandInMarkExactFromScreen(false);
  if (!keepCache) StandInReleaseCache();
}

const LensRenderer* OwnRendererFor(HWND) { return Own.Chosen; }

void ApplyExactKernel(const float m[5][5], uint8_t* first, size_t stride, int width, int height) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  ApplyColorEffectLinearStripes(PixelKernelAutoPath(), m, first, stride, first, stride, width,
                                height, pixels < ExactBandPixels ? 1 : ExactMaxThreads);
}

const LensRenderer OwnScreenRenderer = OwnTable(true);
const LensRenderer OwnCacheRenderer = OwnTable(false);
