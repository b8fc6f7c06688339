#include "shell/whole_desktop.h"

#include "rules/command_ids.h"
#include "shell/desktop_hotkeys.h"
#include "shell/exact_colors.h"
#include "shell/fullscreen_color_effect.h"
#include "shell/lens.h"
#include "shell/lens_view_modes.h"
#include "shell/magnification.h"
#include "shell/notify_icon.h"
#include "shell/shell_state.h"
#include "shell/show_transform.h"
#include "transform/lens_transform.h"

namespace {

struct WholeDesktopRecord {
  bool Shown = false;  // the compositor has the lens's matrix
  // The lens was hidden for the whole desktop or by the user; the status window with it.
  bool LensHidden = false;
  bool Started = false;
  LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter = nullptr;
};
WholeDesktopRecord Desktop;

std::string LeaveHint() {
  return "press " + HotkeyLabel(ShellState.WholeDesktopHotkey) +
         " or choose Whole Desktop in the icon's menu to leave";
}

std::string TipFor(const std::string& title) {
  if (!Desktop.Shown) return title;
  return title + " - whole desktop filtered, " + HotkeyLabel(ShellState.WholeDesktopHotkey) +
         " leaves";
}

void ShowMarks() {
  HMENU menu = ShellState.Menus.ViewOptionsMenu;
  if (menu == nullptr) return;
  CheckMenuItem(menu, static_cast<UINT>(WholeDesktopId),
                MF_BYCOMMAND | (Desktop.Shown ? MF_CHECKED : MF_UNCHECKED));
}

void HideWindows() {
  if (ShellState.StatusWindow != nullptr && IsWindowVisible(ShellState.StatusWindow)) {
    ShowWindow(ShellState.StatusWindow, SW_HIDE);
  }
  if (IsWindowVisible(ShellState.MainWindow)) ShowWindow(ShellState.MainWindow, SW_HIDE);
}

void HideLens() {
  if (Desktop.LensHidden || ShellState.MainWindow == nullptr) return;
  HideWindows();
  Desktop.LensHidden = true;
}

void ShowLens() {
  if (!Desktop.LensHidden || ShellState.MainWindow == nullptr) return;
  Desktop.LensHidden = false;
  ShowWindow(ShellState.MainWindow, SW_SHOW);
  // Hit-transparent and full screen keep their status window.
  if (ShellState.HitTransparent && ShellState.StatusWindow != nullptr) {
    ShowWindow(ShellState.StatusWindow, SW_SHOWNA);
    RaiseStatusWindow();
  }
  UpdateLens();
}

// Without an icon nothing would say what is going on, nor offer the way back: the lens stays,
// showing the desktop as the compositor filters it (its own matrix the identity).
bool LensMustStay() { return !NotifyIconShown(); }

void ShowOnLens(const ColorEffectMatrix& effect) {
  if (ShellState.MagnifierControl != nullptr)
    LensSetColorEffect(ShellState.MagnifierControl, effect);
}

LONG WINAPI ClearOnCrash(EXCEPTION_POINTERS* exception) {
  ClearDesktopColorEffect();
  return Desktop.PreviousFilter != nullptr ? Desktop.PreviousFilter(exception)
                                           : EXCEPTION_CONTINUE_SEARCH;
}

BOOL WINAPI ClearOnConsoleEvent(DWORD) {
  ClearDesktopColorEffect();
  return FALSE;  // the default handling ends the process
}

}  // namespace

bool WholeDesktopShown() { return Desktop.Shown; }

