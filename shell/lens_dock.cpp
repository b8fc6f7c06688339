// Docking: the colour-space window beside the main window.
#include "shell/show_transform.h"
#include "shell/lens.h"

#include "color_space/color_space_view.h"
#include "shell/dpi.h"
#include "shell/monitors.h"
#include "shell/shell_state.h"
#include "vision_model/vision_model.h"

void PlaceColorSpaceBesideMain() {
  RECT own;
  GetWindowRect(ShellState.ColorSpaceWindow, &own);
  GetWindowRect(ShellState.MainWindow, &ShellState.WindowRect);
  const SIZE size = DockedColorSpaceSizeAtLens(own);
  const ScreenRect r =
      DockedRectangle(CurrentMonitors(), ToScreenRect(ShellState.WindowRect), size.cx, size.cy);
  MoveWindow(ShellState.ColorSpaceWindow, r.Left, r.Top, r.Width(), r.Height(), FALSE);
}

void DockColorSpace() {
  if (!ShellState.ColorSpaceReady) return;
  if (ShellState.ColorSpaceShown && ShellState.ColorSpaceDocked) PlaceColorSpaceBesideMain();
  RECT client;
  GetClientRect(ShellState.ColorSpaceWindow, &client);
  const int32_t width = client.right - client.left;
  const int32_t height = client.bottom - client.top;
  if (width != ShellState.ColorSpaceClientWidth || height != ShellState.ColorSpaceClientHeight) {
    ShellState.ColorSpaceClientWidth = width;
    ShellState.ColorSpaceClientHeight = height;
    Reinitialise(width, height);
    ApplyTransform(Session().Model);
  }
  PaintStatus();
}

void ShowColorSpace() {
  if (ShellState.ColorSpaceWindow == nullptr) return;
  if (ShellState.ColorSpaceDocked) PlaceColorSpaceBesideMain();
  ShowWindow(ShellState.ColorSpaceWindow, SW_SHOW);
  ShellState.ColorSpaceShown = true;
}
