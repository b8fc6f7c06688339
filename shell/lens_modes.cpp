// The main window's modes: frame shown or hidden, full screen, hit-transparent with the
// status window and its painting.
#include "shell/lens.h"

#include <initializer_list>

#include "rules/status_layout.h"
#include "shell/dpi.h"
#include "shell/monitors.h"
#include "shell/shell_state.h"
#include "shell/window_names.h"

namespace {

constexpr LONG MainExStyle = WS_EX_LAYERED | WS_EX_TOPMOST;
constexpr LONG MainExStyleTransparent = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
constexpr const char* FullScreenCaption = "Full screen mode, press F to exit";

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// After a frame change the window becomes visible again and the lens, the magnifier and
// the docked colour-space window follow the new client area.
void ShowAndRefit() {
  ShowWindow(ShellState.MainWindow, SW_SHOW);
  SendMessageA(ShellState.MainWindow, WM_SIZE, 0, 0);
}

// A placement rectangle is in workspace coordinates, which start at the work area's corner:
// with the taskbar on the left or at the top they differ from screen coordinates.
RECT WorkspaceToScreen(RECT r) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoA(MonitorFromRect(&r, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    OffsetRect(&r, monitor.rcWork.left - monitor.rcMonitor.left,
               monitor.rcWork.top - monitor.rcMonitor.top);
  }
  return r;
}

// The rectangle LeaveFullScreen returns to. After full-screen mode that is the rectangle
// saved when it began; after a maximise by the caption button it is the window's own
// rectangle from before the maximise; the start rectangle when nothing better is known.
RECT RectangleToRestore() {
  if (!ShellState.FullScreen) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (GetWindowPlacement(ShellState.MainWindow, &placement) &&
        !IsEmpty(placement.rcNormalPosition)) {
      return WorkspaceToScreen(placement.rcNormalPosition);
    }
  }
  if (!IsEmpty(ShellState.RestoreRect)) return ShellState.RestoreRect;
  return ShellState.StartRect;
}

// The status window's font. Windows' "Make text bigger" leaves a font of a pixel height as it
// is, and the face may not be the one asked for: the window is sized by what this measures.
HFONT CreateStatusFont() {
  return CreateFontA(StatusLength(StatusFontHeight96), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                     ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, "Microsoft Sans Serif");
}

// The lens's title (it names the current transform), then the two fixed lines.
struct StatusTexts {
  char Caption[200] = {};
  const char* Lines[StatusLineCount] = {
      Caption, "Main window is now Hit-Transparent",
      "Use this window to access options (right-click/mouse-wheel)"};
  StatusTexts() { GetWindowTextA(ShellState.MainWindow, Caption, sizeof(Caption)); }
  StatusTexts(const StatusTexts&) = delete;
  StatusTexts& operator=(const StatusTexts&) = delete;
};

// The lines as the font selected into dc measures them.
void MeasureStatusLines(HDC dc, const StatusTexts& texts, ScaledSize (&sizes)[StatusLineCount]) {
  for (int i = 0; i < StatusLineCount; ++i) {
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, texts.Lines[i], lstrlenA(texts.Lines[i]), &size);
    sizes[i] = {size.cx, size.cy};
  }
}

// The status window's outer size for lines of these sizes: at least least, no wider than the
// lens monitor's work area. Its frame as it is now: the system's metrics at its scaling.
SIZE StatusSizeFor(SIZE least, const ScaledSize (&sizes)[StatusLineCount]) {
  HWND status = ShellState.StatusWindow;
  RECT outer = {}, client = {};
  GetWindowRect(status, &outer);
  GetClientRect(status, &client);
  const ScaledSize frame = {(outer.right - outer.left) - client.right,
                            (outer.bottom - outer.top) - client.bottom};
  RECT lens = {};
  GetWindowRect(ShellState.MainWindow, &lens);
  const MonitorList& monitors = CurrentMonitors();
  const int monitor = MonitorOfWindow(monitors, ToScreenRect(lens));
  const int32_t bound = monitor < 0 ? 0 : monitors[static_cast<size_t>(monitor)].Work.Width();
  const ScaledSize size =
      StatusWindowSizeFor({least.cx, least.cy}, sizes, frame, StatusWindowDpi(), bound);
  return {size.Width, size.Height};
}

