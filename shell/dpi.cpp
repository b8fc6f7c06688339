#include "shell/dpi.h"

#include "color_space/color_space_view.h"
#include "rules/display_scale.h"
#include "shell/monitors.h"
#include "shell/shell_state.h"
#include "shell/system_dlls.h"

namespace {

uint32_t StatusDpi = DefaultDpi;

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

GetDpiForWindowFunction LoadGetDpiForWindow() {
  static const auto function = SystemProc<GetDpiForWindowFunction>("user32.dll", "GetDpiForWindow");
  return function;
}

SIZE ToSize(ScaledSize s) { return SIZE{s.Width, s.Height}; }

// The system sends WM_DPICHANGED; only a forgery posts it, and a posted message's lParam
// points anywhere. A message hook sees every posted message a GetMessage or PeekMessage of
// this thread retrieves (modal loops included) and never a sent one, so it can drop exactly
// the posted ones, without any probing of the pointer.
LRESULT CALLBACK DropPostedDpiChange(int code, WPARAM removal, LPARAM message) {
  if (code == HC_ACTION) {
    MSG* m = reinterpret_cast<MSG*>(message);
    if (m->message == WM_DPICHANGED) m->message = WM_NULL;
  }
  return CallNextHookEx(nullptr, code, removal, message);
}

void FilterPostedDpiChanges() {
  static thread_local HHOOK hook = nullptr;
  if (hook == nullptr) {
    hook = SetWindowsHookExA(WH_GETMESSAGE, DropPostedDpiChange, nullptr, GetCurrentThreadId());
  }
}

ScreenRect OuterRect(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return ToScreenRect(r);
}

}  // namespace

uint32_t WindowDpi(HWND window) {
  if (GetDpiForWindowFunction get = LoadGetDpiForWindow()) {
    if (const UINT dpi = get(window)) return UsableDpi(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return UsableDpi(dpi > 0 ? static_cast<uint32_t>(dpi) : 0);
}

void AdoptLensScaling(HWND lens) {
  FilterPostedDpiChanges();
  const uint32_t dpi = WindowDpi(lens);
  StatusDpi = dpi;
  ScaleView(dpi);
}

SIZE StatusWindowSize() { return ToSize(ScaleSize(StatusWindowSize96, StatusDpi)); }

SIZE ColorSpaceWindowSize() {
  return ToSize(ScaleSize(ColorSpaceWindowSize96, ColorSpaceView.Dpi));
}

int StatusLength(int length) { return ScaleLength(length, StatusDpi); }

uint32_t StatusWindowDpi() { return StatusDpi; }

SIZE StatusWindowSizeAtLens() {
  StatusDpi = WindowDpi(ShellState.MainWindow);
  return StatusWindowSize();
}

SIZE DockedColorSpaceSizeAtLens(const RECT& own) {
  const uint32_t lensDpi = WindowDpi(ShellState.MainWindow);
  const ScaledSize size = DockedSizeAtLensDpi({own.right - own.left, own.bottom - own.top},
                                              ColorSpaceView.Dpi, lensDpi);
  ScaleView(lensDpi);
  return ToSize(size);
}

bool SecondaryWindowDpiChanged(HWND window, WPARAM wParam, LPARAM lParam, uint32_t* newDpi) {
  if (lParam == 0) return false;
  const bool colorSpace = window == ShellState.ColorSpaceWindow;
  if (!colorSpace && window != ShellState.StatusWindow) return false;
  DpiChange change;
  change.Current = OuterRect(window);
  change.CurrentDpi = colorSpace ? ColorSpaceView.Dpi : StatusDpi;
  change.Suggested = ToScreenRect(*reinterpret_cast<const RECT*>(lParam));
  change.NewDpi = LOWORD(wParam);
  change.Docked = colorSpace && ShellState.ColorSpaceDocked;
  change.Lens = OuterRect(ShellState.MainWindow);
  change.LensDpi = WindowDpi(ShellState.MainWindow);
  const DpiPlacement place = PlaceAfterDpiChange(CurrentMonitors(), change);
  if (!place.Apply) return false;
  if (!colorSpace) StatusDpi = place.Dpi;
  SetWindowPos(window, nullptr, place.Rect.Left, place.Rect.Top, place.Rect.Width(),
               place.Rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  *newDpi = place.Dpi;
  return true;
}

void SecondaryWindowDpiSettled(HWND window, uint32_t dpi) {
  if (window == ShellState.ColorSpaceWindow) ScaleView(dpi);
  InvalidateRect(window, nullptr, TRUE);
}
