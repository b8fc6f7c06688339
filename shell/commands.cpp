#include "shell/commands.h"

#include <windows.h>

#include "shell/clipboard.h"
#include "shell/exact_colours.h"
#include "shell/lens.h"
#include "shell/lens_view_modes.h"
#include "shell/shell_state.h"
#include "shell/show_transform.h"
#include "shell/user_guide.h"
#include "transform/colour_filters.h"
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

void SelectColourFilter(int32_t id) {
  TransformSettingsRecord s = Session().Settings;
  s.FilterId = id;
  s.Mode = id == RedFilterFullId ? RedFilter : ColourFilter;
  // 107 to 199 have no row: they keep the last name and gains.
  SetFilterColour(s, id);
  ShowChangedSettings(s);
}

}  // namespace

void HideColorSpace() {
  ShowWindow(ShellState.ColorSpaceWindow, SW_HIDE);
  ShellState.ColorSpaceShown = false;
}

void WheelStep(uintptr_t wParam) {
  const bool down = static_cast<int16_t>(HIWORD(wParam)) < 0;
  if (HighlightWheelStep(!down)) return;
  TransformSettingsRecord s = Session().Settings;
  StepAmount(s, !down);
  ShowSettings(s);
  InvalidateLens();
  PaintStatus();
}

void RunCommand(const CommandAction& action) {
  switch (action.Kind) {
    case CommandNone:
      break;
    case CommandCustomTransform: {
      TransformSettingsRecord s = Session().Settings;
      s.Mode = Custom;
      ShowTransform(SelectCustomTransform(s, Session().CustomTransforms, action.Argument));
      InvalidateLens();
      PaintStatus();
      break;
    }
    case CommandSelectMode: {
      const ModeRow* mode = FindModeRow(action.Argument);
      if (mode == nullptr) break;
      if (!mode->NeedsTritanLetter || Session().Settings.TritanEnabled) SelectMode(mode->Mode);
      break;
    }
    case CommandToggleTransform:
      ToggleTransform();
      break;
    case CommandToggleFrame:
      if (!ShellState.FullScreen) ToggleFrameFromMenu();
      break;
    case CommandCopyToClipboard:
      CopyLensToClipboard();
      PaintStatus();
      break;
    case CommandHitTransparent:
      ToggleHitTransparent();
      break;
    case CommandFullScreen:
      ToggleFullScreen();
      break;
    case CommandUserGuide:
      OpenUserGuide();
      break;
    case CommandSimulationOption: {
      TransformSettingsRecord s = Session().Settings;
      if (action.Argument <= 4) s.SimulationOption = action.Argument;
      ShowChangedSettings(s);
      break;
    }
    case CommandColourSpaceShowHide:
      ColorSpaceByCommand();
      break;
    case CommandColourSpaceDock:
      ToggleDock();
      break;
    case CommandQuickHelp:
      QuickHelp();
      break;
    case CommandSetView:
      SetView(action.Argument);
      break;
    case CommandDaltonize:
      SelectVariant(true, false);
      break;
    case CommandSimulation:
      SelectVariant(false, false);
      break;
    case CommandInverseTransform:
      SelectVariant(false, true);
      break;
    case CommandColourFilter:
      SelectColourFilter(action.Argument);
      break;
    case CommandColourSwap: {
      TransformSettingsRecord s = Session().Settings;
      s.Mode = ColourSwap;
      s.SwapId = action.Argument;
      ShowChangedSettings(s);
      break;
    }
    case CommandExactColours:
      ToggleExactColours();
      PaintStatus();
      break;
    case CommandRestoreFrame:
      RestoreFrame();
      break;
    case CommandFrameByKey:
      ToggleFrame();
      break;
    case CommandCopyByKey:
      CopyLensToClipboard();
      break;
    case CommandColourSpaceByKey:
      if (!ShellState.FullScreen) ColorSpaceByKey();
      break;
    case CommandSeverityUp:
      SendMessageA(ShellState.MainWindow, WM_MOUSEWHEEL, 120, 0);
      PaintStatus();
      break;
    case CommandSeverityDown:
      SendMessageA(ShellState.MainWindow, WM_MOUSEWHEEL, static_cast<WPARAM>(-120), 0);
      PaintStatus();
      break;
    case CommandMoveLens:
      NudgeMainWindow(action.Argument, false);
      break;
    case CommandResizeLens:
      NudgeMainWindow(action.Argument, true);
      break;
    case CommandFollowMouse:
      ToggleFollowMouse();
      break;
    case CommandBeforeAfter:
      ToggleBeforeAfter();
      break;
    case CommandHighlightColour:
      ToggleHighlightColour();
      break;
  }
}

void CommandMessage(int32_t id) {
  RunCommand(ClassifyCommand(id, static_cast<int32_t>(Session().CustomTransforms.size())));
}
