// The program's own lens renderer: the screen beneath the lens through the linear-light
// kernel. The Magnification API applies its matrix to the screen's encoded values, which
// exact colours must not do. It shares the stand-in's control, cache and cursor; its
// controls differ in the kernel and, where Windows leaves the program's windows out of a
// capture, in reading the screen itself at every paint.
#include "shell/own_renderer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "rules/capture_probe.h"
#include "shell/lens_renderer.h"
#include "shell/magnifier_standin.h"
#include "shell/magnifier_standin_buffers.h"
#include "shell/magnifier_standin_cache.h"
#include "shell/magnification.h"
#include "shell/lens_refresh.h"
#include "shell/lens_view_modes.h"
#include "shell/monitors.h"
#include "shell/session_watch.h"
#include "transform/pixel_kernel.h"
#include "shell/system_dlls.h"

OwnProbeRecord OwnProbe;

namespace {

// About a frame and a bit: drawing reaches the screen when the compositor (or Wine's
// window surface) next flushes.
constexpr UINT ProbeIntervalMs = 20;
constexpr UINT_PTR OwnRestoreTimerId = 0x5053;
constexpr UINT RestoreDelayMs = 100;

typedef BOOL(WINAPI* SetAffinityProc)(HWND, DWORD);
typedef LONG(WINAPI* RtlGetVersionProc)(OSVERSIONINFOW*);
typedef HRESULT(WINAPI* DwmFlushProc)();
typedef HRESULT(WINAPI* DwmIsCompositionEnabledProc)(BOOL*);

bool SystemExclusionAvailable() {
  // GetVersionEx answers what the manifest allows; ntdll answers what runs.
  static const auto get = SystemProc<RtlGetVersionProc>("ntdll.dll", "RtlGetVersion");
  if (get == nullptr) return false;
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (get(&info) != 0) return false;
  return info.dwMajorVersion > 10 || (info.dwMajorVersion == 10 && info.dwBuildNumber >= 19041);
}

bool SystemSetAffinity(HWND window, DWORD affinity) {
  static const auto set = SystemProc<SetAffinityProc>("user32.dll", "SetWindowDisplayAffinity");
  return set != nullptr && set(window, affinity) != FALSE;
}

bool SystemCompositionOn() {
  static const auto get = SystemProc<RtlGetVersionProc>("ntdll.dll", "RtlGetVersion");
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (get != nullptr && get(&info) == 0 &&
      (info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion >= 2))) {
    return true;
  }
  static const auto enabled =
      SystemProc<DwmIsCompositionEnabledProc>("dwmapi.dll", "DwmIsCompositionEnabled");
  BOOL on = FALSE;
  return enabled != nullptr && SUCCEEDED(enabled(&on)) && on != FALSE;
}

bool SystemReadScreen(HDC target, POINT at, const RECT& screen, DWORD rop) {
  HDC screenDc = GetDC(nullptr);
  if (screenDc == nullptr) return false;
  const bool read =
      BitBlt(target, at.x, at.y, screen.right - screen.left, screen.bottom - screen.top, screenDc,
             screen.left, screen.top, rop) != FALSE;
  ReleaseDC(nullptr, screenDc);
  GdiFlush();
  return read;
}

bool SystemCaptureArea(const RECT& area, std::vector<uint32_t>& pixels) {
  // What was drawn reaches the screen at the compositor's next frame.
  static const auto flush = SystemProc<DwmFlushProc>("dwmapi.dll", "DwmFlush");
  if (flush != nullptr) flush();
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return false;
  PixelBuffer buffer;
  if (!EnsureBuffer(buffer, w, h)) return false;
  const bool read = OwnCapture.ReadScreen(buffer.Dc, POINT{0, 0}, area,
                                          ScreenReadRop(OwnCapture.CompositionOn()));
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
  bool Excluded = false;  // the lens's window carries WDA_EXCLUDEFROMCAPTURE
  HWND Root = nullptr;
  HWND Control = nullptr;  // the control the probe looks at
  const LensRenderer* Chosen = &OwnCacheRenderer;
  // The probe under way.
  ProbeCourse Course;
  POINT At = {0, 0};             // the pattern's place, client coordinates of the control
  HWND RestoreActive = nullptr;  // active before the cache fill hid the lens
  HWINEVENTHOOK Hooks[2] = {nullptr, nullptr};
};

OwnRecord Own;

void FillCacheBeneath(HWND control);

// Only the lens's own window: the status and colour-space windows stay in every capture
// (they are kept out of what the lens reads instead), so screenshots, shares and remote
// viewers see them. True when the window took it.
bool SetOwnAffinity(HWND root, DWORD affinity) {
  const bool set = OwnCapture.SetAffinity(root, affinity);
  Own.Excluded = set && affinity == LensAffinityExcludeFromCapture;
  Own.Root = root;
  return set;
}

