#include "shell/main_window_proc.h"

#include <shellapi.h>

#include "color_space/color_space_view.h"
#include "shell/clipboard.h"
#include "shell/commands.h"
#include "shell/keys.h"
#include "shell/dpi.h"
#include "shell/lens.h"
#include "shell/menus.h"
#include "shell/monitors.h"
#include "shell/settings.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/whole_desktop.h"

namespace {

POINT ClientPoint(LPARAM lParam) {
  POINT p;
  p.x = static_cast<int16_t>(LOWORD(lParam));
  p.y = static_cast<int16_t>(HIWORD(lParam));
  return p;
}

// WM_SIZE's second half (also all of WM_SIZING): the magnifier fills the client area, or
// its whole monitor while the main window is maximised.
void RefitAfterSize() {
  if (MainIsMaximised() && ShellState.MagnifierControl != nullptr) {
    const RECT monitor = MainMonitorRectangle();
    SetWindowPos(ShellState.MagnifierControl, nullptr, 0, 0, monitor.right - monitor.left,
                 monitor.bottom - monitor.top, 0);
    UpdateLens();
  } else {
    FitMagnifier();
  }
  DockColorSpace();
}

void BeginDrag(HWND window, LPARAM lParam) {
  POINT cursor = ClientPoint(lParam);
  ClientToScreen(window, &cursor);
  RECT r;
  GetWindowRect(window, &r);
  ShellState.DragCursor = cursor;
  ShellState.DragOrigin = {r.left, r.top};
  ShellState.Dragging = true;
  // Keeps the drag going when the cursor outruns the window.
  SetCapture(window);
}

void ContinueDrag(HWND window, LPARAM lParam) {
  POINT cursor = ClientPoint(lParam);
  ClientToScreen(window, &cursor);
  RECT r;
  GetWindowRect(window, &r);
  MoveWindow(window, cursor.x - ShellState.DragCursor.x + ShellState.DragOrigin.x,
             cursor.y - ShellState.DragCursor.y + ShellState.DragOrigin.y, r.right - r.left,
             r.bottom - r.top, FALSE);
  DockColorSpace();
}

void EndDrag() {
  ShellState.Dragging = false;
  if (GetCapture() != nullptr) ReleaseCapture();
}

// The lens and the status window move with a left-button drag: true when the message was one.
bool DragMessage(HWND window, UINT message, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      BeginDrag(window, lParam);
      return true;
    case WM_MOUSEMOVE:
      if (ShellState.Dragging) ContinueDrag(window, lParam);
      return true;
    case WM_LBUTTONUP:
      EndDrag();
      return true;
  }
  return false;
}

void ShowMenuAt(HWND window, LPARAM lParam) {
  POINT p = ClientPoint(lParam);
  ClientToScreen(window, &p);
  ShowMainMenu(window, p);
}

// Shift+F10 (a system key) and the Menu key ask for the menu as DefWindowProc would, with
// the keyboard's lParam; true when the key was one of them.
bool ContextMenuKey(HWND window, UINT message, WPARAM wParam) {
  const bool shiftF10 = wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0 &&
                        (message == WM_KEYDOWN || message == WM_SYSKEYDOWN ||
                         message == WM_SYSKEYUP || message == WM_KEYUP);
  const bool menuKey = wParam == VK_APPS && (message == WM_KEYUP || message == WM_KEYDOWN);
  if (!shiftF10 && !menuKey) return false;
  // The press opens it for Shift+F10, the release for the Menu key, as on Windows; the
  // other half is swallowed (F10 alone would enter the system menu).
  if ((shiftF10 && message != WM_KEYUP && message != WM_SYSKEYUP) ||
      (menuKey && message == WM_KEYUP)) {
    SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), -1);
  }
  return true;
}

