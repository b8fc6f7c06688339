#include "shell/lens_view_modes.h"

#include <cstdio>

#include "shell/show_transform.h"
#include "shell/exact_colors.h"
#include "rules/command_ids.h"
#include "rules/lens_view_areas.h"
#include "shell/lens.h"
#include "shell/lens_window.h"
#include "shell/magnification.h"
#include "shell/monitors.h"
#include "shell/pointer_watch.h"
#include "shell/shell_state.h"
#include "shell/window_names.h"
#include "transform/color_effect.h"
#include "transform/color_name.h"

LensViewModesRecord LensViewModes;
ColorHighlightRecord LensHighlight;

namespace {

RECT ParentPlace(HWND child) {
  RECT r = {0, 0, 0, 0};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void Place(HWND child, const ScreenRect& r) {
  const RECT now = ParentPlace(child);
  if (now.left == r.Left && now.top == r.Top && now.right == r.Right && now.bottom == r.Bottom) {
    return;
  }
  SetWindowPos(child, HWND_TOP, r.Left, r.Top, r.Width(), r.Height(), SWP_NOACTIVATE);
}

void MarkMenu(int32_t id, bool on) {
  if (ShellState.Menus.ViewOptionsMenu == nullptr) return;
  CheckMenuItem(ShellState.Menus.ViewOptionsMenu, static_cast<UINT>(id),
                MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void ShowModes() {
  MarkMenu(FollowMouseId, LensViewModes.FollowMouse);
  MarkMenu(BeforeAfterId, LensViewModes.BeforeAfter);
  MarkMenu(HighlightColorId, LensViewModes.Highlight);
  ShowLensTitle(LensViewModes.TransformTitle);
  // A new matrix makes a control build its whole image afresh (the highlight changed).
  if (ShellState.MagnifierControl != nullptr) {
    LensSetColorEffect(ShellState.MagnifierControl, Session().Effect);
  }
  RefreshLens();
  PaintStatus();
}

RECT ToRectOf(const ScreenRect& r) { return RECT{r.Left, r.Top, r.Right, r.Bottom}; }

ScreenRect Offset(const ScreenRect& r, int32_t dx, int32_t dy) {
  return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

// The point of the screen whose colour the lens shows under the pointer: the pointer
// itself, but over a lens that follows the mouse, the place in its area.
POINT PickedPoint() {
  POINT p = {0, 0};
  GetCursorPos(&p);
  if (!LensViewModes.FollowMouse || !LensViewModes.AreaKnown) return p;
  RECT lens = LensSourceRectangle();
  if (LensViewModes.BeforeAfter) {
    POINT origin = {LensViewModes.Whole.left, LensViewModes.Whole.top};
    ClientToScreen(ShellState.MainWindow, &origin);
    lens = {origin.x, origin.y, origin.x + LensViewModes.Whole.right - LensViewModes.Whole.left,
            origin.y + LensViewModes.Whole.bottom - LensViewModes.Whole.top};
  }
  if (PtInRect(&lens, p)) {
    p.x += LensViewModes.Area.left - lens.left;
    p.y += LensViewModes.Area.top - lens.top;
  }
  return p;
}

HWND CreateChild(const char* className, const char* caption, DWORD style) {
  return CreateWindowExA(0, className, caption, WS_CHILD | WS_VISIBLE | style, 0, 0, 1, 1,
                         ShellState.MainWindow, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// A plain black line: a static control's black is the system's frame colour, which is
// grey in some colour schemes (and under Wine).
constexpr const char* DividerClass = "ChromavueLensDivider";

void RegisterDividerClass() {
  WNDCLASSA c = {};
  c.lpfnWndProc = DefWindowProcA;
  c.hInstance = GetModuleHandleA(nullptr);
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  c.lpszClassName = DividerClass;
  RegisterClassA(&c);  // already registered by an earlier split: as good
}

void StartBeforeAfter() {
  HWND control = ShellState.MagnifierControl;
  if (control == nullptr) return;
  HWND before =
      CreateChild(LENS_MAGNIFIER_CLASS, LensBeforeControlCaption, LENS_MS_SHOWMAGNIFIEDCURSOR);
  if (before == nullptr) return;
  LensSetWindowTransformIdentity(before);
  LensSetColorEffect(before, ColorEffectMatrix{});
  LensViewModes.BeforeControl = before;
  RegisterDividerClass();
  LensViewModes.Divider = CreateChild(DividerClass, "", 0);
  // A drag, the menu and the wheel work over the whole lens, as over one control.
  RouteLensMouse(before);
  RouteLensMouse(LensViewModes.Divider);
  LensViewModes.Whole = ParentPlace(control);
  LensViewModes.AfterPlace = {0, 0, 0, 0};
  LensViewModes.BeforeAfter = true;
}

void StopBeforeAfter() {
  LensViewModes.BeforeAfter = false;
  for (HWND* w : {&LensViewModes.BeforeControl, &LensViewModes.Divider}) {
    if (*w != nullptr && IsWindow(*w)) DestroyWindow(*w);
    *w = nullptr;
  }
  if (ShellState.MagnifierControl != nullptr && IsWindow(ShellState.MagnifierControl)) {
    const RECT& w = LensViewModes.Whole;
    SetWindowPos(ShellState.MagnifierControl, nullptr, w.left, w.top, w.right - w.left,
                 w.bottom - w.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Only where nothing else re-aims the lens: the real API's refresh clock does at the
// display's rate (lens_refresh.h); the stand-in waits for messages, which the watch sends
// only while the pointer moves.
void SetFollowTimer(bool on) {
  if (ShellState.MainWindow == nullptr) return;
  if (on && LensRefreshesItself()) {
    if (!StartPointerWatch(ShellState.MainWindow, FollowMouseTimerId, FollowMouseTimerMs)) {
      SetTimer(ShellState.MainWindow, FollowMouseTimerId, FollowMouseTimerMs, nullptr);
    }
  } else {
    StopPointerWatch();
    KillTimer(ShellState.MainWindow, FollowMouseTimerId);
  }
}

}  // namespace

void ToggleFollowMouse() {
  LensViewModes.FollowMouse = !LensViewModes.FollowMouse;
  LensViewModes.AreaKnown = false;
  SetFollowTimer(LensViewModes.FollowMouse);
  ShowModes();
}

void FollowModeRendererChanged() { SetFollowTimer(LensViewModes.FollowMouse); }

void ToggleBeforeAfter() {
  if (LensViewModes.BeforeAfter) {
    StopBeforeAfter();
  } else {
    StartBeforeAfter();
  }
  ShowModes();
}

void ToggleHighlightColor() {
  LensViewModes.Highlight = !LensViewModes.Highlight;
  if (LensViewModes.Highlight) {
    uint32_t rgb = 0;
    LensScreenColorAt(PickedPoint(), &rgb);
    LensHighlight.Picked = rgb;
    LensHighlight.Threshold = DefaultHighlightThreshold;
  }
  ShowModes();
}

void EndLensViewModes() {
  SetFollowTimer(false);
  if (LensViewModes.BeforeAfter) StopBeforeAfter();
  LensViewModes = {};
  LensHighlight = {};
}

bool HighlightWheelStep(bool up) {
  if (!LensViewModes.Highlight) return false;
  double t = LensHighlight.Threshold + (up ? HighlightThresholdStep : -HighlightThresholdStep);
  if (t < MinHighlightThreshold) t = MinHighlightThreshold;
  if (t > MaxHighlightThreshold) t = MaxHighlightThreshold;
  LensHighlight.Threshold = t;
  ShowModes();
  return true;
}

void AimLensControls(RECT source) {
  HWND control = ShellState.MagnifierControl;
  if (control == nullptr) return;
  // The whole lens area on the screen, and its place in the main window.
  ScreenRect whole = ToScreenRect(source);
  if (LensViewModes.BeforeAfter && LensViewModes.BeforeControl != nullptr) {
    const RECT now = ParentPlace(control);
    // Refitted to the whole area (a resize, full screen) since the split placed it.
    if (!EqualRect(&now, &LensViewModes.AfterPlace)) LensViewModes.Whole = now;
    const RECT& w = LensViewModes.Whole;
    whole = Offset(ToScreenRect(w), source.left - now.left, source.top - now.top);
  }
  ScreenRect area = whole;
  if (LensViewModes.FollowMouse) {
    POINT p = {0, 0};
    GetCursorPos(&p);
    const ScreenRect last = ToScreenRect(LensViewModes.Area);
    area = FollowMouseArea(whole, {p.x, p.y}, VirtualScreenBounds(CurrentMonitors()),
                           LensViewModes.AreaKnown ? &last : nullptr);
    LensViewModes.Area = ToRectOf(area);
    LensViewModes.AreaKnown = true;
  }
  if (!LensViewModes.BeforeAfter || LensViewModes.BeforeControl == nullptr) {
    LensSetWindowSource(control, ToRectOf(area));
    return;
  }
  const LensSplit placeSplit = SplitBeforeAfter(ToScreenRect(LensViewModes.Whole));
  Place(LensViewModes.BeforeControl, placeSplit.Before);
  if (LensViewModes.Divider != nullptr) Place(LensViewModes.Divider, placeSplit.Divider);
  Place(control, placeSplit.After);
  LensViewModes.AfterPlace = ToRectOf(placeSplit.After);
  const LensSplit sourceSplit = SplitBeforeAfter(area);
  LensSetWindowSource(LensViewModes.BeforeControl, ToRectOf(sourceSplit.Before));
  LensSetWindowSource(control, ToRectOf(sourceSplit.After));
}

void InvalidateLensModeControls() {
  if (LensViewModes.BeforeControl != nullptr) {
    InvalidateRect(LensViewModes.BeforeControl, nullptr, FALSE);
  }
}

std::string LensModesTitle(const std::string& transformTitle) {
  std::string title = transformTitle;
  if (LensViewModes.FollowMouse) title += " - Follow Mouse";
  if (LensViewModes.BeforeAfter) title += " - Before/After";
  title += ExactColorsTitleNote();
  if (LensViewModes.Highlight) {
    if (LensCanHighlight()) {
      // Short enough for the default lens's caption after the transform's title, where
      // X's note would not fit beside it (on Windows the highlight needs X anyway).
      // "\xB1" is the plus-minus sign of the titles' code page.
      char threshold[32];
      std::snprintf(threshold, sizeof threshold, "\xB1%.0f", LensHighlight.Threshold);
      title += " - Highlight " + ColorHex(LensHighlight.Picked) + " " +
               ColorName(LensHighlight.Picked) + " " + threshold;
    } else {
      title += " - Highlight needs exact colours (X)";
    }
  } else if (ShellState.ExactColors && *ExactColorsTitleNote() == '\0') {
    // On an advanced-colour monitor the note above says that exact colours are off.
    title += " - Exact Colours";
  }
  return title;
}

void ShowLensTitle(const std::string& transformTitle) {
  LensViewModes.TransformTitle = transformTitle;
  if (ShellState.MainWindow == nullptr) return;
  SetWindowTextA(ShellState.MainWindow, LensModesTitle(transformTitle).c_str());
}

ColorHighlightRecord* LensHighlightFor(HWND control) {
  if (!LensViewModes.Highlight || control == nullptr || control != ShellState.MagnifierControl) {
    return nullptr;
  }
  return &LensHighlight;
}

// The pass needs the pixels, which the Magnification API never hands the program.
bool LensCanHighlight() { return LensCanHighlightPixels(); }