// Draws the pattern into the control at `at` (client coordinates).
void DrawPattern(HWND control, POINT at) {
  std::vector<uint32_t> bits(static_cast<size_t>(CapturePatternSize) * CapturePatternSize);
  for (int y = 0; y < CapturePatternSize; ++y) {
    for (int x = 0; x < CapturePatternSize; ++x) {
      bits[static_cast<size_t>(y) * CapturePatternSize + x] = CapturePatternColor(x, y);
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

// The program's visible top-level windows other than the lens: the status and colour-space
// windows, which stay in captures.
BOOL CALLBACK CollectOtherWindow(HWND window, LPARAM param) {
  auto* ours = reinterpret_cast<std::pair<HWND, std::vector<ScreenRect>*>*>(param);
  RECT r;
  if (window != ours->first && IsWindowVisible(window) && !IsIconic(window) &&
      GetWindowRect(window, &r) && !IsRectEmpty(&r)) {
    ours->second->push_back(ToScreenRect(r));
  }
  return TRUE;
}

std::vector<ScreenRect> OtherOwnWindows(HWND root) {
  std::vector<ScreenRect> rects;
  std::pair<HWND, std::vector<ScreenRect>*> param = {root, &rects};
  EnumThreadWindows(GetCurrentThreadId(), CollectOtherWindow, reinterpret_cast<LPARAM>(&param));
  return rects;
}

// Window events of other programs that change what the screen shows; the lens reading the
// screen itself reads again at the next paint. Out of context, so the callbacks come
// inside the thread's message retrieval and cost no message of their own.
void CALLBACK ScreenEvent(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  StandInNoteScreenChange();
}

void WatchScreen(bool on) {
  for (HWINEVENTHOOK& hook : Own.Hooks) {
    if (hook != nullptr) UnhookWinEvent(hook);
    hook = nullptr;
  }
  if (!on) return;
  const DWORD flags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
  // Shown, hidden, moved, reordered, scrolled, changed value or name; foreground, menus,
  // moves and sizes, minimising.
  Own.Hooks[0] = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CONTENTSCROLLED, nullptr,
                                 ScreenEvent, 0, 0, flags);
  Own.Hooks[1] = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_MINIMIZEEND, nullptr,
                                 ScreenEvent, 0, 0, flags);
}

void UseRenderer(HWND control, bool fromScreen) {
  const bool was = Own.Chosen == &OwnScreenRenderer;
  Own.Chosen = fromScreen ? &OwnScreenRenderer : &OwnCacheRenderer;
  StandInMarkExactFromScreen(fromScreen);
  WatchScreen(fromScreen);
  if (!fromScreen) FillCacheBeneath(control);
  StandInRebuildControl(control);
  InvalidateRect(control, nullptr, FALSE);
  LensOwnRendererChanged();
  // The clock runs only for a renderer that does not refresh itself.
  if (was != fromScreen) {
    RestartLensRefresh();
    FollowModeRendererChanged();
  }
}

void EndProbe(HWND control) {
  KillTimer(control, OwnProbeTimerId);
  OwnProbe.Running = false;
  // The lens paints over the pattern at once.
  InvalidateRect(control, nullptr, FALSE);
}

// One capture of the pattern's place, a frame after the last; the course decides what
// follows. The lens reads through the cache until the exclusion has proved to work.
void ProbeStep(HWND control) {
  if (!OwnProbe.Running || control != Own.Control) return;
  DrawPattern(control, Own.At);
  std::vector<uint32_t> capture;
  const bool captured = OwnCapture.Capture(OwnProbe.Area, capture);
  const bool seen = captured && CaptureShowsPattern(capture);
  if (captured) OwnProbe.Ran = true;
  const ProbeStage before = Own.Course.Stage;
  Own.Course = NextProbeStep(Own.Course, captured, seen);
  if (before == ProbeStage::Control && Own.Course.Stage == ProbeStage::Excluded) {
    OwnProbe.ControlSeen = true;
    if (!SetOwnAffinity(Own.Root, LensAffinityExcludeFromCapture)) {
      OwnProbe.Refused = true;
      SetOwnAffinity(Own.Root, LensAffinityNone);
      Own.Course.Stage = ProbeStage::Fails;
    }
  }
  if (Own.Course.Stage == ProbeStage::Excluded) OwnProbe.PatternSeen = seen;
  if (Own.Course.Stage == ProbeStage::Works) {
    OwnProbe.PatternSeen = false;
    EndProbe(control);
    UseRenderer(control, true);
  } else if (Own.Course.Stage == ProbeStage::Fails) {
    if (Own.Excluded) SetOwnAffinity(Own.Root, LensAffinityNone);
    EndProbe(control);
  }
}

// Learns whether the lens's window can be left out of captures, so that it reads the
// screen itself: never in a remote session, nor where the system is too old to ask, nor
// where nothing of the lens is free of the program's other windows. Meanwhile, and
// wherever it does not work (Wine, a system that ignores the value), the renderer reads
// through the cache.
void StartProbe(HWND control) {
  if (OwnProbe.Running) EndProbe(Own.Control);
  OwnProbe = {};
  Own.Control = control;
  Own.Course = {};
  const HWND root = GetAncestor(control, GA_ROOT);
  Own.Root = root;
  RECT client = {0, 0, 0, 0};
  GetClientRect(control, &client);
  if (root == nullptr || !IsWindowVisible(root) || IsIconic(root)) return;
  if (OwnCapture.RemoteSession()) {
    OwnProbe.Remote = true;
    return;
  }
  if (!OwnCapture.ExclusionAvailable()) return;
  MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&client), 2);
  ScreenPoint at;
  if (!ChooseProbeSpot(ToScreenRect(client), OtherOwnWindows(root),
                       VirtualScreenBounds(CurrentMonitors()), &at)) {
    return;
  }
  OwnProbe.Area = {at.X, at.Y, at.X + CapturePatternSize, at.Y + CapturePatternSize};
  Own.At = {at.X - client.left, at.Y - client.top};
  OwnProbe.Running = true;
  DrawPattern(control, Own.At);
  SetTimer(control, OwnProbeTimerId, ProbeIntervalMs, nullptr);
}