void SetWholeDesktop(bool on) {
  if (on == Desktop.Shown) return;
  if (on && !DesktopColorEffectAvailable()) {
    ShowDesktopNotice(WholeDesktopMissingText);
    return;
  }
  if (on) {
    // What the compositor cannot do ends first, so that nothing is applied twice.
    if (ShellState.ExactColors) SetExactColors(false);
    if (LensViewModes.BeforeAfter) ToggleBeforeAfter();
    if (LensViewModes.Highlight) ToggleHighlightColor();
    if (!SetDesktopColorEffect(Session().Effect)) return;
    Desktop.Shown = true;
    ShellState.WholeDesktop = true;
    if (LensMustStay()) {
      ShowOnLens(ColorEffectMatrix{});
    } else {
      HideLens();
    }
    ShowMarks();
    ShowDesktopNotice("The whole desktop is filtered: " + LeaveHint());
  } else {
    SetDesktopColorEffect(ColorEffectMatrix{});
    Desktop.Shown = false;
    ShellState.WholeDesktop = false;
    ShowOnLens(Session().Effect);
    ShowLens();
    ShowMarks();
    ShowLensTitle(LensViewModes.TransformTitle);
  }
  SetNotifyIconTip(TipFor(LensViewModes.TransformTitle));
}

void ToggleWholeDesktop() { SetWholeDesktop(!Desktop.Shown); }

bool LensShown() {
  return ShellState.MainWindow != nullptr && !Desktop.LensHidden &&
         IsWindowVisible(ShellState.MainWindow);
}

void ToggleLensShown() {
  if (Desktop.Shown) {
    SetWholeDesktop(false);
  } else if (Desktop.LensHidden) {
    ShowLens();
  } else {
    HideLens();
  }
}

void KeepLensHidden() {
  if (Desktop.LensHidden && ShellState.MainWindow != nullptr) HideWindows();
}

void ExitProgram() {
  if (ShellState.MainWindow != nullptr) PostMessageA(ShellState.MainWindow, WM_CLOSE, 0, 0);
}

bool RefusedOverWholeDesktop(CommandKind kind) {
  if (!Desktop.Shown) return false;
  switch (kind) {
    case CommandExactColors:
      ShowDesktopNotice(ExactColorsRefusedText);
      return true;
    case CommandBeforeAfter:
      ShowDesktopNotice(BeforeAfterRefusedText);
      return true;
    case CommandHighlightColor:
      ShowDesktopNotice(HighlightRefusedText);
      return true;
    default:
      return false;
  }
}

void WholeDesktopFollows(const LensTransform& transform) {
  if (!transform.Shown) return;
  if (Desktop.Shown) {
    SetDesktopColorEffect(transform.Effect);
    if (LensMustStay()) ShowOnLens(ColorEffectMatrix{});
  }
  SetNotifyIconTip(TipFor(transform.Title));
}

void ShowDesktopNotice(const std::string& text) {
  if (ShellState.MainWindow != nullptr) {
    const std::string title = LensModesTitle(LensViewModes.TransformTitle) + " - " + text;
    SetWindowTextA(ShellState.MainWindow, title.c_str());
  }
  ShowNotifyIconBalloon(text);
}

void StartBeyondTheLens() {
  if (!Desktop.Started) {
    Desktop.Started = true;
    Desktop.PreviousFilter = SetUnhandledExceptionFilter(ClearOnCrash);
    SetConsoleCtrlHandler(ClearOnConsoleEvent, TRUE);
  }
  HWND main = ShellState.MainWindow;
  if (main == nullptr) return;
  SetNotifyIconTip(TipFor(LensViewModes.TransformTitle));
  AddNotifyIcon(main);
  RegisterDesktopHotkeys(main);
  // Quietly where the call is missing: the stored choice waits for a system that has it.
  if (ShellState.WholeDesktop && DesktopColorEffectAvailable()) SetWholeDesktop(true);
}

bool BeyondTheLensMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT* result) {
  *result = 0;
  if (window != ShellState.MainWindow) return false;
  switch (message) {
    case WM_HOTKEY:
      return DesktopHotkeyMessage(wParam);
    case WM_ENDSESSION:
      // The process may be ended as soon as this returns.
      if (wParam) ClearDesktopColorEffect();
      return false;
    case WM_DESTROY:
      ClearDesktopColorEffect();
      UnregisterDesktopHotkeys(window);
      RemoveNotifyIcon();
      Desktop.Shown = false;
      Desktop.LensHidden = false;
      return false;
  }
  return NotifyIconWindowMessage(window, message, wParam, lParam);
}