// The size for the lines the status window shows now, measured on its own DC.
SIZE StatusSizeForText(SIZE least) {
  HWND status = ShellState.StatusWindow;
  HDC dc = GetDC(status);
  HFONT font = CreateStatusFont();
  HGDIOBJ previous = SelectObject(dc, font);
  ScaledSize sizes[StatusLineCount];
  MeasureStatusLines(dc, StatusTexts(), sizes);
  SelectObject(dc, previous);
  DeleteObject(font);
  ReleaseDC(status, dc);
  return StatusSizeFor(least, sizes);
}

// A title longer than the window holds (the wheel, another transform, a new scaling) makes
// the shown window larger about its centre. It never shrinks while shown, so it does not
// jump as the title changes.
void GrowStatusWindow(const ScaledSize (&sizes)[StatusLineCount]) {
  HWND status = ShellState.StatusWindow;
  if (!IsWindowVisible(status) || IsIconic(status)) return;
  RECT outer = {};
  GetWindowRect(status, &outer);
  const SIZE now = {outer.right - outer.left, outer.bottom - outer.top};
  const SIZE size = StatusSizeFor(now, sizes);
  if (size.cx == now.cx && size.cy == now.cy) return;
  const ScreenRect r = StatusRectangle(CurrentMonitors(), ToScreenRect(outer), size.cx, size.cy);
  SetWindowPos(status, nullptr, r.Left, r.Top, r.Width(), r.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Left and top aligned as TextOut draws; cut with "..." at right only where the window is
// as wide as the monitor allows.
void DrawStatusText(HDC dc, int x, int y, int right, int bottom, const char* text) {
  RECT r = {x, y, right, bottom};
  DrawTextA(dc, text, -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// The frame changes of Space, the menu and Esc differ only in the style they set.
void SetFrame(LONG style, bool frameShown) {
  SetMainWindowStyle(style);
  ShellState.FrameShown = frameShown;
  SetMainLayeredAttributes();
  ShowAndRefit();
}

}  // namespace

void SetMainLayeredAttributes() {
  SetLayeredWindowAttributes(ShellState.MainWindow, 0, 255, LWA_ALPHA);
}

void SetMainWindowStyle(LONG style) {
  SetWindowLongA(ShellState.MainWindow, GWL_STYLE, style);
  // Without this the old caption and border stay drawn until the next resize.
  SetWindowPos(ShellState.MainWindow, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void SetMainWindowExStyle(LONG exStyle) {
  SetWindowLongA(ShellState.MainWindow, GWL_EXSTYLE, exStyle);
}

void ToggleFrame() {
  if (ShellState.FullScreen) return;
  const bool maximised = MainIsMaximised();
  LONG style;
  if (ShellState.FrameShown) {
    style = maximised ? (WS_POPUP | WS_MAXIMIZE | WS_BORDER) : (WS_POPUP | WS_BORDER);
  } else {
    style = maximised ? (WS_MAXIMIZE | WS_OVERLAPPEDWINDOW) : WS_OVERLAPPEDWINDOW;
  }
  SetFrame(style, !ShellState.FrameShown);
}

void ToggleFrameFromMenu() {
  if (ShellState.FullScreen) return;
  SetFrame(ShellState.FrameShown ? (WS_POPUP | WS_BORDER) : WS_OVERLAPPEDWINDOW,
           !ShellState.FrameShown);
  PaintStatus();
}

void RestoreFrame() {
  if (ShellState.FullScreen || ShellState.FrameShown) return;
  SetFrame(WS_OVERLAPPEDWINDOW, true);
}

void ToggleFullScreen() {
  if (MainIsMaximised()) {
    LeaveFullScreen();
  } else {
    EnterFullScreen();
  }
}

void CentreStatusWindow() {
  GetWindowRect(ShellState.MainWindow, &ShellState.WindowRect);
  const SIZE size = StatusSizeForText(StatusWindowSizeAtLens());
  const ScreenRect r =
      StatusRectangle(CurrentMonitors(), ToScreenRect(ShellState.WindowRect), size.cx, size.cy);
  MoveWindow(ShellState.StatusWindow, r.Left, r.Top, r.Width(), r.Height(), FALSE);
  ShowWindow(ShellState.StatusWindow, SW_SHOW);
  RaiseStatusWindow();
}

void RaiseStatusWindow() {
  // Both are top-most: the one placed last stands above, and the status window must not
  // vanish under the lens it sits on.
  SetWindowPos(ShellState.StatusWindow, HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void EnterFullScreen() {
  ShellState.ColorSpaceDocked = false;
  GetWindowRect(ShellState.MainWindow, &ShellState.RestoreRect);
  const RECT monitor = MainMonitorRectangle();
  const int width = monitor.right - monitor.left;
  const int height = monitor.bottom - monitor.top;
  SetMainWindowStyle(WS_POPUP | WS_MAXIMIZE);
  SetMainWindowExStyle(MainExStyleTransparent);
  ShellState.FrameShown = false;
  SetMainLayeredAttributes();
  SetWindowPos(ShellState.MainWindow, nullptr, monitor.left, monitor.top, width, height, 0);
  SetWindowPos(ShellState.MagnifierControl, nullptr, 0, 0, width, height, 0);
  ShowWindow(ShellState.MainWindow, SW_MAXIMIZE);
  UpdateLens();
  ShellState.StatusCaption = FullScreenCaption;
  PaintStatus();
  if (!ShellState.HitTransparent) {
    CentreStatusWindow();
    ShellState.HitTransparent = true;
  } else {
    RaiseStatusWindow();  // the lens was just placed above it
  }
  ShellState.FullScreen = true;
}

void LeaveFullScreen() {
  const RECT r = RectangleToRestore();
  SetMainWindowStyle(WS_OVERLAPPEDWINDOW);
  SetMainWindowExStyle(MainExStyle);
  ShellState.FrameShown = true;
  SetMainLayeredAttributes();
  SetWindowPos(ShellState.MainWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               0);
  ShowWindow(ShellState.MainWindow, SW_SHOW);
  FitMagnifier();
  ShellState.StatusCaption = StatusWindowCaption;
  ShowWindow(ShellState.StatusWindow, SW_HIDE);
  ShellState.HitTransparent = false;
  ShellState.FullScreen = false;
}

void ToggleHitTransparent() {
  if (ShellState.FullScreen) return;
  if (ShellState.HitTransparent) {
    ShowWindow(ShellState.StatusWindow, SW_HIDE);
    SetMainWindowExStyle(MainExStyle);
  } else {
    CentreStatusWindow();
    SetMainWindowExStyle(MainExStyleTransparent);
  }
  ShellState.HitTransparent = !ShellState.HitTransparent;
  PaintStatus();
}

void CloseStatusWindow() {
  ShowWindow(ShellState.StatusWindow, SW_HIDE);
  SetMainWindowExStyle(MainExStyle);
  PaintStatus();
  ShellState.HitTransparent = false;
  if (MainIsMaximised()) LeaveFullScreen();
}

void PaintStatus() {
  if (!ShellState.HitTransparent || ShellState.StatusWindow == nullptr) return;
  HWND status = ShellState.StatusWindow;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(status, &paint);
  RECT client;
  GetClientRect(status, &client);
  HBRUSH brush = CreateSolidBrush(RGB(80, 100, 120));
  FillRect(dc, &client, brush);
  DeleteObject(brush);

  HFONT font = CreateStatusFont();
  HGDIOBJ previous = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const StatusTexts texts;
  ScaledSize sizes[StatusLineCount];
  MeasureStatusLines(dc, texts, sizes);
  // Black first, then white one pixel up and left: the black copy is the shadow.
  for (const int shadow : {1, 0}) {
    SetTextColor(dc, shadow ? RGB(0, 0, 0) : RGB(255, 255, 255));
    for (int i = 0; i < StatusLineCount; ++i) {
      DrawStatusText(dc, StatusLength(StatusLinePlaces96[i].X) + shadow,
                     StatusLength(StatusLinePlaces96[i].Y) + shadow, client.right - 1 + shadow,
                     client.bottom, texts.Lines[i]);
    }
  }

  SelectObject(dc, previous);
  DeleteObject(font);
  EndPaint(status, &paint);
  GrowStatusWindow(sizes);

  SetWindowTextA(status, ShellState.StatusCaption.c_str());
  InvalidateRect(status, nullptr, TRUE);
}
