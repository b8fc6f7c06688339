#include "shell/exact_colors.h"

#include <windows.h>

#include <string>

#include "shell/show_transform.h"
#include "shell/advanced_color.h"
#include "shell/lens_view_modes.h"
#include "shell/monitors.h"
#include "rules/command_ids.h"
#include "shell/lens.h"
#include "shell/lens_refresh.h"
#include "shell/lens_window.h"
#include "shell/magnification.h"
#include "shell/shell_state.h"
#include "transform/color_effect.h"

namespace {

// Where the lens was when exact colours last looked, and what they found there.
struct ExactMonitorRecord {
  HMONITOR Monitor = nullptr;
  int64_t Generation = -1;
  bool AdvancedColor = false;
};

ExactMonitorRecord ExactMonitor;

void LookAtMonitor() {
  const HWND main = ShellState.MainWindow;
  ExactMonitor.Monitor =
      main != nullptr ? MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST) : nullptr;
  ExactMonitor.Generation = static_cast<int64_t>(MonitorsGeneration());
  ExactMonitor.AdvancedColor = MonitorAdvancedColorOn(ExactMonitor.Monitor);
}

void ShowMark() {
  HMENU menu = ShellState.Menus.ViewOptionsMenu;
  if (menu == nullptr) return;
  CheckMenuItem(menu, static_cast<UINT>(ExactColorsId),
                MF_BYCOMMAND | (ShellState.ExactColors ? MF_CHECKED : MF_UNCHECKED));
}

// The control of the renderer that now serves, in the old one's place and with its style
// (the copy may have the magnified cursor switched off for a moment).
void ReplaceControl(bool on) {
  HWND main = ShellState.MainWindow;
  HWND old = ShellState.MagnifierControl;
  const LONG style = old != nullptr ? GetWindowLongA(old, GWL_STYLE)
                                    : WS_CHILD | WS_VISIBLE | LENS_MS_SHOWMAGNIFIEDCURSOR;
  if (old != nullptr) DestroyWindow(old);
  ShellState.MagnifierControl = nullptr;
  if (!LensUseOwnRenderer(on) && on) ShellState.ExactColors = false;
  RECT client = {0, 0, 0, 0};
  GetClientRect(main, &client);
  HWND control =
      CreateWindowExA(0, LensControlClass(), LensControlCaption, style, 0, 0, client.right,
                      client.bottom, main, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (control == nullptr && LensUsesOwnRenderer()) {
    // No lens at all is worse than screen values: back to the renderer of the start.
    LensUseOwnRenderer(false);
    ShellState.ExactColors = false;
    control = CreateWindowExA(0, LensControlClass(), LensControlCaption, style, 0, 0, client.right,
                              client.bottom, main, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ShellState.MagnifierControl = control;
  if (control == nullptr) return;
  LensSetWindowTransformIdentity(control);
  RouteLensMouse(control);
  LensSetColorEffect(control, Session().Effect);
  FitMagnifier();
  UpdateWindow(control);
  LensControlReady(control);
  // The clock runs only for a renderer that does not refresh itself.
  RestartLensRefresh();
  FollowModeRendererChanged();
  RefreshLens();
}

}  // namespace

void SetExactColors(bool on) {
  const std::string note = ExactColorsTitleNote();
  ShellState.ExactColors = on;
  LookAtMonitor();
  // On an advanced-colour monitor the screen's values are all there is to go by.
  const bool own = on && !ExactMonitor.AdvancedColor;
  if (ShellState.MainWindow != nullptr && own != LensUsesOwnRenderer()) ReplaceControl(own);
  ShowMark();
  if (ShellState.MainWindow != nullptr && note != ExactColorsTitleNote()) {
    ShowLensTitle(LensViewModes.TransformTitle);
  }
}

void FollowExactColorsMonitor() {
  if (!ShellState.ExactColors || ShellState.MainWindow == nullptr) return;
  const HMONITOR monitor = MonitorFromWindow(ShellState.MainWindow, MONITOR_DEFAULTTONEAREST);
  if (monitor == ExactMonitor.Monitor &&
      static_cast<int64_t>(MonitorsGeneration()) == ExactMonitor.Generation) {
    return;
  }
  const bool before = ExactMonitor.AdvancedColor;
  LookAtMonitor();
  if (ExactMonitor.AdvancedColor == before) return;
  // What the title shows until SetExactColors has looked again.
  ExactMonitor.AdvancedColor = before;
  SetExactColors(true);
}

const char* ExactColorsTitleNote() {
  return ShellState.ExactColors && ExactMonitor.AdvancedColor ? " - Exact colours off (HDR)" : "";
}

void ToggleExactColors() { SetExactColors(!ShellState.ExactColors); }

void ApplyStoredExactColors() { SetExactColors(ShellState.ExactColors); }
