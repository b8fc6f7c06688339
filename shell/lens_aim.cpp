// Aiming the lens: the magnifier control follows the main window's client area.
#include "shell/lens.h"

#include "rules/lens_bounds.h"
#include "shell/exact_colors.h"
#include "shell/lens_view_modes.h"
#include "shell/magnification.h"
#include "shell/monitors.h"
#include "shell/shell_state.h"

bool MainIsMaximised() { return IsZoomed(ShellState.MainWindow) != FALSE; }

RECT MainMonitorRectangle() {
  RECT window = {0, 0, 0, 0};
  GetWindowRect(ShellState.MainWindow, &window);
  return ToRect(FullScreenRectangle(CurrentMonitors(), ToScreenRect(window)));
}

namespace {

// The last rectangle of a usable size, and the screen layout it was seen on.
struct UsableRecord {
  bool Known = false;
  RECT Rect = {0, 0, 0, 0};
  unsigned Generation = 0;
};

UsableRecord LastUsable;

// What KeepLensUsable last looked at: it runs after every message, and the system's
// metrics and window state cost server calls under Wine, so an unchanged rectangle on an
// unchanged layout is not looked at again.
struct CheckedRecord {
  bool Known = false;
  RECT Rect = {0, 0, 0, 0};
  unsigned Generation = 0;
  bool FullScreen = false;
};

CheckedRecord LastChecked;

void MoveMainWindow(const ScreenRect& r) {
  SetWindowPos(ShellState.MainWindow, nullptr, r.Left, r.Top, r.Width(), r.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(ShellState.MainWindow, &ShellState.WindowRect);
}

// A lens the system shrank to its smallest window while the screen had no output comes
// back, once the layout changed again, to the last size it had; a lens larger than the
// screen (possible with its frame hidden) is cut to it. Full screen has its own rules.
void KeepLensUsable() {
  const unsigned generation = MonitorsGeneration();
  if (LastChecked.Known && EqualRect(&LastChecked.Rect, &ShellState.WindowRect) &&
      LastChecked.Generation == generation && LastChecked.FullScreen == ShellState.FullScreen) {
    return;
  }
  LastChecked = {true, ShellState.WindowRect, generation, ShellState.FullScreen};
  if (ShellState.FullScreen || MainIsMaximised() || IsIconic(ShellState.MainWindow)) return;
  const ScreenRect now = ToScreenRect(ShellState.WindowRect);
  if (IsShrunkLens(now, GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK))) {
    if (LastUsable.Known && LastUsable.Generation != MonitorsGeneration()) {
      LastUsable.Known = false;
      MoveMainWindow(KeepLensInVirtualScreen(ToScreenRect(LastUsable.Rect), CurrentMonitors()));
    }
    return;
  }
  const ScreenRect kept = KeepLensInVirtualScreen(now, CurrentMonitors());
  if (!(kept == now)) MoveMainWindow(kept);
  LastUsable = {true, ShellState.WindowRect, MonitorsGeneration()};
  LastChecked.Rect = ShellState.WindowRect;
}

}  // namespace

RECT LensSourceRectangle() {
  // Exactly what the control shows, pixel for pixel: a source larger than the control
  // would be scaled down to fit it, and blurred.
  RECT source = {0, 0, 0, 0};
  GetClientRect(ShellState.MagnifierControl, &source);
  MapWindowPoints(ShellState.MagnifierControl, nullptr, reinterpret_cast<POINT*>(&source), 2);
  return source;
}

void AimLens() {
  if (ShellState.MainWindow == nullptr || ShellState.MagnifierControl == nullptr) return;
  FollowExactColorsMonitor();
  if (ShellState.MagnifierControl == nullptr) return;
  GetWindowRect(ShellState.MainWindow, &ShellState.WindowRect);
  KeepLensUsable();
  AimLensControls(LensSourceRectangle());
}

void UpdateLens() {
  if (ShellState.MainWindow == nullptr || ShellState.MagnifierControl == nullptr) return;
  AimLens();
  InvalidateRect(ShellState.MagnifierControl, nullptr, TRUE);
  InvalidateLensModeControls();
}

void RefreshLens() {
  if (ShellState.MainWindow == nullptr || ShellState.MagnifierControl == nullptr) return;
  UpdateLens();
  UpdateWindow(ShellState.MagnifierControl);
}

void FitMagnifier() {
  if (ShellState.MainWindow == nullptr || ShellState.MagnifierControl == nullptr) return;
  RECT client;
  GetClientRect(ShellState.MainWindow, &client);
  SetWindowPos(ShellState.MagnifierControl, nullptr, client.left, client.top, client.right,
               client.bottom, 0);
  UpdateLens();
}
