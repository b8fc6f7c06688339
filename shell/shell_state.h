#pragma once

#include <windows.h>

#include "chromavue_version.h"

#include <cstdint>
#include <string>

#include "rules/command_ids.h"
#include "rules/persisted_shell_fields.h"

// The popup menus: MainMenu and its seven submenus.
struct MenuHandles {
  HMENU MainMenu = nullptr;
  HMENU ColorFilterMenu = nullptr;
  HMENU ColorSwapMenu = nullptr;
  HMENU SimulationOptionMenu = nullptr;
  HMENU OtherEffectsMenu = nullptr;
  HMENU HelpMenu = nullptr;
  HMENU ViewOptionsMenu = nullptr;
  HMENU ColorSpaceMenu = nullptr;
};

// Window handles and window-mode flags of the running program (UI thread only). The
// stored settings read and write their fields (PersistedShellFields) in place.
struct ShellStateRecord : PersistedShellFields {
  HWND MainWindow = nullptr;
  HWND MagnifierControl = nullptr;
  HWND StatusWindow = nullptr;
  HWND ColorSpaceWindow = nullptr;
  RECT WindowRect = {0, 0, 0, 0};
  RECT RestoreRect = {0, 0, 0, 0};
  // WindowRect as LoadSettings computed it, before the main window existed: the fallback
  // when leaving a maximise that saved no rectangle.
  RECT StartRect = {0, 0, 0, 0};
  bool FrameShown = true;
  bool HitTransparent = false;
  bool FullScreen = false;
  bool Dragging = false;
  POINT DragCursor = {0, 0};
  POINT DragOrigin = {0, 0};
  bool ColorSpaceDocked = true;
  std::string StatusCaption = "Hit Transparent, Press H to exit";
  int32_t ColorSpaceClientWidth = 0;
  int32_t ColorSpaceClientHeight = 0;
  std::string VersionText = CHROMAVUE_VERSION_FULL_TEXT;
  MenuHandles Menus;
  // Set once the colour-space renderer has been initialised (start-up), so that early
  // messages never reach a renderer that does not exist yet.
  bool ColorSpaceReady = false;
};

extern ShellStateRecord ShellState;
