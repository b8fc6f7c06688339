#include "shell/commands.h"

#include <windows.h>

#include "shell/clipboard.h"
#include "shell/exact_colors.h"
#include "shell/lens.h"
#include "shell/lens_view_modes.h"
#include "shell/shell_state.h"
#include "shell/show_transform.h"
#include "shell/user_guide.h"
#include "shell/whole_desktop.h"
#include "transform/color_filters.h"
#include "transform/custom_transform.h"
#include "transform/mode_catalogue.h"
#include "transform/transform_settings.h"

namespace {

void InvalidateLens() {
  if (ShellState.MagnifierControl != nullptr) {
    InvalidateRect(ShellState.MagnifierControl, nullptr, TRUE);
  }
}

// The settings changed: the lens, title, menus and views show them, then the status window.
void ShowChangedSettings(const TransformSettingsRecord& settings) {
  ShowSettings(settings);
  PaintStatus();
}

void SelectMode(int32_t mode) {
  TransformSettingsRecord s = Session().Settings;
  s.Mode = mode;
  ShowChangedSettings(s);
}

// Simulation, Daltonize and inverse apply to the deficiency type last computed.
void SelectVariant(bool daltonize, bool inversion) {
  TransformSettingsRecord s = Session().Settings;
  s.Daltonize = daltonize;
  s.Inversion = inversion;
  const int32_t type = Session().Model.DeficiencyType;
  if (type >= 1 && type <= 3) s.Mode = type;
  ShowChangedSettings(s);
}

void ToggleTransform() {
  const TransformSessionRecord& session = Session();
  if (!session.Settings.TransformIsOff) {
    ShowTransform(TransformOff(session.Settings));
  } else if (session.Settings.Mode == Custom) {
    ShowTransform(SelectCustomTransform(session.Settings, session.CustomTransforms,
                                        session.Settings.CustomIndex));
  } else {
    ShowCurrentTransform();
  }
  PaintStatus();
}

void SetView(int32_t view) {
  ShellState.ViewId = view;
  DockColorSpace();
  if (!ShellState.ColorSpaceShown) ShowColorSpace();
}

void QuickHelp() {
  if (ShellState.ViewId == ViewHelpId && ShellState.ColorSpaceShown) {
    HideColorSpace();
  } else {
    SetView(ViewHelpId);
  }
}

// W never shows the help text: from help it switches to the RGB cube.
void ColorSpaceByKey() {
  if (ShellState.ColorSpaceShown && ShellState.ViewId != ViewHelpId) {
    HideColorSpace();
    return;
  }
  if (ShellState.ViewId == ViewHelpId) {
    ShellState.ViewId = ViewCubeId;
    DockColorSpace();
  }
  ShowColorSpace();
}

void ColorSpaceByCommand() {
  if (ShellState.FullScreen) return;
  if (ShellState.ColorSpaceShown) {
    ShowWindow(ShellState.ColorSpaceWindow, SW_HIDE);
  } else {
    if (ShellState.ColorSpaceDocked) PlaceColorSpaceBesideMain();
    ShowWindow(ShellState.ColorSpaceWindow, SW_SHOW);
  }
  ShellState.ColorSpaceShown = !ShellState.ColorSpaceShown;
}

void ToggleDock() {
  ShellState.ColorSpaceDocked = !ShellState.ColorSpaceDocked;
  DockColorSpace();
}

// One pixel of move or of size; the top-left corner stays put.
void NudgeMainWindow(int32_t step, bool resize) {
  if (MainIsMaximised()) return;
  static const int Dx[4] = {-1, 0, 1, 0};
  static const int Dy[4] = {0, -1, 0, 1};
  if (step < StepLeft || step > StepDown) return;
  const int dx = Dx[step], dy = Dy[step];
  RECT& r = ShellState.RestoreRect;
  GetWindowRect(ShellState.MainWindow, &r);
  int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
  if (resize) {
    w += dx;
    h += dy;
  } else {
    x += dx;
    y += dy;
  }
  SetWindowPos(ShellState.MainWindow, nullptr, x, y, w, h, 0);
  FitMagnifier();
}

void SelectColorFilter(int32_t id) {
  TransformSettingsRecord s = Session().Settings;
  s.FilterId = id;
  s.Mode = id == RedFilterFullId ? RedFilter : ColorFilter;
  // 107 to 199 have no row: they keep the last name and gains.
  SetFilterColor(s, id);
  ShowChangedSettings(s);
}

// Each step below takes one kind of command and returns false for any other.

// What changes the transform: a mode, a method, a filter, a swap, the amount.
bool RunTransformCommand(const CommandAction& action) {
  TransformSettingsRecord s = Session().Settings;
  switch (action.Kind) {
    case CommandCustomTransform:
      s.Mode = Custom;
      ShowTransform(SelectCustomTransform(s, Session().CustomTransforms, action.Argument));
      InvalidateLens();
      PaintStatus();
      return true;
    case CommandSelectMode: {
      const ModeRow* mode = FindModeRow(action.Argument);
      if (mode != nullptr && (!mode->NeedsTritanLetter || s.TritanEnabled)) {
        SelectMode(mode->Mode);
      }
      return true;
    }
    case CommandToggleTransform:
      ToggleTransform();
      return true;
    case CommandSimulationOption:
      if (action.Argument <= 4) s.SimulationOption = action.Argument;
      ShowChangedSettings(s);
      return true;
    case CommandDaltonize:
    case CommandSimulation:
    case CommandInverseTransform:
      SelectVariant(action.Kind == CommandDaltonize, action.Kind == CommandInverseTransform);
      return true;
    case CommandColorFilter:
      SelectColorFilter(action.Argument);
      return true;
    case CommandColorSwap:
      s.Mode = ColorSwap;
      s.SwapId = action.Argument;
      ShowChangedSettings(s);
      return true;
    case CommandSeverityUp:
    case CommandSeverityDown:
      SeverityStep(action.Kind == CommandSeverityUp);
      PaintStatus();
      return true;
    default:
      return false;
  }
}

// What the main window does: its frame, hit transparency, full screen, place and size.
bool RunWindowCommand(const CommandAction& action) {
  switch (action.Kind) {
    case CommandToggleFrame:
      if (!ShellState.FullScreen) ToggleFrameFromMenu();
      return true;
    case CommandHitTransparent:
      ToggleHitTransparent();
      return true;
    case CommandFullScreen:
      ToggleFullScreen();
      return true;
    case CommandRestoreFrame:
      RestoreFrame();
      return true;
    case CommandFrameByKey:
      ToggleFrame();
      return true;
    case CommandMoveLens:
    case CommandResizeLens:
      NudgeMainWindow(action.Argument, action.Kind == CommandResizeLens);
      return true;
    default:
      return false;
  }
}

// The colour-space window: shown or hidden, docked, its view.
bool RunColorSpaceCommand(const CommandAction& action) {
  switch (action.Kind) {
    case CommandColorSpaceShowHide:
      ColorSpaceByCommand();
      return true;
    case CommandColorSpaceDock:
      ToggleDock();
      return true;
    case CommandQuickHelp:
      QuickHelp();
      return true;
    case CommandSetView:
      SetView(action.Argument);
      return true;
    case CommandColorSpaceByKey:
      if (!ShellState.FullScreen) ColorSpaceByKey();
      return true;
    default:
      return false;
  }
}

// What the lens shows and what is taken from it: its viewing modes, exact colours, the
// copy; and the user guide.
bool RunLensCommand(const CommandAction& action) {
  if (RefusedOverWholeDesktop(action.Kind)) return true;
  switch (action.Kind) {
    case CommandCopyToClipboard:
      CopyLensToClipboard();
      PaintStatus();
      return true;
    case CommandCopyByKey:
      CopyLensToClipboard();
      return true;
    case CommandExactColors:
      ToggleExactColors();
      // The title says whether it is on, as it does for the viewing modes.
      ShowLensTitle(LensViewModes.TransformTitle);
      PaintStatus();
      return true;
    case CommandFollowMouse:
      ToggleFollowMouse();
      return true;
    case CommandBeforeAfter:
      ToggleBeforeAfter();
      return true;
    case CommandHighlightColor:
      ToggleHighlightColor();
      return true;
    case CommandUserGuide:
      OpenUserGuide();
      return true;
    default:
      return false;
  }
}

// Beyond the lens: the whole desktop, the lens shown or hidden, the end of the program.
bool RunDesktopCommand(const CommandAction& action) {
  switch (action.Kind) {
    case CommandWholeDesktop:
      ToggleWholeDesktop();
      return true;
    case CommandShowLens:
      ToggleLensShown();
      return true;
    case CommandExit:
      ExitProgram();
      return true;
    default:
      return false;
  }
}

}  // namespace

void HideColorSpace() {
  ShowWindow(ShellState.ColorSpaceWindow, SW_HIDE);
  ShellState.ColorSpaceShown = false;
}

void SeverityStep(bool up) {
  if (HighlightWheelStep(up)) return;
  TransformSettingsRecord s = Session().Settings;
  StepAmount(s, up);
  ShowSettings(s);
  InvalidateLens();
  PaintStatus();
}

void WheelStep(uintptr_t wParam) { SeverityStep(static_cast<int16_t>(HIWORD(wParam)) >= 0); }

void RunCommand(const CommandAction& action) {
  if (!RunTransformCommand(action) && !RunWindowCommand(action) && !RunColorSpaceCommand(action) &&
      !RunDesktopCommand(action)) {
    RunLensCommand(action);
  }
  KeepLensHidden();
}

void CommandMessage(int32_t id) {
  RunCommand(ClassifyCommand(id, static_cast<int32_t>(Session().CustomTransforms.size())));
}
