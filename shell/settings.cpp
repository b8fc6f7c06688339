#include "shell/settings.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "shell/show_transform.h"
#include "rules/lens_placement.h"
#include "rules/settings_codec.h"
#include "shell/lens.h"
#include "shell/monitors.h"
#include "shell/shell_state.h"
#include "transform/transform_settings.h"

namespace {

int32_t CustomCount() { return static_cast<int32_t>(Session().CustomTransforms.size()); }

// The lens's place as last seen while its window existed; the save after the message loop
// comes when it is gone.
struct LensPlacementRecord {
  bool Known = false;
  RECT Rect = {0, 0, 0, 0};
  bool FullScreen = false;
};
LensPlacementRecord LensPlacement;

// Full screen stored at the last exit, entered once the windows exist.
bool StartInFullScreen = false;

StoredLensPlacement KnownLensPlacement() {
  const RECT& r = LensPlacement.Rect;
  return {{r.left, r.top, r.right - r.left, r.bottom - r.top, 0xF}, LensPlacement.FullScreen};
}

// "CustomCount" as the key holds it; -1 when absent or not a count.
int32_t StoredCount(HKEY key) {
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegQueryValueExA(key, "CustomCount", nullptr, nullptr, reinterpret_cast<BYTE*>(&data),
                       &size) != ERROR_SUCCESS ||
      size != sizeof data) {
    return -1;
  }
  return DecodeStoredCount(static_cast<int32_t>(data));
}

}  // namespace

void LoadSettings() {
  TransformSettingsRecord settings = Session().Settings;
  settings.CustomIndex = 0;
  const StartRectangle start =
      ComputeStartRectangle(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  ShellState.WindowRect = RECT{start.Left, start.Top, start.Right, start.Bottom};
  ShellState.StartRect = ShellState.WindowRect;

  StoredLensPlacement lens = KnownLensPlacement();
  SettingsFields fields{settings, ShellState, lens, CustomCount()};
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKeyPath, 0, SettingsReadAccess, &key) !=
      ERROR_SUCCESS) {
    DecodeMissingKey(fields);
    StoreTransformSettings(settings);
    return;
  }
  StoredRead reads[StoredValueCount] = {};
  for (int i = 0; i < StoredValueCount; ++i) {
    // Any type is taken as it comes; data larger than 4 bytes fails the query and counts
    // as absent.
    BYTE data[4] = {0, 0, 0, 0};
    DWORD size = sizeof data;
    reads[i].Present =
        RegQueryValueExA(key, StoredValues[i].Name, nullptr, nullptr, data, &size) == ERROR_SUCCESS;
    std::memcpy(&reads[i].Value, data, sizeof reads[i].Value);
  }
  RegCloseKey(key);
  DecodeStoredValues(reads, fields);
  StoreTransformSettings(settings);
  ShellState.WindowRect = ToRect(
      RestoredLensRectangle(CurrentMonitors(), lens.Rect, ToScreenRect(ShellState.WindowRect)));
  StartInFullScreen = lens.FullScreen;
}

void RememberLensPlacement() {
  HWND main = ShellState.MainWindow;
  if (main == nullptr || !IsWindow(main)) return;
  RECT r = {0, 0, 0, 0};
  if (ShellState.FullScreen) {
    // Where F returns to.
    r = ShellState.RestoreRect;
  } else {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(main, &placement)) return;
    // The normal rectangle, also while minimised or maximised, in workspace coordinates:
    // they start at the work area's corner.
    r = placement.rcNormalPosition;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoA(MonitorFromRect(&r, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
      OffsetRect(&r, monitor.rcWork.left - monitor.rcMonitor.left,
                 monitor.rcWork.top - monitor.rcMonitor.top);
    }
  }
  if (r.right <= r.left || r.bottom <= r.top) return;
  LensPlacement.Known = true;
  LensPlacement.Rect = r;
  LensPlacement.FullScreen = ShellState.FullScreen;
}

void EnterStoredFullScreen() {
  if (StartInFullScreen && !ShellState.FullScreen) EnterFullScreen();
  StartInFullScreen = false;
}

void SaveSettings() {
  RememberLensPlacement();
  StoredLensPlacement lens = KnownLensPlacement();
  TransformSettingsRecord settings = Session().Settings;
  const SettingsFields fields{settings, ShellState, lens, CustomCount()};
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS ||
      key == nullptr) {
    return;
  }
  for (const StoredWriteStep& step : SettingsWriteSteps(fields, StoredCount(key))) {
    // Without a lens window in this run its place is not known: the stored one stays.
    const StoredValue& value = StoredValues[step.Value];
    if (value.LensPlacement && !LensPlacement.Known) continue;
    const char* name = value.Name;
    if (step.Delete) {
      RegDeleteValueA(key, name);
      continue;
    }
    DWORD data = static_cast<DWORD>(step.Data);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  }
  RegCloseKey(key);
}

void SaveSettingsAtSessionEnd() {
  static bool saved = false;
  if (saved) return;
  saved = true;
  SaveSettings();
}