// The session was connected anew, here or remotely: what the probe learnt may no longer
// hold, and a remote viewer must see the lens.
void SessionConnected() {
  const HWND control = Own.Control;
  if (control == nullptr || !IsWindow(control)) return;
  if (OwnProbe.Running) EndProbe(control);
  if (Own.Excluded) SetOwnAffinity(Own.Root, LensAffinityNone);
  if (Own.Chosen != &OwnCacheRenderer) UseRenderer(control, false);
  StartProbe(control);
}

// The cache holds nothing yet (another renderer served until now): what lies under our
// windows is read once with the lens hidden, after the windows below have repainted. The
// window that was active is active again after (showing the lens does not activate it, and
// hiding it may have passed the activation on).
void FillCacheBeneath(HWND control) {
  if (StandInCacheFilled()) return;
  const HWND root = GetAncestor(control, GA_ROOT);
  const bool shown = root != nullptr && IsWindowVisible(root) && !IsIconic(root);
  const HWND active = GetForegroundWindow();
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  if (shown) SetWindowPos(root, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW);
  if (shown) Sleep(static_cast<DWORD>(LensStandInTiming.ExposeSeconds * 1000.0));
  StandInRenderer.PrepareFirstShow();
  if (shown) SetWindowPos(root, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW);
  if (!shown || active == nullptr) return;
  if (GetForegroundWindow() != active) SetForegroundWindow(active);
  // Where the activation moves later (X focus events under Wine), once more a moment after.
  Own.RestoreActive = active;
  SetTimer(control, OwnRestoreTimerId, RestoreDelayMs, nullptr);
}

void RestoreActive(HWND control) {
  KillTimer(control, OwnRestoreTimerId);
  const HWND active = Own.RestoreActive;
  Own.RestoreActive = nullptr;
  if (active != nullptr && IsWindow(active) && GetForegroundWindow() != active) {
    SetForegroundWindow(active);
  }
}

LRESULT CALLBACK OwnControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == OwnProbeTimerId) {
    ProbeStep(window);
    return 0;
  }
  if (message == WM_TIMER && wParam == OwnRestoreTimerId) {
    RestoreActive(window);
    return 0;
  }
  if (message == WM_NCDESTROY && window == Own.Control) {
    if (OwnProbe.Running) EndProbe(window);
    Own.Control = nullptr;
  }
  const LRESULT result = StandInControlProc(window, message, wParam, lParam);
  if (message == WM_NCCREATE) StandInMarkControlExact(window);
  // While the probe looks, the pattern stays over what the lens paints.
  if (message == WM_PAINT && OwnProbe.Running && window == Own.Control) {
    DrawPattern(window, Own.At);
  }
  return result;
}

void ControlReady(HWND control) {
  Own.Chosen = &OwnCacheRenderer;
  StandInMarkExactFromScreen(false);
  WatchScreen(false);
  FillCacheBeneath(control);
  StandInRebuildControl(control);
  InvalidateRect(control, nullptr, FALSE);
  StartProbe(control);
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

OwnCaptureSystem OwnCapture = {SystemExclusionAvailable, SystemSetAffinity,   SystemCaptureArea,
                               SystemRemoteSession,      SystemCompositionOn, SystemReadScreen};
const OwnCaptureSystem SystemCapture = {SystemExclusionAvailable, SystemSetAffinity,
                                        SystemCaptureArea,        SystemRemoteSession,
                                        SystemCompositionOn,      SystemReadScreen};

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
    StartSessionWatch(SessionConnected);
  }
  Own.Chosen = &OwnCacheRenderer;
  StandInMarkExactFromScreen(false);
  return true;
}

void OwnRendererUninitialize(bool keepCache) {
  // A user's own screenshots show the program again.
  if (Own.Excluded) SetOwnAffinity(Own.Root, LensAffinityNone);
  if (OwnProbe.Running && Own.Control != nullptr) EndProbe(Own.Control);
  WatchScreen(false);
  StopSessionWatch();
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
