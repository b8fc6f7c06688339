#include "shell/exact_colours.h"

#include <windows.h>

#include "shell/show_transform.h"
#include "rules/command_ids.h"
#include "shell/lens.h"
#include "shell/lens_refresh.h"
#include "shell/lens_window.h"
#include "shell/magnification.h"
#include "shell/shell_state.h"
#include "transform/color_effect.h"

namespace {

void ShowMark() {
  HMENU menu = ShellState.Menus.ViewOptionsMenu;
  if (menu == nullptr) return;
  CheckMenuItem(menu, static_cast<UINT>(ExactColoursId),
                MF_BYCOMMAND | (ShellState.ExactColours ? MF_CHECKED : MF_UNCHECKED));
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
  if (!LensUseOwnRenderer(on) && on) ShellState.ExactColours = false;
  RECT client = {0, 0, 0, 0};
  GetClientRect(main, &client);
  HWND control =
      CreateWindowExA(0, LensControlClass(), LensControlCaption, style, 0, 0, client.right,
                      client.bottom, main, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (control == nullptr && LensUsesOwnRenderer()) {
    // No lens at all is worse than screen values: back to the renderer of the start.
    LensUseOwnRenderer(false);
    ShellState.ExactColours = false;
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
  RefreshLens();
}

}  // namespace

void SetExactColours(bool on) {
  ShellState.ExactColours = on;
  if (ShellState.MainWindow != nullptr && on != LensUsesOwnRenderer()) ReplaceControl(on);
  ShowMark();
}

void ToggleExactColours() { SetExactColours(!ShellState.ExactColours); }

void ApplyStoredExactColours() { SetExactColours(ShellState.ExactColours); }