// What the three windows do alike: the session's end, keys, commands, the menu, the wheel,
// the monitors changing. Each procedure hands over what it does not do differently.
LRESULT SharedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (ContextMenuKey(window, message, wParam)) return 0;
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_QUERYENDSESSION:
      // Nothing to ask the user: logoff, shutdown and a Restart Manager close may go on.
      return TRUE;
    case WM_ENDSESSION:
      // The session ends: the process may be ended as soon as this returns, before the
      // main loop ends and saves the settings.
      if (wParam) SaveSettingsAtSessionEnd();
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MAXIMIZED) {
        ShellState.ColorSpaceDocked = false;
        DockColorSpace();
      }
      return 0;
    case WM_PAINT:
      PaintStatus();
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_KEYDOWN:
      KeyDownMessage(wParam);
      return 0;
    case WM_COMMAND:
      CommandMessage(LOWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == ClipboardTimerId) {
        OnClipboardTimer();
        return 0;
      }
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_CAPTURECHANGED:
      // Capture taken away (another window, a menu): the button release will not reach us.
      if (ShellState.Dragging && reinterpret_cast<HWND>(lParam) != window) {
        ShellState.Dragging = false;
      }
      return 0;
    case WM_RBUTTONUP:
      ShowMenuAt(window, lParam);
      return 0;
    case WM_CONTEXTMENU:
      // A right-click on the caption or frame keeps the system menu there.
      if (lParam != -1 && DefWindowProcA(window, WM_NCHITTEST, 0, lParam) != HTCLIENT) {
        return DefWindowProcA(window, message, wParam, lParam);
      }
      ShowContextMenu(window, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      WheelStep(wParam);
      return 0;
    case WM_DISPLAYCHANGE:
      ForgetMonitors();
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETWORKAREA) ForgetMonitors();
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_KEYUP:
    case WM_SIZING:
    case WM_MOVING:
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    // The lens works in physical pixels and keeps its size.
    case WM_DPICHANGED:
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// The status and colour-space windows follow their monitor's scaling.
void SecondaryDpiChanged(HWND window, WPARAM wParam, LPARAM lParam) {
  uint32_t dpi = 0;
  if (!SecondaryWindowDpiChanged(window, wParam, lParam, &dpi)) return;
  // The size first (a rebuild at the new size), then the text at the new scaling.
  DockColorSpace();
  SecondaryWindowDpiSettled(window, dpi);
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DragMessage(window, message, lParam)) return 0;
  if (message == LensForwardMessage()) {
    // Another start of the program in this session.
    BringLensForward();
    return 0;
  }
  LRESULT beyond = 0;
  if (BeyondTheLensMessage(window, message, wParam, lParam, &beyond)) return beyond;
  switch (message) {
    case WM_DESTROY:
      if (window == ShellState.MainWindow) RememberLensPlacement();
      break;
    case WM_ENDSESSION:
      // The Restart Manager closes the program (an update replaces it) and expects it to
      // exit by itself; the session goes on.
      if (wParam && (lParam & ENDSESSION_CLOSEAPP)) {
        SharedMessage(window, message, wParam, lParam);
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_SIZE:
      SharedMessage(window, message, wParam, lParam);
      RefitAfterSize();
      return 0;
    case WM_SIZING:
      RefitAfterSize();
      return 0;
    case WM_MOVING:
      UpdateLens();
      DockColorSpace();
      return 0;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      DragQueryFileA(drop, 0, nullptr, 0);
      DragFinish(drop);
      PaintStatus();
      return 0;
    }
  }
  return SharedMessage(window, message, wParam, lParam);
}

LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DragMessage(window, message, lParam)) return 0;
  switch (message) {
    case WM_MOVING:
      UpdateLens();
      DockColorSpace();
      return 0;
    case WM_CLOSE:
      CloseStatusWindow();
      return 0;
    case WM_DPICHANGED:
      SecondaryDpiChanged(window, wParam, lParam);
      return 0;
  }
  return SharedMessage(window, message, wParam, lParam);
}

LRESULT CALLBACK ColorSpaceWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      SharedMessage(window, message, wParam, lParam);
      RefitAfterSize();
      return 0;
    case WM_SIZING:
      RefitAfterSize();
      return 0;
    case WM_MOVING:
      ShellState.ColorSpaceDocked = false;
      DockColorSpace();
      return 0;
    case WM_CLOSE:
      HideColorSpace();
      return 0;
    case WM_LBUTTONDOWN:
      if (ShellState.ViewId == ViewCubeId) {
        const POINT p = ClientPoint(lParam);
        BeginRotation(p.x, p.y);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (ShellState.ViewId == ViewCubeId) {
        const POINT p = ClientPoint(lParam);
        RotateByMouse(static_cast<uint32_t>(wParam), p.x, p.y);
      }
      return 0;
    case WM_DPICHANGED:
      SecondaryDpiChanged(window, wParam, lParam);
      return 0;
  }
  return SharedMessage(window, message, wParam, lParam);
}

LRESULT CALLBACK SecondClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    if (create->lpCreateParams != nullptr) {
      const auto procedure = reinterpret_cast<WNDPROC>(create->lpCreateParams);
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
      return procedure(window, message, wParam, lParam);
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
